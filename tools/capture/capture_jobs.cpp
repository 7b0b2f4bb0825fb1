#include "tools/capture/capture_jobs.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/interrupt.h"
#include "textures/picture_decode.h"
#include "tools/capture/capture_output.h"

extern char** environ;

namespace {

// Names the parent in a segment's environment (see FollowParentJob).
constexpr const char* kParentVariable = "VELLORAN_CAPTURE_PARENT";

struct Child {
    pid_t pid = -1;
    int ticket = -1;  // its place among the processes an ending at once kills
    int log = -1;     // its standard error
    bool ended = false;
    int status = 0;
    uint64_t next = 0;  // the first of its frames not yet seen on disk (or fed)
    uint64_t end = 0;
};

std::string FramePath(const std::string& dir, uint64_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(number));
    return dir + name;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The environment of a segment's process: the rasterizer's thread count,
// unless the user set one, and the parent's id.
std::vector<std::string> ChildEnvironment(unsigned threads) {
    std::vector<std::string> env;
    bool threadsSet = false;
    std::string parent = kParentVariable;
    parent += '=';
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind(parent, 0) == 0) continue;
        threadsSet = threadsSet || entry.rfind("LP_NUM_THREADS=", 0) == 0;
        env.push_back(entry);
    }
    if (!threadsSet) env.push_back("LP_NUM_THREADS=" + std::to_string(threads));
    env.push_back(parent + std::to_string(::getpid()));
    return env;
}

std::string Spawn(const std::string& program, const std::vector<std::string>& args,
                  std::vector<std::string> env, Child* child) {
    child->log = ScratchFile();
    if (child->log < 0)
        return std::string("no scratch file for a segment's messages: ") + std::strerror(errno);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvPtrs, envPtrs;
    for (std::string& a : argv) argvPtrs.push_back(a.data());
    argvPtrs.push_back(nullptr);
    for (std::string& e : env) envPtrs.push_back(e.data());
    envPtrs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child->log, 2);
    // A process group of its own: Ctrl-C at the terminal reaches this
    // process only, which passes it on once to each segment.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int rc = ::posix_spawn(&child->pid, program.c_str(), &actions, &attributes,
                                 argvPtrs.data(), envPtrs.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        child->pid = -1;
        child->ended = true;
        return "cannot start " + program + ": " + std::strerror(rc);
    }
    child->ticket = RememberChildProcess(child->pid);
    return "";
}

// What a process that failed said, without its trailing line break.
std::string FailureText(Child* child, size_t index, size_t count) {
    std::string said = child->log >= 0 ? ReadAll(child->log) : std::string();
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    const std::string which =
        "segment " + std::to_string(index + 1) + " of " + std::to_string(count);
    if (WIFSIGNALED(child->status))
        return "velloran-capture: " + which + " was stopped by signal " +
               std::to_string(WTERMSIG(child->status)) + (said.empty() ? "" : "\n" + said);
    if (said.empty())
        return "velloran-capture: " + which + " failed (exit status " +
               std::to_string(WEXITSTATUS(child->status)) + ")";
    return said;
}

// Reads a frame a segment wrote, as RGB bytes.
std::string ReadFrame(const std::string& path, std::vector<uint8_t>* rgb, uint32_t* width,
                      uint32_t* height) {
    std::vector<uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return "cannot read " + path + ": " + std::strerror(error);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    Picture picture;
    std::string fault;
    if (!DecodePng(bytes.data(), bytes.size(), &picture, &fault))
        return "cannot decode " + path + ": " + fault;
    *width = picture.width;
    *height = picture.height;
    rgb->resize(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t p = picture.pixels[i];
        (*rgb)[i * 3] = static_cast<uint8_t>(p >> 16);
        (*rgb)[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
        (*rgb)[i * 3 + 2] = static_cast<uint8_t>(p);
    }
    return "";
}

}  // namespace

unsigned CoresAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

unsigned ThreadsPerJob(unsigned cores, unsigned jobs) {
    if (jobs == 0) return cores;
    return cores / jobs > 0 ? cores / jobs : 1;
}

void FollowParentJob() {
    const char* parent = std::getenv(kParentVariable);
    if (!parent) return;
    // A parent that ends at once (a second Ctrl-C) leaves no process
    // rendering behind: each stops after its frame in flight.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (std::to_string(::getppid()) != parent) ::raise(SIGTERM);
}

JobsResult RunJobs(const JobPlan& plan, const std::function<void(uint64_t)>& progress) {
    JobsResult result;
    const size_t n = plan.segments.size();
    const unsigned threads = ThreadsPerJob(CoresAvailable(), static_cast<unsigned>(n));
    std::vector<Child> children(n);
    // The first Ctrl-C stops the segments and waits for them; a second one
    // ends everything at once.
    SetInterruptEndsAtOnce(false);
    std::string error;
    for (size_t i = 0; i < n && error.empty(); ++i) {
        children[i].next = plan.segments[i].first;
        children[i].end = plan.segments[i].first + plan.segments[i].count;
        error = Spawn(plan.program, plan.segments[i].args, ChildEnvironment(threads), &children[i]);
    }
    bool stopping = !error.empty();
    int forwarded = 0;  // the signal passed on, 0 while none
    auto stopAll = [&](int signal) {
        for (Child& c : children)
            if (!c.ended && c.pid > 0) ::kill(c.pid, signal);
    };
    if (stopping) stopAll(SIGTERM);

    VideoPipe video;
    bool videoStarted = false;
    uint32_t width = 0, height = 0;
    size_t feeding = 0;  // the segment whose frames go to the encoder next
    const bool toVideo = !plan.video.empty();

    for (;;) {
        bool moved = false;
        const int signal = InterruptSignal();
        if (signal != 0 && forwarded == 0) {
            forwarded = signal;
            stopping = true;
            stopAll(signal);
        }
        bool allEnded = true;
        for (size_t i = 0; i < n; ++i) {
            Child& c = children[i];
            if (!c.ended) {
                int status = 0;
                const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
                if (r == c.pid) {
                    c.ended = true;
                    c.status = status;
                    ForgetChildProcess(c.ticket);
                    moved = true;
                    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                    // A process stopped by the signal passed on is no failure.
                    if (!ok && !stopping) {
                        result.message = FailureText(&c, i, n);
                        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
                        if (result.exitCode == 0) result.exitCode = 2;
                        stopping = true;
                        stopAll(SIGTERM);
                    }
                }
            }
            allEnded = allEnded && c.ended;
            if (!toVideo) {
                while (c.next < c.end && Exists(FramePath(plan.framesDir, c.next))) {
                    ++c.next;
                    moved = true;
                }
            }
        }
        if (toVideo && !stopping && error.empty()) {
            // The frames of the segment being fed, in order, as they appear:
            // one a pass, so that a process that fails is seen at once.
            bool fed = false;
            while (!fed && feeding < n && error.empty() && InterruptSignal() == 0) {
                Child& c = children[feeding];
                if (c.next == c.end) {
                    ++feeding;
                    continue;
                }
                const std::string path = FramePath(plan.framesDir, c.next);
                if (!Exists(path)) {
                    if (c.ended && !Exists(path))
                        error = "segment " + std::to_string(feeding + 1) + " ended without " + path;
                    break;
                }
                std::vector<uint8_t> rgb;
                uint32_t w = 0, h = 0;
                error = ReadFrame(path, &rgb, &w, &h);
                if (!error.empty()) break;
                if (!videoStarted) {
                    width = w;
                    height = h;
                    error = StartVideo(&video, plan.video, w, h, plan.fps, plan.music, plan.from,
                                       plan.length, plan.lead);
                    if (!error.empty()) break;
                    videoStarted = true;
                } else if (w != width || h != height) {
                    error = path + " has another size than the frames before it";
                    break;
                }
                error = WriteVideoFrame(&video, rgb);
                if (!error.empty()) break;
                ::unlink(path.c_str());
                ++c.next;
                ++result.written;
                moved = true;
                fed = true;
                progress(result.written);
            }
            if (!error.empty()) {
                stopping = true;
                stopAll(SIGTERM);
            }
        }
        if (!toVideo) {
            uint64_t seen = 0;
            for (size_t i = 0; i < n; ++i) seen += children[i].next - plan.segments[i].first;
            if (seen != result.written) progress(seen);
            result.written = seen;
        }
        const bool fedAll = !toVideo || stopping || feeding == n;
        if (allEnded && fedAll) break;
        if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // A segment that ended well without writing all its frames.
    if (!toVideo && result.message.empty() && error.empty() && forwarded == 0) {
        for (size_t i = 0; i < n; ++i)
            if (children[i].next != children[i].end) {
                error = "segment " + std::to_string(i + 1) + " ended without " +
                        FramePath(plan.framesDir, children[i].next);
                break;
            }
    }
    if (videoStarted) {
        // The video replaces the file at its name only after a run that
        // went well, or that a signal stopped with the frames taken.
        const bool keep = error.empty() && result.message.empty();
        const std::string finish = FinishVideo(&video, result.written, keep);
        if (!finish.empty() && error.empty()) error = finish;
    }
    result.music = video.music;
    result.musicFault = video.musicFault;
    for (Child& c : children)
        if (c.log >= 0) ::close(c.log);
    if (toVideo) {
        // The scratch folder goes, with the frames not fed.
        std::error_code ignored;
        std::filesystem::remove_all(plan.framesDir, ignored);
    }
    if (forwarded != 0) {
        result.exitCode = InterruptExitCode(forwarded);
        if (result.message.empty() && !error.empty()) result.message = "velloran-capture: " + error;
        return result;
    }
    if (result.message.empty() && !error.empty()) {
        result.message = "velloran-capture: " + error;
        result.exitCode = 2;
    }
    return result;
}
