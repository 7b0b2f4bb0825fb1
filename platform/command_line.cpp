#include "platform/command_line.h"

#ifndef VELLORAN_VERSION
#define VELLORAN_VERSION "unknown"
#endif

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + VELLORAN_VERSION;
}

bool ParseWholeNumber(std::string_view text, uint64_t lo, uint64_t hi, uint64_t* value) {
    // Nineteen digits always fit in 64 bits; more are out of any range here.
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v < lo || v > hi) return false;
    *value = v;
    return true;
}
