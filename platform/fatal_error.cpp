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

FatalHandler gFatal = nullptr;  // null: the default handler

}  // namespace

void SetFatalHandler(FatalHandler handler) { gFatal = handler; }
FatalHandler CurrentFatalHandler() { return gFatal; }

void FatalError(const char* message) {
    if (gFatal) gFatal(message);
    ReportAndExit(message);  // also when a handler returned against its contract
}
