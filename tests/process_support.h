// Running whole programs from tests: the demo itself, the capture tool,
// Xvfb, xwd, xdotool.
// Every run has a time limit and goes through `timeout -k`, so a hung
// program (a message box under X blocks forever) cannot hang the suite.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace process_support {

struct Command {
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> setEnv;  // added or replaced
    std::vector<std::string> unsetEnv;
    std::string cwd;           // "" = the test's own
    int timeoutSeconds = 60;   // then SIGTERM,
    int killAfterSeconds = 5;  // and SIGKILL this long after any SIGTERM
};

struct Outcome {
    int exitCode = -1;  // 124 or 137 when the time limit struck
    std::string out, err;
};

namespace detail {

inline std::vector<std::string> WithTimeout(const Command& c) {
    std::vector<std::string> v = {"timeout", "-k", std::to_string(c.killAfterSeconds),
                                  std::to_string(c.timeoutSeconds)};
    v.insert(v.end(), c.argv.begin(), c.argv.end());
    return v;
}

// Argument and environment arrays, built before the fork: between fork and
// exec the child only calls what is safe in a process that had threads.
struct Prepared {
    std::vector<std::string> argv, env;
    std::vector<char*> argvPtrs, envPtrs;
    std::string cwd;
};

// `argv` as given, the environment as `c` changes it.
inline void Prepare(const Command& c, std::vector<std::string> argv, Prepared* p) {
    p->argv = std::move(argv);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& u : c.unsetEnv) drop = drop || u == name;
        for (const auto& kv : c.setEnv) drop = drop || kv.first == name;
        if (!drop) p->env.push_back(entry);
    }
    for (const auto& [name, value] : c.setEnv) p->env.push_back(name + "=" + value);
    for (std::string& a : p->argv) p->argvPtrs.push_back(a.data());
    p->argvPtrs.push_back(nullptr);
    for (std::string& e : p->env) p->envPtrs.push_back(e.data());
    p->envPtrs.push_back(nullptr);
    p->cwd = c.cwd;
}

// In the child: folder, then exec. Never returns.
[[noreturn]] inline void Exec(const Prepared& p) {
    if (!p.cwd.empty() && ::chdir(p.cwd.c_str()) != 0) ::_exit(126);
    ::execvpe(p.argvPtrs[0], p.argvPtrs.data(), p.envPtrs.data());
    ::_exit(127);
}

}  // namespace detail

// Runs the command to its end and collects its output.
inline Outcome RunToEnd(const Command& c) {
    detail::Prepared prepared;
    detail::Prepare(c, detail::WithTimeout(c), &prepared);
    int outPipe[2], errPipe[2];
    Outcome o;
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return o;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        detail::Exec(prepared);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

// A program left running while the test works (a server, the demo under
// X); its output goes to files. Stopped (SIGTERM, then SIGKILL) when the
// record goes.
class Background {
public:
    // extraFd: a descriptor the child keeps (for Xvfb's -displayfd).
    Background(const Command& c, const std::string& outFile, int extraFd = -1) {
        detail::Prepared prepared;
        detail::Prepare(c, detail::WithTimeout(c), &prepared);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (extraFd >= 0) ::fcntl(extraFd, F_SETFD, 0);
            detail::Exec(prepared);
        }
    }
    ~Background() { Stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
            return false;
        }
        return r == 0;
    }
    // Asks the program to end, waits up to graceSeconds, then kills it and
    // everything it started.
    int Stop(int graceSeconds = 90) {
        if (!Running()) return exitCode_;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds);
        while (Running() && std::chrono::steady_clock::now() < deadline) ::usleep(20000);
        if (Running()) {
            // `timeout` leads its own process group: take the program with it.
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return exitCode_;
    }

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

// A program started without `timeout` in between (so that it can be
// signalled and looked at in /proc itself), its standard output and error
// on `outFd`, its input /dev/null. Killed if it is still running when the
// record goes.
class Direct {
public:
    Direct(const Command& c, int outFd) : program_(c.argv.at(0)) {
        detail::Prepared p;
        detail::Prepare(c, c.argv, &p);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The defaults, not this process's handlers or ignored signals.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGPIPE, SIG_DFL);
            ::dup2(outFd, 1);
            ::dup2(outFd, 2);
            const int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0) ::dup2(null, 0);
            ::execve(p.argvPtrs[0], p.argvPtrs.data(), p.envPtrs.data());
            ::_exit(127);
        }
    }
    ~Direct() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

    // Whether it runs the program (past the fork) and has a handler of its
    // own for `signal` yet.
    bool Catches(int signal) const {
        std::error_code ec;
        const std::filesystem::path exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec);
        if (ec || exe != std::filesystem::canonical(program_, ec)) return false;
        FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
        if (!f) return false;
        char line[256];
        bool caught = false;
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "SigCgt:", 7) == 0)
                caught = (std::strtoull(line + 7, nullptr, 16) >> (signal - 1)) & 1u;
        std::fclose(f);
        return caught;
    }
    // Waits until it catches `signal` (false when it ended or `seconds` passed).
    bool WaitUntilItCatches(int signal, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Catches(signal)) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                pid_ = -1;
                return false;
            }
            ::usleep(5000);
        }
        return false;
    }
    void Signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    // The exit code (128 + the signal for one that ended it), or -1 when it
    // is still running after `seconds` (it is killed then).
    int Wait(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                pid_ = -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            ::usleep(5000);
        }
        return exitCode_;
    }

private:
    std::string program_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

// The capture tool on the test data pack, quiet, with `args` added.
inline Outcome RunCaptureTool(const std::vector<std::string>& args) {
    Command c;
    c.argv = {VELLORAN_CAPTURE_BINARY, "--data", VELLORAN_TEST_DATA_DIR, "--quiet"};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.timeoutSeconds = 240;
    return RunToEnd(c);
}

// A fresh empty folder, removed with everything in it when the record goes.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "velloran-run-XXXXXX").string();
        if (::mkdtemp(templ.data())) path = templ;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace process_support
