#include "render/math.h"

#include <cmath>

int64_t FloatToInt(float value) { return std::llrint(value); }

float SinF(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float CosF(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

void EulerRotation(Matrix* m, float a, float b, float c) {
    const float sa = SinF(a);
    const float ca = CosF(a);
    const float sb = SinF(b);
    const float cb = CosF(b);
    const float sc = SinF(c);
    const float cc = CosF(c);
    // cc*sb and sc*sb are rounded to float once and reused.
    const float ccsb = cc * sb;
    const float scsb = sc * sb;
    m->m[0][0] = cc * cb;
    m->m[0][1] = sc * cb;
    m->m[0][2] = -sb;
    m->m[1][0] = ccsb * sa - sc * ca;
    m->m[1][1] = scsb * sa + cc * ca;
    m->m[1][2] = cb * sa;
    m->m[2][0] = ccsb * ca + sc * sa;
    m->m[2][1] = scsb * ca - cc * sa;
    m->m[2][2] = cb * ca;
}

namespace {

constexpr int kStateWords = 624;
constexpr int kShift = 397;
constexpr int kUnseeded = kStateWords + 1;
const uint32_t kMagic[2] = {0u, 0x9908B0DFu};

// The generator's words and the next one to temper; unseeded until the
// first draw of a run.
struct RandomRun {
    uint32_t state[kStateWords]{};
    int index = kUnseeded;
    bool operator==(const RandomRun&) const = default;
};

RandomRun gRandom;

}  // namespace

const StateRecord kRandomRecord = DescribeRecord<&gRandom>("gRandom", RecordKind::Run);

int RandomNext() {
    if (gRandom.index >= kStateWords) {
        if (gRandom.index == kUnseeded) {
            gRandom.state[0] = 4357u;
            for (int i = 1; i < kStateWords; ++i) gRandom.state[i] = 69069u * gRandom.state[i - 1];
        }
        // Regenerate in place, in increasing k: from k = 227 on, the word
        // 397 ahead has already been regenerated.
        for (int k = 0; k < kStateWords; ++k) {
            const uint32_t y = (gRandom.state[k] & 0x80000000u) |
                               (gRandom.state[(k + 1) % kStateWords] & 0x7FFFFFFFu);
            gRandom.state[k] =
                gRandom.state[(k + kShift) % kStateWords] ^ (y >> 1) ^ kMagic[y & 1u];
        }
        gRandom.index = 0;
    }
    uint32_t y = gRandom.state[gRandom.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return static_cast<int>((y ^ (y >> 18)) & 0x7FFFu);
}
