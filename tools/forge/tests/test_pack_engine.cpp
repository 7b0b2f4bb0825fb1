// The generated pictures read by the demo's own decoders: each decodes to
// the picture the forge painted, exactly where the file is lossless and
// within a small error where it is a JPEG.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forge_test_support.h"
#include "textures/picture_decode.h"

namespace {

class PackThroughEngine : public ::testing::Test {
protected:
    void SetUp() override {
        if (forge_test::PackDir().empty()) GTEST_SKIP() << "no generated pack (run through ctest)";
    }
};

}  // namespace

TEST_F(PackThroughEngine, PicturesDecodeToThePaintedPixels) {
    const auto& entries = forge::PackEntries();
    for (int slot = 0; slot < forge::kPictureCount; ++slot) {
        const forge::PackEntry& e = entries[size_t(slot)];
        SCOPED_TRACE(e.name);
        const forge::Bytes b = forge_test::ReadFile(forge_test::PackDir() + "/pr0n/" + e.name);
        ::Picture decoded;
        std::string fault;
        ASSERT_TRUE(::DecodePicture(b.data(), b.size(), &decoded, &fault)) << fault;
        const forge::Image8 painted = forge::MakePictureImage(slot);
        ASSERT_EQ(int(decoded.width), painted.w);
        ASSERT_EQ(int(decoded.height), painted.h);
        ASSERT_EQ(decoded.pixels.size() * 4, painted.rgba.size());

        // Per channel: the largest and the mean difference; alpha only
        // where the file keeps it (Targa).
        const bool lossless = e.kind != forge::FileKind::Jpeg;
        const bool withAlpha = e.kind == forge::FileKind::Tga;
        int largest = 0, notOpaque = 0;
        double sum = 0.0;
        for (size_t i = 0; i < decoded.pixels.size(); ++i) {
            const uint32_t p = decoded.pixels[i];
            const int got[4] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF),
                                int(p >> 24)};
            for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
                const int d = std::abs(got[c] - int(painted.rgba[i * 4 + size_t(c)]));
                largest = std::max(largest, d);
                sum += d;
            }
            notOpaque += !withAlpha && got[3] != 255;
        }
        EXPECT_EQ(notOpaque, 0);
        const double mean = sum / (double(decoded.pixels.size()) * (withAlpha ? 4 : 3));
        if (lossless) {
            EXPECT_EQ(largest, 0);
        } else {
            // Quality 92 on detailed textures: a few levels on average; a swapped
            // channel or a shifted row would be tens.
            EXPECT_LT(mean, 5.0) << "largest difference " << largest;
        }
    }
}
