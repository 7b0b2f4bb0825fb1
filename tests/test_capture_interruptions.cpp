// Interrupted runs and output that cannot be written, each a real process:
// Ctrl-C and SIGTERM in the middle of a capture, an encoder that stops
// early or drops frames, music shorter than the range, a full filesystem,
// a forge output that cannot be written. Every case must end within the
// time limit with the right exit code and message, and leave every frame
// file on disk whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hostile_folder.h"
#include "hostile_pictures.h"
#include "textures/picture_decode.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimeLimit = 5;  // seconds from the signal (or the start) to the end
constexpr int kStartLimit = 120;

bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A program run in the background with its output in a file, that a case
// can signal; killed if it outlives its test.
class Running {
public:
    Running(const std::vector<std::string>& argv, const fs::path& log, const std::string& path) {
        std::vector<std::string> args = argv;
        std::vector<char*> cargs;
        for (std::string& a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        const std::string pathEntry = "PATH=" + path;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Not the handlers of this process (SDL's, when a capture ran
            // in it): the program starts with the defaults and sets its own.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            const int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0) ::dup2(null, 0);
            if (!path.empty()) ::putenv(const_cast<char*>(pathEntry.c_str()));
            ::execv(cargs[0], cargs.data());
            ::_exit(127);
        }
    }
    ~Running() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    bool Ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return true;
    }
    // The exit code, or -1 when it is still running after `seconds`.
    int Wait(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Ended() ? exitCode_ : -1;
    }

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

// Waits until `ready` holds or the program ends; false when it never held.
bool WaitFor(Running* run, const std::function<bool()>& ready, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        if (run->Ended()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

size_t FramesIn(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        n += e.path().filename().string().rfind("frame-", 0) == 0;
    return n;
}

// Every file in `dir` is a whole picture of 640 x 480, and no scratch file
// is left; returns the number of frames.
size_t CheckFramesWhole(const fs::path& dir) {
    size_t frames = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("frame-", 0) != 0) {
            ADD_FAILURE() << "left in the folder: " << name;
            continue;
        }
        const std::vector<uint8_t> bytes = hostile::ReadBytes(e.path());
        Picture picture;
        std::string fault;
        EXPECT_TRUE(DecodePicture(bytes.data(), bytes.size(), &picture, &fault))
            << name << ": " << fault;
        EXPECT_EQ(picture.width, 640u) << name;
        ++frames;
    }
    return frames;
}

// The scratch files and folders a run leaves in `dir` (their names start
// with a dot), and the bytes in the files.
size_t ScratchEntries(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        n += e.path().filename().string()[0] == '.';
    return n;
}
uintmax_t ScratchBytes(const fs::path& dir) {
    uintmax_t bytes = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string()[0] == '.' && e.is_regular_file(ec))
            bytes += e.file_size(ec);
    return bytes;
}

// The number after "after " in the tool's account of an interruption.
long FramesReported(const std::string& output) {
    const size_t at = output.find(" after ");
    return at == std::string::npos ? -1 : std::strtol(output.c_str() + at + 7, nullptr, 10);
}

// Video frames in a file, as ffprobe counts them; -1 without ffprobe.
long VideoFrames(const fs::path& video) {
    if (!OnPath("ffprobe")) return -1;
    const hostile::RunResult r = hostile::RunProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_frames", "-of", "csv=p=0", video.string()},
        60);
    return r.exitCode == 0 ? std::strtol(r.output.c_str(), nullptr, 10) : -2;
}

bool HasAudio(const fs::path& video) {
    const hostile::RunResult r =
        hostile::RunProcess({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                             "stream=codec_type", "-of", "csv=p=0", video.string()},
                            60);
    return r.output.find("audio") != std::string::npos;
}

// A stand-in for ffmpeg: a shell script, first on PATH.
void FakeFfmpeg(const fs::path& bin, const std::string& script) {
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << script << "\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
}

constexpr size_t kFrameBytes = 640 * 480 * 3;

struct Scene {
    fs::path root;  // the case's own folder
    hostile::PackFolder* pack;
    std::string path;  // PATH for the program
    std::vector<std::string> argv;
    pid_t pid = -1;  // the program, once started
};

// Whether the program runs (not the fork before it) and has its own SIGINT
// handler yet: past its start.
bool CatchesSigint(const Scene& s) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(s.pid) + "/exe", ec);
    if (ec || exe != fs::canonical(s.argv[0], ec)) return false;
    std::ifstream in("/proc/" + std::to_string(s.pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (SIGINT - 1)) & 1u;
    return false;
}

struct InterruptCase {
    const char* name;
    // Sets up the folder and the command line.
    std::function<bool(Scene&, std::string* skip)> prepare;
    // Signals to send once `ready` holds (none: the run ends on its own).
    std::vector<int> signals;
    std::function<bool(const Scene&)> ready;
    int exitCode;
    std::vector<std::string> messages;
    std::function<void(const Scene&, const std::string& output)> check;
    // Done instead of the signals once `ready` holds.
    std::function<void(const Scene&)> act = nullptr;
};

// A video already at the output path, which a failed run must leave as it is.
constexpr const char* kOldVideo = "a video made before\n";

void PutOldVideo(const Scene& s) { std::ofstream(s.root / "v.mp4") << kOldVideo; }

void ExpectOldVideoAndNoScratch(const Scene& s) {
    std::ifstream in(s.root / "v.mp4");
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, kOldVideo) << "the video that was there is gone";
    EXPECT_EQ(ScratchEntries(s.root), 0u) << "a scratch file or folder is left";
}

// The processes the program started that run the program itself (the
// segments of --jobs).
std::vector<pid_t> Segments(const Scene& s) {
    std::vector<pid_t> found;
    std::ifstream in("/proc/" + std::to_string(s.pid) + "/task/" + std::to_string(s.pid) +
                     "/children");
    pid_t child = 0;
    while (in >> child) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) ==
            fs::canonical(s.argv[0], ec))
            found.push_back(child);
    }
    return found;
}

// The frames waiting in the scratch folder of a --jobs video.
size_t FramesWaiting(const Scene& s) {
    size_t n = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(s.root, ec))
        if (e.path().filename().string().rfind(".velloran-capture-", 0) == 0)
            n += FramesIn(e.path());
    return n;
}

std::vector<std::string> Capture(const Scene& s, std::vector<std::string> args) {
    std::vector<std::string> argv = {VELLORAN_CAPTURE_BINARY, "--data", s.pack->Root().string(),
                                     "--quiet"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool NeedFfmpeg(std::string* skip) {
    if (OnPath("ffmpeg") && OnPath("ffprobe")) return true;
    *skip = "ffmpeg and ffprobe are not installed";
    return false;
}

std::string SystemPath() {
    const char* p = std::getenv("PATH");
    return p ? p : "/usr/bin:/bin";
}

const std::vector<InterruptCase>& Cases() {
    static const std::vector<InterruptCase> cases = {
        {"CtrlCDuringAPngSequence",
         [](Scene& s, std::string*) {
             s.argv = Capture(s, {"--fps", "30", "--from", "0", "--to", "60", "--out",
                                  (s.root / "frames").string()});
             return true;
         },
         {SIGINT},
         [](const Scene& s) { return FramesIn(s.root / "frames") >= 3; },
         130,
         {"velloran-capture: interrupted by SIGINT after "},
         [](const Scene& s, const std::string& output) {
             const size_t frames = CheckFramesWhole(s.root / "frames");
             EXPECT_GE(frames, 3u);
             EXPECT_EQ(FramesReported(output), static_cast<long>(frames)) << output;
         }},
        {"SigtermDuringAVideo",
         [](Scene& s, std::string* skip) {
             s.argv = Capture(s, {"--fps", "30", "--from", "0", "--to", "60", "--video",
                                  (s.root / "v.mp4").string()});
             return NeedFfmpeg(skip);
         },
         {SIGTERM},
         // ffmpeg has written into the video's scratch file.
         [](const Scene& s) { return ScratchBytes(s.root) > 0; },
         143,
         {"velloran-capture: interrupted by SIGTERM after "},
         [](const Scene& s, const std::string& output) {
             // The video is closed: it plays, and holds every frame taken.
             const long frames = FramesReported(output);
             EXPECT_GT(frames, 0) << output;
             EXPECT_EQ(VideoFrames(s.root / "v.mp4"), frames) << output;
             EXPECT_EQ(ScratchEntries(s.root), 0u);
         }},
        {"CtrlCBeforeTheFirstFrame",
         [](Scene& s, std::string*) {
             s.argv = Capture(s, {"--frame", "200", "--out", (s.root / "f.png").string()});
             return true;
         },
         {SIGINT},
         CatchesSigint,  // past its start: in loading or the seek
         130,
         {"velloran-capture: interrupted by SIGINT"},
         [](const Scene& s, const std::string&) { EXPECT_FALSE(fs::exists(s.root / "f.png")); }},
        // An encoder that takes no frames: the first Ctrl-C waits for the
        // frames taken, the second ends the run at once.
        {"SecondCtrlCEndsAStuckRunAtOnce",
         [](Scene& s, std::string*) {
             FakeFfmpeg(s.root / "bin",
                        "touch '" + (s.root / "started").string() + "'; exec sleep 10");
             s.path = (s.root / "bin").string() + ":" + SystemPath();
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "20", "--video",
                                  (s.root / "v.mp4").string()});
             return true;
         },
         {SIGINT, SIGINT},
         [](const Scene& s) { return fs::exists(s.root / "started"); },
         130,
         {"interrupted by SIGINT again; ending at once"},
         nullptr},
        {"EncoderStopsReadingEarly",
         [](Scene& s, std::string*) {
             FakeFfmpeg(s.root / "bin", "head -c " + std::to_string(3 * kFrameBytes) +
                                            " >/dev/null; echo frame=3 >&3; exit 0");
             s.path = (s.root / "bin").string() + ":" + SystemPath();
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "2", "--video",
                                  (s.root / "v.mp4").string()});
             return true;
         },
         {},
         nullptr,
         2,
         {"ffmpeg stopped reading the frames"},
         nullptr},
        {"EncoderDropsFramesAndSaysAllIsWell",
         [](Scene& s, std::string*) {
             FakeFfmpeg(s.root / "bin", "cat >/dev/null; echo frame=2 >&3; exit 0");
             s.path = (s.root / "bin").string() + ":" + SystemPath();
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "2", "--video",
                                  (s.root / "v.mp4").string()});
             return true;
         },
         {},
         nullptr,
         2,
         {"ffmpeg put only 2 of the ", " frames into "},
         nullptr},
        // Not the music's fault: the message does not name it.
        {"EncoderFailsOnAFullDisk",
         [](Scene& s, std::string*) {
             FakeFfmpeg(s.root / "bin",
                        "cat >/dev/null; echo 'Error writing trailer: No space left on device' "
                        ">&2; exit 1");
             s.path = (s.root / "bin").string() + ":" + SystemPath();
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "1", "--video",
                                  (s.root / "v.mp4").string()});
             return true;
         },
         {},
         nullptr,
         2,
         {"ffmpeg could not make ", "v.mp4 (exit status 1); it said:", "No space left on device"},
         [](const Scene&, const std::string& output) {
             EXPECT_EQ(output.find("with the music file"), std::string::npos) << output;
         }},
        // Music of 5 s for a range from 8 to 10 s: every frame, then silence.
        {"MusicShorterThanTheRange",
         [](Scene& s, std::string* skip) {
             if (!NeedFfmpeg(skip)) return false;
             const hostile::RunResult made = hostile::RunProcess(
                 {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=d=5", "-ac", "2",
                  "-ar", "44100", (s.root / "short.mp3").string()},
                 60);
             if (made.exitCode != 0) {
                 *skip = "ffmpeg cannot make an mp3 here: " + made.output;
                 return false;
             }
             s.pack->Write("marzipo.mp3", hostile::ReadBytes(s.root / "short.mp3"));
             s.argv = Capture(s, {"--fps", "10", "--from", "8", "--to", "10", "--video",
                                  (s.root / "v.mp4").string()});
             return true;
         },
         {},
         nullptr,
         0,
         {"ends at 5.000 s, before demo time 8.000 s: the video is silent"},
         [](const Scene& s, const std::string&) {
             EXPECT_EQ(VideoFrames(s.root / "v.mp4"), 20);
             EXPECT_TRUE(HasAudio(s.root / "v.mp4"));
         }},
        {"NoMusicFileForAVideo",
         [](Scene& s, std::string* skip) {
             s.pack->Remove("marzipo.mp3");
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "1", "--video",
                                  (s.root / "v.mp4").string()});
             return NeedFfmpeg(skip);
         },
         {},
         nullptr,
         0,
         {"no music file (", "marzipo.mp3): the video has no sound"},
         [](const Scene& s, const std::string& output) {
             // Demo times 0.1 to 0.9 s, and 1.0 when the float sum falls short of it.
             EXPECT_GE(VideoFrames(s.root / "v.mp4"), 9);
             EXPECT_LE(VideoFrames(s.root / "v.mp4"), 10);
             EXPECT_EQ(output.find("playing without music"), std::string::npos) << output;
         }},
        // A filesystem of 3 MiB fills up after a few frames.
        {"FullFilesystem",
         [](Scene& s, std::string* skip) {
             fs::create_directories(s.root / "small");
             if (::geteuid() != 0 ||
                 ::mount("tmpfs", (s.root / "small").c_str(), "tmpfs", 0, "size=3m") != 0) {
                 *skip = "cannot mount a small tmpfs here (needs root and mount permission)";
                 return false;
             }
             s.argv = Capture(s, {"--fps", "30", "--from", "8", "--to", "12", "--out",
                                  (s.root / "small").string()});
             return true;
         },
         {},
         nullptr,
         2,
         {"cannot write ", "No space left on device"},
         [](const Scene& s, const std::string&) {
             EXPECT_GT(CheckFramesWhole(s.root / "small"), 0u);
             ::umount2((s.root / "small").c_str(), MNT_DETACH);
         }},
        // A second Ctrl-C while a --jobs video waits on an encoder that takes
        // nothing: the segments and the encoder go, with the frames waiting
        // next to the video and the video's scratch file.
        {"SecondCtrlCLeavesNoScratchFromAJobsVideo",
         [](Scene& s, std::string*) {
             PutOldVideo(s);
             FakeFfmpeg(s.root / "bin",
                        "touch '" + (s.root / "started").string() + "'; exec sleep 30");
             s.path = (s.root / "bin").string() + ":" + SystemPath();
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "60", "--jobs", "2",
                                  "--video", (s.root / "v.mp4").string()});
             return true;
         },
         {SIGINT, SIGINT},
         // The tool is feeding the encoder (and stuck there), the segments
         // have frames waiting.
         [](const Scene& s) { return fs::exists(s.root / "started") && FramesWaiting(s) >= 4; },
         130,
         {"interrupted by SIGINT again; ending at once"},
         [](const Scene& s, const std::string&) { ExpectOldVideoAndNoScratch(s); }},
        // An encoder that fails after writing some of its output.
        {"FailedEncoderLeavesTheVideoThatWasThere",
         [](Scene& s, std::string*) {
             PutOldVideo(s);
             FakeFfmpeg(s.root / "bin",
                        "for last; do :; done; echo broken > \"$last\"; cat >/dev/null; exit 1");
             s.path = (s.root / "bin").string() + ":" + SystemPath();
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "1", "--video",
                                  (s.root / "v.mp4").string()});
             return true;
         },
         {},
         nullptr,
         2,
         {"ffmpeg could not make ", "v.mp4 (exit status 1)"},
         [](const Scene& s, const std::string&) { ExpectOldVideoAndNoScratch(s); }},
        {"KilledEncoderLeavesTheVideoThatWasThere",
         [](Scene& s, std::string*) {
             PutOldVideo(s);
             FakeFfmpeg(s.root / "bin",
                        "for last; do :; done; echo broken > \"$last\"; head -c 100 >/dev/null; "
                        "kill -9 $$");
             s.path = (s.root / "bin").string() + ":" + SystemPath();
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "1", "--video",
                                  (s.root / "v.mp4").string()});
             return true;
         },
         {},
         nullptr,
         2,
         {"ffmpeg could not make ", "(stopped by signal 9)"},
         [](const Scene& s, const std::string&) { ExpectOldVideoAndNoScratch(s); }},
        // A segment that dies while a slow encoder still has many of the
        // other's frames to take: the run ends at once, and the video that
        // was there stays.
        {"KilledSegmentEndsAJobsVideoAtOnce",
         [](Scene& s, std::string*) {
             PutOldVideo(s);
             FakeFfmpeg(s.root / "bin",
                        "for last; do :; done; echo partial > \"$last\"\n"
                        "while [ \"$(head -c " +
                            std::to_string(kFrameBytes) +
                            " | wc -c)\" -gt 0 ]; do sleep 0.1; done");
             s.path = (s.root / "bin").string() + ":" + SystemPath();
             s.argv = Capture(s, {"--fps", "30", "--from", "0", "--to", "60", "--jobs", "2",
                                  "--video", (s.root / "v.mp4").string()});
             return true;
         },
         {},
         [](const Scene& s) { return FramesWaiting(s) >= 60 && Segments(s).size() == 2; },
         2,
         {"segment 2 of 2 was stopped by signal 9"},
         [](const Scene& s, const std::string&) { ExpectOldVideoAndNoScratch(s); },
         [](const Scene& s) { ::kill(Segments(s).back(), SIGKILL); }},
        // Music that the demo would not play (a WAV file under the music's
        // name) is not in the video either.
        {"MusicTheDemoWouldNotPlayIsNotInTheVideo",
         [](Scene& s, std::string* skip) {
             if (!NeedFfmpeg(skip)) return false;
             const hostile::RunResult made = hostile::RunProcess(
                 {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=d=3", "-ac", "2",
                  "-ar", "44100", "-f", "wav", (s.root / "music.wav").string()},
                 60);
             if (made.exitCode != 0) {
                 *skip = "ffmpeg cannot make a WAV file here: " + made.output;
                 return false;
             }
             s.pack->Write("marzipo.mp3", hostile::ReadBytes(s.root / "music.wav"));
             s.argv = Capture(s, {"--fps", "10", "--from", "0", "--to", "1", "--video",
                                  (s.root / "v.mp4").string()});
             return true;
         },
         {},
         nullptr,
         0,
         {"marzipo.mp3: the file is not mp3 audio (", "); the video has no sound"},
         [](const Scene& s, const std::string&) {
             EXPECT_GE(VideoFrames(s.root / "v.mp4"), 9);
             EXPECT_FALSE(HasAudio(s.root / "v.mp4"));
         }},
        // A filesystem of 3 MiB that fills up under the encoder.
        {"FullFilesystemLeavesTheVideoThatWasThere",
         [](Scene& s, std::string* skip) {
             if (!NeedFfmpeg(skip)) return false;
             fs::create_directories(s.root / "small");
             if (::geteuid() != 0 ||
                 ::mount("tmpfs", (s.root / "small").c_str(), "tmpfs", 0, "size=3m") != 0) {
                 *skip = "cannot mount a small tmpfs here (needs root and mount permission)";
                 return false;
             }
             std::ofstream(s.root / "small" / "v.mp4") << kOldVideo;
             s.argv = Capture(s, {"--fps", "30", "--from", "8", "--to", "40", "--video",
                                  (s.root / "small" / "v.mp4").string()});
             return true;
         },
         {},
         nullptr,
         2,
         {"ffmpeg could not make ", "v.mp4"},
         [](const Scene& s, const std::string&) {
             Scene small = s;
             small.root = s.root / "small";
             ExpectOldVideoAndNoScratch(small);
             ::umount2((s.root / "small").c_str(), MNT_DETACH);
         }},
        // More processes than cores: as many as there are cores.
        {"JobsAreCappedAtTheCores",
         [](Scene& s, std::string* skip) {
             if (!OnPath("taskset") || ::sysconf(_SC_NPROCESSORS_ONLN) < 2) {
                 *skip = "needs taskset and two cores";
                 return false;
             }
             s.argv = Capture(s, {"--fps", "100", "--from", "0", "--to", "0.5", "--jobs", "64",
                                  "--out", (s.root / "frames").string()});
             s.argv.insert(s.argv.begin(), {"/usr/bin/taskset", "-c", "0,1"});
             return true;
         },
         {},
         nullptr,
         0,
         {"velloran-capture: --jobs 64: this machine has 2 cores; using 2"},
         [](const Scene& s, const std::string&) {
             // Demo times 0.01 to 0.49 s, and 0.50 when the float sum falls short of it.
             const size_t frames = CheckFramesWhole(s.root / "frames");
             EXPECT_GE(frames, 49u);
             EXPECT_LE(frames, 50u);
         }},
        // Ctrl-C while the first pictures load: the run ends through the
        // demo's shutdown before the next picture, which here is missing.
        {"CtrlCWhileTheFirstPicturesLoad",
         [](Scene& s, std::string*) {
             s.pack->Write(
                 "loading_screen.jpg",
                 hostile_pictures::NoiseJpeg(1024, 512, 3, hostile_pictures::RefiningScans(3, 4)));
             s.pack->Remove("top_bar.jpg");
             s.argv = Capture(s, {"--frame", "5", "--out", (s.root / "f.png").string()});
             return true;
         },
         {SIGINT},
         CatchesSigint,
         130,
         {"velloran-capture: interrupted by SIGINT after 0 of 1 frames"},
         [](const Scene& s, const std::string& output) {
             EXPECT_EQ(output.find("top_bar"), std::string::npos) << output;
             EXPECT_FALSE(fs::exists(s.root / "f.png"));
         }},
        // The forge has nothing to finish: Ctrl-C ends it at once, and no
        // scratch file is left behind.
        {"CtrlCDuringTheForge",
         [](Scene& s, std::string*) {
             s.argv = {VELLORAN_FORGE_BINARY, "--out", (s.root / "pack").string()};
             return true;
         },
         {SIGINT},
         CatchesSigint,
         130,
         {"velloran-forge: interrupted by SIGINT"},
         [](const Scene& s, const std::string&) {
             std::error_code ec;
             for (const fs::directory_entry& e : fs::recursive_directory_iterator(s.root, ec))
                 EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
         }},
        {"ForgeCannotWrite",
         [](Scene& s, std::string*) {
             fs::create_directories(s.root / "icon.png" / "taken");
             s.argv = {VELLORAN_FORGE_BINARY, "--icon", (s.root / "icon.png").string(),
                       "--icon-size", "16"};
             return true;
         },
         {},
         nullptr,
         1,
         {"velloran-forge: cannot write ", "icon.png: Is a directory"},
         [](const Scene& s, const std::string&) {
             for (const fs::directory_entry& e : fs::directory_iterator(s.root))
                 EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
         }},
    };
    return cases;
}

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptionAndOutputFailure : public ::testing::TestWithParam<InterruptCase> {};

}  // namespace

TEST_P(InterruptionAndOutputFailure, EndsPromptlyWithTheRightCodeAndWholeFiles) {
    const InterruptCase& c = GetParam();
    hostile::PackFolder pack(VELLORAN_TEST_DATA_DIR);
    Scene scene{pack.Root() / "case", &pack, "", {}};
    fs::create_directories(scene.root);
    std::string skip;
    if (!c.prepare(scene, &skip)) GTEST_SKIP() << skip;

    const fs::path log = pack.Root() / "output.txt";
    Running run(scene.argv, log, scene.path);
    scene.pid = run.Pid();
    int code = -1;
    if (c.signals.empty() && !c.act) {
        code = run.Wait(kStartLimit);
    } else {
        ASSERT_TRUE(WaitFor(
            &run, [&] { return c.ready(scene); }, kStartLimit))
            << "the run ended before it could be interrupted:\n"
            << std::string(hostile::ReadBytes(log).begin(), hostile::ReadBytes(log).end());
        if (c.act) c.act(scene);
        for (size_t i = 0; i < c.signals.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            run.Signal(c.signals[i]);
        }
        code = run.Wait(kTimeLimit);
    }
    const std::vector<uint8_t> bytes = hostile::ReadBytes(log);
    const std::string output(bytes.begin(), bytes.end());
    EXPECT_NE(code, -1) << "still running " << kTimeLimit << " s after the signal:\n" << output;
    EXPECT_EQ(code, c.exitCode) << output;
    for (const std::string& m : c.messages)
        EXPECT_NE(output.find(m), std::string::npos) << "wanted: " << m << "\ngot: " << output;
    if (c.check) c.check(scene, output);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptionAndOutputFailure, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<InterruptCase>& p) {
                             return std::string(p.param.name);
                         });
