// The program's icon: a square RGBA PNG, transparent in its rounded corners,
// the same picture at every size, the same bytes on every run.

#include <cmath>
#include <stdexcept>

#include "forge_test_support.h"

using namespace forge;

namespace {

Image8 Decoded(int size) {
    Image8 img;
    std::string err;
    EXPECT_TRUE(DecodePictureFile(MakeIcon(size), &img, &err)) << err;
    return img;
}

const uint8_t* At(const Image8& img, int x, int y) {
    return &img.rgba[(size_t(y) * img.w + x) * 4];
}

}  // namespace

TEST(ForgeIcon, SquareWithTransparentCornersAndAnOpaqueFace) {
    for (int size : {kMinIconSize, 48, 256}) {
        const Image8 img = Decoded(size);
        ASSERT_EQ(img.w, size);
        ASSERT_EQ(img.h, size);
        const int last = size - 1;
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
            EXPECT_EQ(At(img, x, y)[3], 0) << size << " corner " << x << "," << y;
        const int in = size / 10;  // just inside the tile's straight edges
        for (auto [x, y] :
             {std::pair{size / 2, size / 2}, {size / 2, in}, {in, size / 2}, {size / 2, last - in}})
            EXPECT_EQ(At(img, x, y)[3], 255) << size << " face " << x << "," << y;
        // Between, the rounded edge is smoothed: some pixels partly covered.
        int partial = 0;
        for (const uint8_t* p = img.rgba.data() + 3; p < img.rgba.data() + img.rgba.size(); p += 4)
            partial += *p != 0 && *p != 255;
        EXPECT_GT(partial, size / 2) << size;
    }
}

TEST(ForgeIcon, SamePictureAtEverySizeAndSameBytesEveryRun) {
    EXPECT_EQ(MakeIcon(128), MakeIcon(128));
    // The 256 icon averaged down 4:1 is the 64 icon, but for edge smoothing.
    const Image8 big = Decoded(256), small = Decoded(64);
    double diff = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) sum += At(big, x * 4 + dx, y * 4 + dy)[c];
                diff += std::fabs(sum / 16.0 - At(small, x, y)[c]);
            }
    EXPECT_LT(diff / (64 * 64 * 4), 4.0);
}

TEST(ForgeIcon, SizesOutsideTheRangeAreRefused) {
    EXPECT_THROW(MakeIcon(kMinIconSize - 1), std::runtime_error);
    EXPECT_THROW(MakeIcon(kMaxIconSize + 1), std::runtime_error);
    EXPECT_THROW(MakeIcon(0), std::runtime_error);
    EXPECT_THROW(MakeIcon(-256), std::runtime_error);
}
