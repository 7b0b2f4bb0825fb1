#include "platform/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dirent.h>
#endif

#include <atomic>
#include <cstring>

namespace {

constexpr int kScratchPaths = 16;
constexpr int kChildProcesses = 256;

// What the signal handler reads and writes: lock-free atomics only.
struct InterruptState {
    std::atomic<int> signal{0};           // the first signal caught, 0: none
    std::atomic<bool> endsAtOnce{false};  // the first signal ends the process
    std::atomic<const char*> program{"velloran"};
    // Removed when ending at once: each slot free, being filled, or a file
    // or a folder at `scratch`.
    std::atomic<int> scratchKind[kScratchPaths]{};
    std::atomic<const char*> scratch[kScratchPaths]{};
    std::atomic<int> children[kChildProcesses]{};  // pids killed first; 0: free
};

enum ScratchKind { kFree = 0, kFilling = 1, kFile = 2, kFolder = 3 };

InterruptState gInterrupt;

void Say(const char* text) {
    const ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
}

// Removes a folder and the files in it, with async-signal-safe calls only
// (no opendir, which allocates).
void RemoveFolderNow(const char* path) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Entries removed while the folder is read may hide others: read it
        // again while a reading removes something.
        for (int reading = 0; reading < 16; ++reading) {
            ::lseek(fd, 0, SEEK_SET);
            bool removed = false;
            alignas(8) char buffer[4096];
            ssize_t n = 0;
            while ((n = ::getdents64(fd, buffer, sizeof buffer)) > 0) {
                for (ssize_t at = 0; at < n;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    const char* name = entry->d_name;
                    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                    removed = ::unlinkat(fd, name, 0) == 0 ||
                              ::unlinkat(fd, name, AT_REMOVEDIR) == 0 || removed;
                }
            }
            if (!removed) break;
        }
        ::close(fd);
    }
#endif
    ::rmdir(path);
}

// Only async-signal-safe calls from here on.
void OnSignal(int signal) {
    int none = 0;
    const bool first = gInterrupt.signal.compare_exchange_strong(none, signal);
    if (first && !gInterrupt.endsAtOnce.load()) return;  // the program stops at its next safe point
    // The processes that write into the scratch paths go first.
    for (auto& child : gInterrupt.children)
        if (const int pid = child.load(); pid > 0) ::kill(pid, SIGKILL);
    for (auto& child : gInterrupt.children)
        if (const int pid = child.load(); pid > 0) ::waitpid(pid, nullptr, 0);
    for (int i = 0; i < kScratchPaths; ++i) {
        const int kind = gInterrupt.scratchKind[i].load();
        const char* path = gInterrupt.scratch[i].load();
        if (!path || (kind != kFile && kind != kFolder)) continue;
        if (kind == kFolder)
            RemoveFolderNow(path);
        else
            ::unlink(path);
    }
    Say("\n");
    Say(gInterrupt.program.load());
    Say(": interrupted by ");
    Say(InterruptName(signal));
    Say(first ? "\n" : " again; ending at once\n");
    ::_exit(InterruptExitCode(signal));
}

}  // namespace

void CatchInterrupts(const char* program, bool endsAtOnce) {
    gInterrupt.program = program;
    gInterrupt.endsAtOnce = endsAtOnce;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The other signal waits while the handler runs (it may be removing
    // files): a second one is always handled after the first.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void SetInterruptEndsAtOnce(bool endsAtOnce) { gInterrupt.endsAtOnce = endsAtOnce; }

int RememberScratchPath(const char* path, bool folder) {
    for (int i = 0; i < kScratchPaths && path; ++i) {
        int free = kFree;
        if (!gInterrupt.scratchKind[i].compare_exchange_strong(free, kFilling)) continue;
        gInterrupt.scratch[i] = path;
        gInterrupt.scratchKind[i] = folder ? kFolder : kFile;
        return i;
    }
    return -1;
}

void ForgetScratchPath(int ticket) {
    if (ticket < 0 || ticket >= kScratchPaths) return;
    gInterrupt.scratchKind[ticket] = kFilling;
    gInterrupt.scratch[ticket] = nullptr;
    gInterrupt.scratchKind[ticket] = kFree;
}

int RememberChildProcess(int pid) {
    for (int i = 0; i < kChildProcesses && pid > 0; ++i) {
        int none = 0;
        if (gInterrupt.children[i].compare_exchange_strong(none, pid)) return i;
    }
    return -1;
}

void ForgetChildProcess(int ticket) {
    if (ticket >= 0 && ticket < kChildProcesses) gInterrupt.children[ticket] = 0;
}

int InterruptSignal() { return gInterrupt.signal.load(); }

const char* InterruptName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

int InterruptExitCode(int signal) { return 128 + signal; }

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }
