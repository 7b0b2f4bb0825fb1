// Shared fixtures: a counter the test drives, fatal errors that return
// control to the test with their message, and a recording device installed
// as the process device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/recording_device.h"
#include "platform/fatal_error.h"
#include "platform/platform.h"

// Thrown in place of ending the process: by the test fatal-error handler
// (code 0) and by the exit of a test environment.
struct ProcessExit {
    int code;
};

namespace testing_support {

// The fake counter: frequency and current count, advanced by tests.
inline uint64_t gCounter = 0;
inline uint64_t gFrequency = 1000000;
inline std::vector<std::string> gFatalMessages;

inline uint64_t FakeNow() { return gCounter; }
inline uint64_t FakeFrequency() { return gFrequency; }
inline constexpr CounterSource kFakeCounter{FakeNow, FakeFrequency};

inline void RecordMessage(const char* text) { gFatalMessages.emplace_back(text); }
[[noreturn]] inline void ThrowExit(int code) { throw ProcessExit{code}; }
[[noreturn]] inline void RecordFatalAndThrow(const char* text) {
    RecordMessage(text);
    throw ProcessExit{0};
}
inline bool NoEvents(PlatformEvent*) { return false; }

// Counter at 0 of a 1 MHz clock, no messages yet, and fatal errors recorded
// and thrown as ProcessExit.
inline void InstallTestPlatform() {
    gCounter = 0;
    gFrequency = 1000000;
    gFatalMessages.clear();
    SetFatalHandler(RecordFatalAndThrow);
}

// A fresh recorder as gDevice; owned by the caller.
inline RecordingDevice* InstallRecorder() {
    auto* d = new RecordingDevice();
    gDevice = d;
    return d;
}

}  // namespace testing_support
