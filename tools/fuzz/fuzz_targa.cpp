// libFuzzer entry for the Targa reader.
#include "tools/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_targets::Targa(data, size);
    return 0;
}
