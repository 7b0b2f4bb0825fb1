#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// What the signal handler reads and writes: lock-free atomics only.
struct InterruptState {
    std::atomic<int> signal{0};                 // the first signal caught, 0: none
    std::atomic<bool> endsAtOnce{false};        // the first signal ends the process
    std::atomic<const char*> scratch{nullptr};  // a file to remove when ending at once
    std::atomic<const char*> program{"velloran"};
};

InterruptState gInterrupt;

void Say(const char* text) {
    const ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
}

// Only async-signal-safe calls from here on.
void OnSignal(int signal) {
    int none = 0;
    const bool first = gInterrupt.signal.compare_exchange_strong(none, signal);
    if (first && !gInterrupt.endsAtOnce.load()) return;  // the program stops at its next safe point
    if (const char* scratch = gInterrupt.scratch.load()) ::unlink(scratch);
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
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void SetInterruptEndsAtOnce(bool endsAtOnce) { gInterrupt.endsAtOnce = endsAtOnce; }
void SetInterruptScratchFile(const char* path) { gInterrupt.scratch = path; }
int InterruptSignal() { return gInterrupt.signal.load(); }

const char* InterruptName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

int InterruptExitCode(int signal) { return 128 + signal; }
