// Resampling a picture with a separable tent filter.
//
// Destination pixel x of an axis has its centre at (x + 0.5) * scale - 0.5
// in source pixels, scale = source / destination. The tent has radius 1
// source pixel when enlarging and radius `scale` when shrinking, so every
// source pixel contributes when a picture is reduced. Taps outside the
// source are dropped and the remaining weights normalised to one. The
// horizontal pass keeps float sums; the vertical pass rounds each channel
// to nearest and clamps to 0..255.
#include <algorithm>
#include <cmath>

#include "textures/picture_decode.h"

namespace {

struct Tap {
    uint32_t index;
    float weight;
};

struct AxisFilter {
    std::vector<uint32_t> first;  // per destination pixel: its first tap in `taps`
    std::vector<uint32_t> count;
    std::vector<Tap> taps;
};

AxisFilter MakeAxisFilter(uint32_t source, uint32_t dest) {
    AxisFilter f;
    const float scale = float(source) / float(dest);
    const float radius = std::max(1.0f, scale);
    for (uint32_t x = 0; x < dest; ++x) {
        const float centre = (float(x) + 0.5f) * scale - 0.5f;
        const long lo = std::max(0L, std::lrint(std::ceil(centre - radius)));
        const long hi = std::min(long(source) - 1, std::lrint(std::floor(centre + radius)));
        const uint32_t start = uint32_t(f.taps.size());
        float sum = 0.0f;
        for (long s = lo; s <= hi; ++s) {
            const float w = 1.0f - std::fabs(float(s) - centre) / radius;
            if (w <= 0.0f) continue;
            f.taps.push_back({uint32_t(s), w});
            sum += w;
        }
        if (sum <= 0.0f) {  // cannot happen for radius >= 1; keeps the nearest pixel regardless
            const long nearest = std::clamp(std::lrint(centre), 0L, long(source) - 1);
            f.taps.push_back({uint32_t(nearest), 1.0f});
            sum = 1.0f;
        }
        for (uint32_t k = start; k < f.taps.size(); ++k) f.taps[k].weight /= sum;
        f.first.push_back(start);
        f.count.push_back(uint32_t(f.taps.size()) - start);
    }
    return f;
}

uint32_t Channel(const uint32_t pixel, int c) { return (pixel >> (8 * c)) & 0xFFu; }

}  // namespace

Picture ResizePicture(const Picture& picture, uint32_t w, uint32_t h) {
    const uint32_t sw = picture.width, sh = picture.height;
    const AxisFilter fx = MakeAxisFilter(sw, w);
    const AxisFilter fy = MakeAxisFilter(sh, h);

    // Horizontal: sh rows of w pixels, four float channels each.
    std::vector<float> across(size_t(w) * sh * 4);
    for (uint32_t y = 0; y < sh; ++y) {
        const uint32_t* row = picture.pixels.data() + size_t(y) * sw;
        float* out = across.data() + size_t(y) * w * 4;
        for (uint32_t x = 0; x < w; ++x) {
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (uint32_t k = 0; k < fx.count[x]; ++k) {
                const Tap& t = fx.taps[fx.first[x] + k];
                for (int c = 0; c < 4; ++c) acc[c] += t.weight * float(Channel(row[t.index], c));
            }
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = acc[c];
        }
    }

    // Vertical, rounding into bytes.
    Picture result;
    result.width = w;
    result.height = h;
    result.pixels.assign(size_t(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* out = result.pixels.data() + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (uint32_t k = 0; k < fy.count[y]; ++k) {
                const Tap& t = fy.taps[fy.first[y] + k];
                const float* src = across.data() + (size_t(t.index) * w + x) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += t.weight * src[c];
            }
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                const long v = std::clamp(std::lrint(acc[c]), 0L, 255L);
                pixel |= uint32_t(v) << (8 * c);
            }
            out[x] = pixel;
        }
    }
    return result;
}
