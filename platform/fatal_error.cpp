#include "platform/fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void ReportAndExit(const char* message) {
    std::fprintf(stderr, "velloran: %s\n", message ? message : "");
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(1);
}

FatalHandler gHandler = nullptr;

}  // namespace

void SetFatalHandler(FatalHandler handler) { gHandler = handler; }
FatalHandler CurrentFatalHandler() { return gHandler; }

void FatalError(const char* message) {
    if (gHandler) gHandler(message);
    ReportAndExit(message);  // also when a handler returned against its contract
}
