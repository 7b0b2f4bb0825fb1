// picture-digest FILE...: decodes each picture with the demo's decoders and
// prints its size and a 64-bit FNV-1a digest of the decoded pixels, or the
// fault. Built for the desktop and for WebAssembly (run by node): the
// browser tests compare the two lists, so the picture libraries compiled
// for the browser are shown to give the desktop's pixels.
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "textures/picture_decode.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        const char* slash = std::strrchr(argv[i], '/');
        const char* name = slash ? slash + 1 : argv[i];
        if (!in.eof() && !in) {
            std::printf("%s: cannot be read\n", name);
            continue;
        }
        Picture picture;
        std::string fault;
        if (!DecodePicture(bytes.data(), bytes.size(), &picture, &fault)) {
            std::printf("%s: %s\n", name, fault.c_str());
            continue;
        }
        uint64_t h = 14695981039346656037ull;
        for (uint32_t p : picture.pixels) {
            for (int k = 0; k < 4; ++k) {
                h ^= (p >> (8 * k)) & 0xFFu;
                h *= 1099511628211ull;
            }
        }
        std::printf("%s: %ux%u %016" PRIx64 "\n", name, picture.width, picture.height, h);
    }
    return 0;
}
