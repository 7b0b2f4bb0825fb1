// One real frame of each 2D scene, drawn headless through the OpenGL device
// and read back: the smoke grid's dark centre and bright corners with the
// logo over it, the panorama's seams and stop position with the additive
// grid and an icon, and the interlude pictures texel for texel, scrolled and
// faded.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "render/math.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

using gl_fixture::Pixel;
using gl_fixture::Rgb;
using scene_testing::Argb;

using scene_testing::PictureScene;
using scene_testing::SceneAt;

namespace {

const uint32_t kMagenta = 0xFFFF00FFu;

// Makes slot `slot` resident: a p2Width x p2Height A8R8G8B8 texture holding
// a width x height picture whose texels come from `texel`; the rest of the
// texture is `pad`. Magenta padding is never expected in a frame: it shows
// a quad reaching past its picture. Quads whose filtered edges may touch the
// padding get padding of their own colour.
void MakeSlot(int slot, uint32_t width, uint32_t height, uint32_t p2Width, uint32_t p2Height,
              const std::function<uint32_t(uint32_t, uint32_t)>& texel, uint32_t pad = kMagenta) {
    scene_testing::MakeSlot(slot, width, height, p2Width, p2Height, texel, pad);
}

std::function<uint32_t(uint32_t, uint32_t)> Solid(int r, int g, int b, int a = 255) {
    return [=](uint32_t, uint32_t) { return Argb(a, r, g, b); };
}

class SceneFrames : public scene_testing::SceneFrameTest {
protected:
    std::vector<uint8_t> Frame(const std::function<void()>& draw) { return LetterboxFrame(draw); }
    static void ExpectNear(const Rgb& got, const Rgb& want, int tolerance, const char* what) {
        EXPECT_TRUE(gl_fixture::Near(got, want, tolerance))
            << what << ": got " << ::testing::PrintToString(got) << ", want "
            << ::testing::PrintToString(want) << " +-" << tolerance;
    }
};

const Rgb kBlack{0, 0, 0};

}  // namespace

TEST_F(SceneFrames, SmokeWarpDarkCentreBrightCornersAndLogo) {
    MakeSlot(2, 256, 256, 256, 256, Solid(200, 120, 40));
    MakeSlot(1, 415, 109, 512, 128, Solid(20, 220, 90));
    kSmokeWarp.init();

    // Before 17 s the logo is transparent: only the grid shows.
    const auto grid = Frame([] { kSmokeWarp.draw(SceneAt(kSmokeWarp, 16.0f)); });
    ExpectNear(Pixel(grid, 320, 240), kBlack, 2, "centre");
    // The corner vertices carry the full texture colour; the pixels next to
    // them at least 244/255 of it.
    ExpectNear(Pixel(grid, 0, 60), Rgb{200, 120, 40}, 2, "top-left corner");
    ExpectNear(Pixel(grid, 639, 60), Rgb{200, 120, 40}, 8, "top-right corner");
    ExpectNear(Pixel(grid, 0, 419), Rgb{200, 120, 40}, 8, "bottom-left corner");
    ExpectNear(Pixel(grid, 639, 419), Rgb{200, 120, 40}, 8, "bottom-right corner");
    // On the horizontal axis 10 units (160 pixels) from the centre: grey
    // 90 of 255.
    ExpectNear(Pixel(grid, 480, 240), Rgb{71, 42, 14}, 3, "axis, 16 units out");
    // The bars stay untouched.
    EXPECT_EQ(Pixel(grid, 100, 59), kBlack);
    EXPECT_EQ(Pixel(grid, 100, 420), kBlack);

    // Full logo at 20 s over x 112..527, y 186..295; the grid around it.
    const auto full = Frame([] { kSmokeWarp.draw(SceneAt(kSmokeWarp, 20.0f)); });
    ExpectNear(Pixel(full, 320, 240), Rgb{20, 220, 90}, 1, "logo centre");
    ExpectNear(Pixel(full, 113, 187), Rgb{20, 220, 90}, 1, "logo top-left");
    ExpectNear(Pixel(full, 526, 294), Rgb{20, 220, 90}, 1, "logo bottom-right");
    EXPECT_EQ(Pixel(full, 110, 240), Pixel(grid, 110, 240));
    EXPECT_EQ(Pixel(full, 320, 297), Pixel(grid, 320, 297));

    // Half-transparent at 18.5 s (alpha 128): logo and grid mixed.
    const auto half = Frame([] { kSmokeWarp.draw(SceneAt(kSmokeWarp, 18.5f)); });
    const Rgb under = Pixel(grid, 150, 200);
    const Rgb mixed{(20 * 128 + under.r * 127) / 255, (220 * 128 + under.g * 127) / 255,
                    (90 * 128 + under.b * 127) / 255};
    ExpectNear(Pixel(half, 150, 200), mixed, 2, "half logo");
    kSmokeWarp.cleanup();
}

TEST_F(SceneFrames, PanoramaSeamsStopAndIcon) {
    const int colours[5][3] = {{90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {90, 90, 0}, {0, 90, 90}};
    // Linear filtering with wrapping v reaches the padding at the top row of
    // the strip and at the icon's edges: pad with the picture's colour there.
    for (int k = 0; k < 5; ++k) {
        const uint32_t c = Argb(255, colours[k][0], colours[k][1], colours[k][2]);
        MakeSlot(3 + k, 512, 360, 512, 512, Solid(colours[k][0], colours[k][1], colours[k][2]), c);
    }
    MakeSlot(8, 64, 64, 64, 64, Solid(10, 10, 10));
    MakeSlot(9, 200, 240, 256, 256, Solid(0, 0, 100), Argb(255, 0, 0, 100));
    kPanorama.init();
    auto plusGrid = [&](int k) {
        return Rgb{colours[k][0] + 10, colours[k][1] + 10, colours[k][2] + 10};
    };

    // At 33 s the strip's left edge is 5 * -1920 / 7 = -1371.43: the seam
    // between pictures 2 and 3 falls at x = 164.57.
    const auto moving = Frame([] { kPanorama.draw(SceneAt(kPanorama, 33.0f, 0.02f)); });
    for (uint32_t y : {60u, 240u, 419u}) {
        EXPECT_EQ(Pixel(moving, 164, y), plusGrid(2)) << "row " << y;
        EXPECT_EQ(Pixel(moving, 165, y), plusGrid(3)) << "row " << y;
        EXPECT_EQ(Pixel(moving, 0, y), plusGrid(2)) << "row " << y;
        EXPECT_EQ(Pixel(moving, 639, y), plusGrid(3)) << "row " << y;
    }
    EXPECT_EQ(Pixel(moving, 300, 59), kBlack);
    EXPECT_EQ(Pixel(moving, 300, 420), kBlack);

    // Stopped at 37 s: picture 4 spans 128..640. The first frame after 35 s
    // puts icon 2805 % 17 = 0 (32 x 48) into cell 0 around (198, 240); the
    // other cells are still blank.
    const auto stopped = Frame([] { kPanorama.draw(SceneAt(kPanorama, 37.0f, 0.01f)); });
    EXPECT_EQ(Pixel(stopped, 127, 100), plusGrid(3));
    EXPECT_EQ(Pixel(stopped, 128, 100), plusGrid(4));
    EXPECT_EQ(Pixel(stopped, 639, 100), plusGrid(4));
    const Rgb withIcon{plusGrid(4).r, plusGrid(4).g, plusGrid(4).b + 100};
    EXPECT_EQ(Pixel(stopped, 198, 240), withIcon);
    EXPECT_EQ(Pixel(stopped, 183, 217), withIcon);
    EXPECT_EQ(Pixel(stopped, 213, 263), withIcon);
    EXPECT_EQ(Pixel(stopped, 181, 240), plusGrid(4));
    EXPECT_EQ(Pixel(stopped, 198, 265), plusGrid(4));
    EXPECT_EQ(Pixel(stopped, 320, 240), plusGrid(4));
    EXPECT_EQ(Pixel(stopped, 420, 240), plusGrid(4));
}

TEST_F(SceneFrames, FirstInterludeShowsThePictureTexelForTexel) {
    // Neighbouring texels differ by 37 and 53 levels, so any shift or blur
    // of the mapping shows.
    MakeSlot(24, 640, 360, 1024, 512, [](uint32_t x, uint32_t y) {
        return Argb(255, static_cast<int>((x * 37) & 255), static_cast<int>((y * 53) & 255), 77);
    });
    PictureScene(0).init();
    const auto frame = Frame([] { PictureScene(0).draw(SceneAt(PictureScene(0), 96.0f)); });
    // Row 0 is left out: along the quad's top edge the software rasterizer
    // may choose the (linear) minification filter, which with wrapping
    // reaches into the texture's bottom padding.
    for (uint32_t y : {1u, 2u, 179u, 180u, 358u, 359u}) {
        for (uint32_t x : {0u, 1u, 2u, 319u, 320u, 321u, 638u, 639u}) {
            const Rgb want{static_cast<int>((x * 37) & 255), static_cast<int>((y * 53) & 255), 77};
            EXPECT_TRUE(gl_fixture::Near(Pixel(frame, x, 60 + y), want, 1))
                << "texel " << x << "," << y << ": "
                << ::testing::PrintToString(Pixel(frame, x, 60 + y));
        }
    }
    EXPECT_EQ(Pixel(frame, 320, 59), kBlack);
    EXPECT_EQ(Pixel(frame, 320, 420), kBlack);
}

TEST_F(SceneFrames, SecondInterludeScrollsThroughTheTallPicture) {
    // 800 rows in bands of 40, alternately dark and light.
    auto band = [](uint32_t row) { return (row / 40) % 2 ? Rgb{250, 250, 250} : Rgb{30, 60, 90}; };
    MakeSlot(27, 640, 800, 1024, 1024, [&](uint32_t, uint32_t y) {
        const Rgb c = band(y);
        return Argb(255, c.r, c.g, c.b);
    });
    PictureScene(1).init();
    // 44 rows a second from 215 s: screen row 60 + j shows picture row s + j.
    for (float t : {216.5f, 220.0f, 224.0f}) {
        const auto frame = Frame([t] { PictureScene(1).draw(SceneAt(PictureScene(1), t)); });
        const uint32_t s = static_cast<uint32_t>(FloatToInt((t - 215.0f) * 440.0f / 10.0f));
        int checked = 0;
        for (uint32_t j = 0; j < 360; j += 3) {
            const uint32_t row = s + j;
            if (row % 40 < 8 || row % 40 > 32) continue;  // away from band edges
            EXPECT_EQ(Pixel(frame, 50 + j, 60 + j), band(row))
                << "t " << t << " screen row " << 60 + j;
            ++checked;
        }
        EXPECT_GT(checked, 60);
    }
}

TEST_F(SceneFrames, ThirdInterludeFadesToHalfBrightness) {
    MakeSlot(30, 640, 360, 1024, 512, Solid(200, 100, 50));
    PictureScene(2).init();
    const auto full = Frame([] { PictureScene(2).draw(SceneAt(PictureScene(2), 280.0f)); });
    EXPECT_EQ(Pixel(full, 320, 240), (Rgb{200, 100, 50}));
    // 285 s: fade byte 128.
    const auto half = Frame([] { PictureScene(2).draw(SceneAt(PictureScene(2), 285.0f)); });
    ExpectNear(Pixel(half, 320, 240), Rgb{100, 50, 25}, 1, "half faded");
    ExpectNear(Pixel(half, 5, 65), Rgb{100, 50, 25}, 1, "half faded corner");
}
