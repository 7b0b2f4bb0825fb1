// Properties of the pictures that the scenes rely on: textures that repeat
// do so without a seam, the panorama runs on across its five pictures, and
// the sprites fade to black before their borders.

#include <cmath>
#include <map>

#include "forge_test_support.h"

using namespace forge;

namespace {

Image8 Picture(int slot) {
    Bytes b = MakePictureFile(slot);
    Image8 img;
    std::string err;
    EXPECT_TRUE(DecodePictureFile(b, &img, &err)) << "slot " << slot << ": " << err;
    return img;
}

// Mean absolute difference between two columns (or rows) of an image.
float ColumnStep(const Image8& img, int a, int b) {
    double sum = 0;
    for (int y = 0; y < img.h; ++y)
        for (int c = 0; c < 3; ++c)
            sum += std::abs(int(img.rgba[(size_t(y) * img.w + a) * 4 + c]) -
                            int(img.rgba[(size_t(y) * img.w + b) * 4 + c]));
    return float(sum / (img.h * 3));
}
float RowStep(const Image8& img, int a, int b) {
    double sum = 0;
    for (int x = 0; x < img.w; ++x)
        for (int c = 0; c < 3; ++c)
            sum += std::abs(int(img.rgba[(size_t(a) * img.w + x) * 4 + c]) -
                            int(img.rgba[(size_t(b) * img.w + x) * 4 + c]));
    return float(sum / (img.w * 3));
}

TEST(ForgePictures, RepeatingTexturesHaveNoSeam) {
    // Smoke, grid, the set's textures, the tunnel wall, the credits
    // background. Noise textures: the step across the wrap is like an
    // average step inside. Textures drawn with edges on purpose (panels,
    // grid lines, door frames): it is no larger than their largest step.
    struct Case {
        int slot;
        bool structured;
    };
    for (Case c :
         {Case{2, false}, Case{8, true}, Case{16, true}, Case{17, false}, Case{18, true},
          Case{19, false}, Case{20, true}, Case{21, false}, Case{22, true}, Case{25, false}}) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        Image8 img = Picture(c.slot);
        int w = img.w, h = img.h;
        float mean = 0, meanRows = 0, most = 0, mostRows = 0;
        for (int x = 1; x < w; ++x) {
            mean += ColumnStep(img, x - 1, x);
            most = std::max(most, ColumnStep(img, x - 1, x));
        }
        for (int y = 1; y < h; ++y) {
            meanRows += RowStep(img, y - 1, y);
            mostRows = std::max(mostRows, RowStep(img, y - 1, y));
        }
        mean /= float(w - 1);
        meanRows /= float(h - 1);
        float limit = c.structured ? most * 1.1f + 2.0f : mean * 2.5f + 4.0f;
        float limitRows = c.structured ? mostRows * 1.1f + 2.0f : meanRows * 2.5f + 4.0f;
        EXPECT_LT(ColumnStep(img, w - 1, 0), limit);
        EXPECT_LT(RowStep(img, h - 1, 0), limitRows);
    }
}

TEST(ForgePictures, PanoramaRunsOnAcrossItsFivePictures) {
    std::vector<Image8> parts;
    for (int slot = 3; slot <= 7; ++slot) parts.push_back(Picture(slot));
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        double across = 0, inside = 0;
        for (int y = 0; y < 360; ++y)
            for (int c = 0; c < 3; ++c) {
                across += std::abs(int(parts[k].rgba[(size_t(y) * 512 + 511) * 4 + c]) -
                                   int(parts[k + 1].rgba[size_t(y) * 512 * 4 + c]));
                inside += std::abs(int(parts[k].rgba[(size_t(y) * 512 + 510) * 4 + c]) -
                                   int(parts[k].rgba[(size_t(y) * 512 + 511) * 4 + c]));
            }
        EXPECT_LT(across, inside * 2.5 + 360 * 3 * 4)
            << "between panorama " << k + 1 << " and " << k + 2;
    }
}

TEST(ForgePictures, SpritesAreBlackAtTheirBorders) {
    for (int slot : {23, 29}) {
        Image8 img = Picture(slot);
        int maxEdge = 0, centre = 0;
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c) {
                maxEdge = std::max({maxEdge, int(img.rgba[size_t(i) * 4 + c]),
                                    int(img.rgba[(size_t(63) * 64 + i) * 4 + c]),
                                    int(img.rgba[(size_t(i) * 64) * 4 + c]),
                                    int(img.rgba[(size_t(i) * 64 + 63) * 4 + c])});
                centre = std::max(centre, int(img.rgba[(size_t(32) * 64 + 32) * 4 + c]));
            }
        EXPECT_LE(maxEdge, 3) << "slot " << slot;
        EXPECT_GE(centre, 200) << "slot " << slot;
    }
}

// The cel-shading picture is looked up by the camera-space normal: lit from
// the upper left, a few hard bands.
TEST(ForgePictures, CartoonIsLitFromTheUpperLeftInFewBands) {
    Image8 img = Picture(15);
    auto lum = [&](int x, int y) { return int(img.rgba[(size_t(y) * 256 + x) * 4 + 1]); };
    EXPECT_GT(lum(80, 80), lum(176, 176));
    // Nearly every pixel is one of a few brightness levels (the rest are
    // the smoothed edges between bands).
    std::map<int, int> levels;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) levels[lum(x, y) / 8]++;
    int bands = 0, inBands = 0;
    for (const auto& [level, count] : levels)
        if (count > 256 * 256 / 50) {
            ++bands;
            inBands += count;
        }
    EXPECT_GE(bands, 3);
    EXPECT_LE(bands, 5);
    EXPECT_GT(inBands, 256 * 256 * 9 / 10);
}

}  // namespace
