#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> gSignal{0};
std::atomic<bool> gEndsAtOnce{false};
std::atomic<const char*> gScratch{nullptr};
const char* gProgram = "velloran";

void Say(const char* text) {
    const ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
}

// Only async-signal-safe calls from here on.
void OnSignal(int signal) {
    int none = 0;
    const bool first = gSignal.compare_exchange_strong(none, signal);
    if (first && !gEndsAtOnce.load()) return;  // the program stops at its next safe point
    if (const char* scratch = gScratch.load()) ::unlink(scratch);
    Say("\n");
    Say(gProgram);
    Say(": interrupted by ");
    Say(InterruptName(signal));
    Say(first ? "\n" : " again; ending at once\n");
    ::_exit(InterruptExitCode(signal));
}

}  // namespace

void CatchInterrupts(const char* program, bool endsAtOnce) {
    gProgram = program;
    gEndsAtOnce = endsAtOnce;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void SetInterruptEndsAtOnce(bool endsAtOnce) { gEndsAtOnce = endsAtOnce; }
void SetInterruptScratchFile(const char* path) { gScratch = path; }
int InterruptSignal() { return gSignal.load(); }

const char* InterruptName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

int InterruptExitCode(int signal) { return 128 + signal; }
