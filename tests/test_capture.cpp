// The capture session over the generated data pack: real loading, real
// scenes, headless OpenGL, virtual counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/capture/capture_session.h"
#include "app/frame_clock.h"
#include "device/gl_device.h"
#include "platform/platform.h"
#include "textures/picture_decode.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb At(const std::vector<uint8_t>& f, uint32_t x, uint32_t y) {
    const size_t i = (static_cast<size_t>(y) * 640 + x) * 3;
    return {f[i], f[i + 1], f[i + 2]};
}

Rgb Channels(uint32_t argb) {
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
}

// A channel through a 5- or 6-bit texture and back to 8 bits.
int Through(int v, int levels) {
    const long stored = std::lrint(static_cast<float>(v) * levels / 255.0f);
    return static_cast<int>(std::lrint(static_cast<float>(stored) * 255.0f / levels));
}

Rgb ThroughR5G6B5(Rgb c) { return {Through(c.r, 31), Through(c.g, 63), Through(c.b, 31)}; }

Rgb Scaled(Rgb c, int byte) {
    auto s = [byte](int v) { return static_cast<int>(std::lrint(v * byte / 255.0)); };
    return {s(c.r), s(c.g), s(c.b)};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r << ","
           << want.g << "," << want.b << ")";
}

Picture Load(const char* name) {
    Picture p;
    std::string message;
    EXPECT_TRUE(LoadPictureFile(name, &p, &message)) << message;
    return p;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { SetDataRoot(VELLORAN_TEST_DATA_DIR); }
    void TearDown() override { SetDataRoot(""); }

    // The first demo frame whose time reaches t (or the loading frame the
    // predicate picks), read back.
    std::vector<uint8_t> FrameAt(float t, uint32_t fps = 60) {
        std::vector<uint8_t> rgb;
        RunCapture(CaptureSettings{.fps = fps, .dataRoot = VELLORAN_TEST_DATA_DIR},
                   [&](const PresentedFrame& f) {
                       if (f.loading || f.demoTime < t) return SinkAnswer::Continue;
                       EXPECT_TRUE(f.read(&rgb));
                       return SinkAnswer::Stop;
                   });
        return rgb;
    }

    // Checks both bars against their pictures at full brightness.
    void ExpectBars(const std::vector<uint8_t>& frame) {
        const Picture top = Load("pr0n\\top_bar.jpg");
        const Picture bottom = Load("pr0n\\bottom_bar.jpg");
        for (uint32_t y : {0u, 17u, 59u})
            for (uint32_t x : {0u, 101u, 320u, 639u})
                EXPECT_TRUE(
                    Near(At(frame, x, y), ThroughR5G6B5(Channels(top.pixels[y * 640 + x])), 1))
                    << "top bar " << x << "," << y;
        for (uint32_t y : {420u, 450u, 479u})
            for (uint32_t x : {0u, 333u, 639u})
                EXPECT_TRUE(Near(At(frame, x, y),
                                 ThroughR5G6B5(Channels(bottom.pixels[(y - 420) * 640 + x])), 1))
                    << "bottom bar " << x << "," << y;
    }
};

}  // namespace

TEST_F(CaptureTest, LogoIntroFrameShowsTheBarsAndTheHalfFadedLogo) {
    // At 3 s the logo's fade byte is 128: each channel times 128/255.
    const std::vector<uint8_t> frame = FrameAt(3.0f);
    ASSERT_EQ(frame.size(), 640u * 480u * 3u);
    ExpectBars(frame);
    const Picture logo = Load("pr0n\\kestrinelogo_intro.jpg");
    // The demo time of the captured frame is a little past 3 s; the fade
    // byte is still 128 there (3.0 to 3.0039 s).
    for (uint32_t y : {61u, 150u, 240u, 300u, 419u})
        for (uint32_t x : {0u, 130u, 320u, 500u, 639u})
            EXPECT_TRUE(
                Near(At(frame, x, y), Scaled(Channels(logo.pixels[(y - 60) * 640 + x]), 128), 1))
                << x << "," << y;
}

TEST_F(CaptureTest, LogoIntroAtEightSecondsHasFullLogoAndAddedCaptions) {
    const std::vector<uint8_t> frame = FrameAt(8.0f);
    ASSERT_EQ(frame.size(), 640u * 480u * 3u);
    ExpectBars(frame);
    const Picture logo = Load("pr0n\\kestrinelogo_intro.jpg");
    // Above the captions the logo is shown as it is.
    for (uint32_t y : {61u, 200u, 360u})
        for (uint32_t x : {5u, 320u, 634u})
            EXPECT_TRUE(Near(At(frame, x, y), Channels(logo.pixels[(y - 60) * 640 + x]), 1))
                << x << "," << y;
    // Over the caption strips (y 370-398) light is only ever added.
    int brighter = 0;
    for (uint32_t y = 372; y < 396; y += 3)
        for (uint32_t x = 300; x < 600; x += 7) {
            const Rgb got = At(frame, x, y), base = Channels(logo.pixels[(y - 60) * 640 + x]);
            EXPECT_GE(got.r + 1, base.r);
            EXPECT_GE(got.g + 1, base.g);
            EXPECT_GE(got.b + 1, base.b);
            brighter += got.r + got.g + got.b > base.r + base.g + base.b + 30;
        }
    EXPECT_GT(brighter, 20);
}

TEST_F(CaptureTest, LoadingScreenAtFullBrightnessBetweenTheBars) {
    std::vector<uint8_t> frame;
    RunCapture(CaptureSettings{.fps = 60, .dataRoot = VELLORAN_TEST_DATA_DIR},
               [&](const PresentedFrame& f) {
                   // The last fade-in frame: the first whose fade parameter reaches 2.
                   if (!f.loading || f.demoTime < 2.0f) return SinkAnswer::Continue;
                   EXPECT_TRUE(f.read(&frame));
                   return SinkAnswer::Stop;
               });
    ASSERT_EQ(frame.size(), 640u * 480u * 3u);
    ExpectBars(frame);
    const Picture loading = Load("pr0n\\loading_screen.jpg");
    for (uint32_t y : {60u, 100u, 240u, 419u})
        for (uint32_t x : {0u, 77u, 320u, 639u})
            EXPECT_TRUE(Near(At(frame, x, y), Channels(loading.pixels[(y - 60) * 640 + x]), 1))
                << x << "," << y;
}

TEST_F(CaptureTest, SameFrameTwiceIsByteIdentical) {
    // Two whole runs in one process, each from loading on, at 15 frames a
    // second to keep them short.
    const std::vector<uint8_t> a = FrameAt(20.0f, 15);
    const std::vector<uint8_t> b = FrameAt(20.0f, 15);
    ASSERT_EQ(a.size(), 640u * 480u * 3u);
    EXPECT_TRUE(a == b);
}

TEST_F(CaptureTest, DemoTimeOfEachFrameIsTheSumOfTheClocksFrameTimes) {
    for (uint32_t fps : {60u, 25u, 144u}) {
        std::vector<float> times;
        RunCapture(CaptureSettings{.fps = fps, .dataRoot = VELLORAN_TEST_DATA_DIR},
                   [&](const PresentedFrame& f) {
                       if (f.loading) return SinkAnswer::Continue;
                       times.push_back(f.demoTime);
                       return times.size() < 3 * fps ? SinkAnswer::Continue : SinkAnswer::Stop;
                   });
        ASSERT_EQ(times.size(), 3 * fps);
        // Each frame is 65536 counts of a fps * 65536 Hz counter, measured
        // in 16.16 with the remainder carried.
        const uint64_t f = CaptureCounterFrequency(fps);
        uint64_t carry = 0;
        float t = 0.0f;
        for (size_t n = 0; n < times.size(); ++n) {
            const ClockStep s = FrameClockStep(carry + 65536, f);
            carry = carry + 65536 - s.accounted;
            t = t + s.seconds;
            ASSERT_EQ(times[n], t) << "fps " << fps << " frame " << n;
        }
        // And that stays within a frame of n / fps.
        EXPECT_NEAR(times.back(), 3.0, 1.0 / fps);
    }
}

namespace {

// How FramesAt runs the capture session.
struct FrameRun {
    bool show = false;          // every picture also shown in the hidden window
    bool batching = true;       // draws gathered into batches
    bool softwareLayer = true;  // sprites drawn only where their texture is not black
    uint32_t scale = 1;         // render scale
    std::vector<uint64_t>* fragments = nullptr;  // each frame's filled fragments go here
};

// The first frame whose demo time reaches each of `times` (ascending), from
// one run at `fps`. With `seek`, only frames within two frame periods after
// each of the times are drawn; the others run undrawn.
std::vector<std::vector<uint8_t>> FramesAt(const std::vector<float>& times, uint32_t fps, bool seek,
                                           const FrameRun& run = FrameRun{}) {
    std::vector<std::vector<uint8_t>> frames(times.size());
    CaptureSettings settings{.fps = fps, .dataRoot = VELLORAN_TEST_DATA_DIR};
    settings.device.scale = run.scale;
    settings.device.showInWindow = run.show;
    settings.device.batching = run.batching;
    settings.device.softwareLayer = run.softwareLayer;
    std::vector<uint64_t>* fragments = run.fragments;
    settings.device.countFragments = fragments != nullptr;
    if (fragments) fragments->assign(times.size(), 0);
    const float window = 2.0f / static_cast<float>(fps);
    if (seek) {
        settings.drawLoading = false;
        settings.drawFrame = [&](float t) {
            for (float w : times)
                if (t >= w && t < w + window) return true;
            return false;
        };
    }
    size_t next = 0;
    RunCapture(settings, [&](const PresentedFrame& f) {
        if (f.loading || f.demoTime < times[next]) return SinkAnswer::Continue;
        EXPECT_TRUE(f.drawn) << "t = " << f.demoTime;
        EXPECT_TRUE(f.read(&frames[next]));
        if (fragments) (*fragments)[next] = f.fragments;
        return ++next < times.size() ? SinkAnswer::Continue : SinkAnswer::Stop;
    });
    EXPECT_EQ(next, times.size());
    return frames;
}

size_t DifferingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

// Seeking: frames drawn after long runs of undrawn ones are byte for byte
// those of a run that draws everything, in the scenes whose state carries
// from frame to frame: the panorama icons, the tunnel and its stars, the
// comet trails (the trails hold the last 16 frames).
TEST_F(CaptureTest, FramesAfterUndrawnOnesMatchAFullRun) {
    const std::vector<float> times = {36.0f, 150.0f, 165.0f};
    const auto full = FramesAt(times, 5, false);
    const auto sought = FramesAt(times, 5, true);
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_EQ(full[i].size(), 640u * 480u * 3u) << "t = " << times[i];
        EXPECT_EQ(DifferingBytes(full[i], sought[i]), 0u) << "t = " << times[i];
    }
    EXPECT_GT(DifferingBytes(full[0], full[1]), 100000u);
    EXPECT_GT(DifferingBytes(full[1], full[2]), 100000u);
}

// Batching: the comet windows, which draw a thousand sprites a frame
// through it, give the same frames with the draws gathered and one by one.
TEST_F(CaptureTest, CometWindowsAreTheSameWithAndWithoutBatching) {
    const std::vector<float> times = {160.0f, 160.05f, 250.0f, 250.05f};
    const auto batched = FramesAt(times, 60, true);
    const auto single =
        FramesAt(times, 60, true, FrameRun{.batching = false, .softwareLayer = false});
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_EQ(batched[i].size(), 640u * 480u * 3u) << "t = " << times[i];
        EXPECT_EQ(DifferingBytes(batched[i], single[i]), 0u) << "t = " << times[i];
    }
    EXPECT_GT(DifferingBytes(batched[0], batched[2]), 10000u);
}

// Trimmed sprites: the comet windows, through both scenes and at sprite
// sizes from a few pixels to hundreds, give byte for byte the frames of the
// whole squares, at scales 1 and 2, and fill fewer fragments: the trails a
// tenth fewer at least.
TEST_F(CaptureTest, TrimmedCometSpritesGiveTheSameFramesWithFewerFragments) {
    const std::vector<float> times = {156.5f, 160.0f, 163.3f, 166.7f, 169.9f,
                                      242.0f, 250.0f, 258.4f, 264.0f, 268.5f};
    std::vector<uint64_t> trimmedFill, wholeFill;
    const auto trimmed = FramesAt(times, 60, true, FrameRun{.fragments = &trimmedFill});
    const auto whole =
        FramesAt(times, 60, true, FrameRun{.softwareLayer = false, .fragments = &wholeFill});
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_EQ(trimmed[i].size(), 640u * 480u * 3u) << "t = " << times[i];
        EXPECT_EQ(DifferingBytes(trimmed[i], whole[i]), 0u) << "t = " << times[i];
        EXPECT_LT(trimmedFill[i], wholeFill[i]) << "t = " << times[i];
        if (times[i] < 170.0f) {
            EXPECT_LT(trimmedFill[i], wholeFill[i] * 9 / 10) << "t = " << times[i];
        }
    }
    EXPECT_GT(DifferingBytes(whole[1], whole[6]), 10000u);
    const std::vector<float> doubled = {160.0f, 250.0f};
    const auto trimmed2 = FramesAt(doubled, 60, true, FrameRun{.scale = 2});
    const auto whole2 = FramesAt(doubled, 60, true, FrameRun{.softwareLayer = false, .scale = 2});
    for (size_t i = 0; i < doubled.size(); ++i) {
        ASSERT_EQ(trimmed2[i].size(), 1280u * 960u * 3u) << "t = " << doubled[i];
        EXPECT_EQ(DifferingBytes(trimmed2[i], whole2[i]), 0u) << "2x, t = " << doubled[i];
    }
}

// The capture tool leaves the window alone; the pictures it reads back are
// those of a run that shows every one of them, as the demo does.
TEST_F(CaptureTest, PicturesAreTheSameShownInTheWindowOrNot) {
    const std::vector<float> times = {8.0f, 105.0f, 160.0f};
    const auto hidden = FramesAt(times, 60, true);
    const auto shown = FramesAt(times, 60, true, FrameRun{.show = true});
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_EQ(hidden[i].size(), 640u * 480u * 3u) << "t = " << times[i];
        EXPECT_EQ(DifferingBytes(hidden[i], shown[i]), 0u) << "t = " << times[i];
    }
}
