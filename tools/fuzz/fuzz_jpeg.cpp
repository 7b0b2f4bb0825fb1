// libFuzzer entry for the JPEG decoder.
#include "tools/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_targets::Jpeg(data, size);
    return 0;
}
