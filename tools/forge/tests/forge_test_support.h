// Shared helpers of the pack checks: where the generated pack is and
// reading its files. The files themselves are read through the demo's own
// decoders and parsers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "forge.h"
#include "geometry.h"

namespace forge_test {

// The pack the ctest fixture generated; the environment may point
// elsewhere. Empty when neither exists.
inline std::string PackDir() {
    const char* d = std::getenv("FORGE_PACK_DIR");
    std::string dir = d ? d : FORGE_PACK_DIR;
    std::ifstream probe(dir + "/pr0n/marzipo.mp3");
    return probe ? dir : "";
}

inline forge::Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return forge::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace forge_test
