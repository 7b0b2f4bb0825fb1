// libFuzzer entry for the picture preparation: decoding, then fitting, canvas,
// mip chain and conversion.
#include "tools/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_targets::Prepare(data, size);
    return 0;
}
