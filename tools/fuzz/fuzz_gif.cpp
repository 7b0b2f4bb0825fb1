// libFuzzer entry for the GIF decoder.
#include "tools/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_targets::Gif(data, size);
    return 0;
}
