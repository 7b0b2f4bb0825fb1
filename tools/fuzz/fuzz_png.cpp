// libFuzzer entry for the PNG decoder.
#include "tools/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_targets::Png(data, size);
    return 0;
}
