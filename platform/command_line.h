// What the programs' command lines share: the answer to --version, and
// numbers read strictly (decimal digits only: no sign, no space, no other
// base), so that every option refuses "+60", " 60" and "0x10" alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "PROGRAM VERSION", the one line --version prints.
std::string VersionLine(std::string_view program);

// `text` as a whole decimal number from lo to hi: true and `*value` set, or
// false for anything else (empty, a sign, a space, a letter, out of range).
bool ParseWholeNumber(std::string_view text, uint64_t lo, uint64_t hi, uint64_t* value);
