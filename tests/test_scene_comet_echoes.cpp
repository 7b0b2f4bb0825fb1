// Comet echoes through the recorder: the numbers the initialiser takes
// (after the comet trails' in the loading order), the eight echoes of every
// comet pushed out along the rays through the sprite's corners, their
// dimming, the closing fade; and one headless frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "comet_expectations.h"
#include "gl_fixture.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

using namespace scene_testing;
using namespace comet_testing;

namespace {

constexpr int kCometCount = 96;
constexpr int kEchoes = 8;

std::vector<Path> ExpectedEchoPaths() { return ExpectedPaths(kCometCount, 0.5f, 1); }

struct Point {
    float x, y;
};

// Vertex n of echo k: the corner's ray from the centre, pushed 31.25 * k
// pixels further out. Offsets point down the screen with world z.
Point ExpectedVertex(const CometSprite& o, int n, int k) {
    // Vertices run in strip order: n % 2 picks left or right and n / 2 top or bottom, so 0 is
    // top-left, 1 top-right, 2 bottom-left and 3 bottom-right. cx and cy are measured from the
    // screen centre (320, 240), not from the sprite's own centre.
    const float cx = (n % 2) ? o.ox + o.half : o.ox - o.half;
    const float cy = (n / 2) ? o.oy + o.half : o.oy - o.half;
    const float d = static_cast<float>(std::sqrt(static_cast<double>(cx * cx + cy * cy)));
    // A corner at (30, 40) has d = 50; echo 2 reaches 50 + 62.5 = 112.5 and lands at (320 + 67.5,
    // 240 + 90) = (387.5, 330). The echo test compares these floats for equality, so regrouping
    // the arithmetic here can change the last bit and fail it.
    const float reach = d + static_cast<float>(k) * 250.0f / 8.0f;
    return Point{320.0f + reach * (cx / d), 240.0f + reach * (cy / d)};
}

class CometEchoes : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        paths_ = ExpectedEchoPaths();
        sprite_ = Slot(29, 64, 64, 64, 64);
        kCometEchoes.init();
    }
    // Cleans the scene up before the base fixture goes. Only the echoes are handled here; a test
    // that starts another scene has to clean that one up itself.
    void TearDown() override {
        kCometEchoes.cleanup();
        SceneTest::TearDown();
    }
    std::vector<Path> paths_;
    Texture* sprite_ = nullptr;
};

}  // namespace

// SetUp has already run the initialiser, so the next number shows where it stopped. Replaying from
// the reset sequence must give the same value after 96 * 52 = 4992 numbers, which holds only if
// init() began at the sequence's default state.
TEST_F(CometEchoes, InitialiserTakesFiftyTwoNumbersPerComet) {
    const int next = RandomNext();
    kRandomRecord.reset();
    for (int k = 0; k < 96 * 52; ++k) RandomNext();
    EXPECT_EQ(next, RandomNext());
}

TEST_F(CometEchoes, EchoesFollowTheCornerRaysAndDimByThreeTenths) {
    for (float t : {241.0f, 250.37f, 268.9f}) {
        Device().ClearLog();
        kCometEchoes.draw(SceneAt(kCometEchoes, t));
        // At 268.9 s the closing fade adds a quad of its own with another vertex format. Filtering
        // by format keeps it out, so the count and the indices below hold at all three times.
        std::vector<const RecordedCall*> echoes;
        for (const RecordedCall* d : Device().Draws())
            if (d->state.fvf == kFvfScreen) echoes.push_back(d);
        ASSERT_EQ(echoes.size(), static_cast<size_t>(kCometCount * kEchoes));
        for (int c = 0; c < kCometCount; ++c) {
            const CometSprite o = SpriteAt(paths_[c], t);
            for (int k = 0; k < kEchoes; ++k) {
                // A comet's eight echoes are drawn in a row before the next comet's: comet 2, echo
                // 3 is draw 2 * 8 + 3 = 19.
                const RecordedCall& d = *echoes[static_cast<size_t>(c * kEchoes + k)];
                ASSERT_EQ(d.args[0], kPtTriangleStrip);
                ASSERT_EQ(d.args[1], 2u);
                // Four position floats, a packed colour and two texture coordinates: 16 + 4 + 8 =
                // 28 bytes, with the colour at offset 16.
                ASSERT_EQ(d.stride, 28u);
                // The step count is k + 1, so even echo 0 is expected dimmed once rather than in
                // the comet's full colour.
                const uint32_t colour = Dimmed(paths_[c].colour, 0.7f, k + 1);
                const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
                for (int n = 0; n < 4; ++n) {
                    const Fields f = ScreenFields(d, static_cast<uint32_t>(n));
                    const Point p = ExpectedVertex(o, n, k);
                    ASSERT_EQ(f.x, p.x)
                        << "t " << t << " comet " << c << " echo " << k << " vertex " << n;
                    ASSERT_EQ(f.y, p.y)
                        << "t " << t << " comet " << c << " echo " << k << " vertex " << n;
                    ASSERT_EQ(f.colour, colour) << "comet " << c << " echo " << k;
                    ASSERT_EQ(f.z, 1.0f);
                    ASSERT_EQ(f.rhw, 1.0f);
                    ASSERT_EQ(f.u, us[n]);
                    ASSERT_EQ(f.v, vs[n]);
                }
            }
        }
    }
}

TEST_F(CometEchoes, FirstEchoIsTheSpriteSquareItself) {
    // Echo 0 is not pushed: its corners are the sprite square, up to the
    // rounding of going out along the ray and back.
    Device().ClearLog();
    kCometEchoes.draw(SceneAt(kCometEchoes, 245.0f));
    const auto draws = Device().Draws();
    for (int c = 0; c < kCometCount; ++c) {
        const CometSprite o = SpriteAt(paths_[c], 245.0f);
        const RecordedCall& d = *draws[static_cast<size_t>(c * kEchoes)];
        const Fields tl = ScreenFields(d, 0), br = ScreenFields(d, 3);
        // The allowance grows with the distances involved, as float rounding does: offsets of 100
        // and 50 with a half size of 9 allow 0.001 * 160 = 0.16 pixels.
        const float tol = 1e-3f * (1.0f + std::fabs(o.ox) + std::fabs(o.oy) + o.half);
        EXPECT_NEAR(tl.x, 320.0f + o.ox - o.half, tol) << c;
        EXPECT_NEAR(tl.y, 240.0f + o.oy - o.half, tol) << c;
        EXPECT_NEAR(br.x, 320.0f + o.ox + o.half, tol) << c;
        EXPECT_NEAR(br.y, 240.0f + o.oy + o.half, tol) << c;
    }
}

TEST_F(CometEchoes, AdditiveStatesThenWrapping) {
    Device().ClearLog();
    kCometEchoes.draw(SceneAt(kCometEchoes, 250.0f));
    const auto draws = Device().Draws();
    ASSERT_EQ(draws.size(), static_cast<size_t>(kCometCount * kEchoes));
    // The recorded call keeps the state as it was at the first draw, while Device().State() at the
    // end is what the scene leaves behind. Clamping must hold during the draws and wrapping must
    // be back after them.
    const DeviceState& s = draws.front()->state;
    EXPECT_EQ(draws.front()->state.textures[0], sprite_);
    EXPECT_EQ(s.Stage(0, kTssAddressU), kTaddressClamp);
    EXPECT_EQ(s.Stage(0, kTssAddressV), kTaddressClamp);
    EXPECT_EQ(s.Render(kRsZEnable), 0u);
    EXPECT_EQ(s.Render(kRsZWriteEnable), 0u);
    EXPECT_EQ(s.Render(kRsCullMode), kCullNone);
    EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(s.Render(kRsSrcBlend), kBlendOne);
    EXPECT_EQ(s.Render(kRsDestBlend), kBlendOne);
    EXPECT_EQ(s.Render(kRsLighting), 0u);
    EXPECT_EQ(Device().State().Stage(0, kTssAddressU), kTaddressWrap);
    EXPECT_EQ(Device().State().Stage(0, kTssAddressV), kTaddressWrap);
}

TEST_F(CometEchoes, FadeToBlackOverTheLastTwoSeconds) {
    struct Case {
        float t;
        int alpha;  // -1: no fade quad
    };
    // Alpha climbs from 0 at 267 s to 255 at 269 s, rounded to nearest: 268 s gives 127.5, so 128,
    // and 268.5 s gives 191.25, so 191. At exactly 267 s no quad is drawn at all.
    const Case cases[] = {
        {241.0f, -1}, {267.0f, -1}, {268.0f, 128}, {268.5f, 191}, {268.999f, 255}};
    for (const Case& c : cases) {
        Device().ClearLog();
        kCometEchoes.draw(SceneAt(kCometEchoes, c.t));
        const auto draws = Device().Draws();
        ASSERT_GE(draws.size(), static_cast<size_t>(kCometCount * kEchoes));
        if (c.alpha < 0) {
            EXPECT_EQ(draws.size(), static_cast<size_t>(kCometCount * kEchoes)) << c.t;
            continue;
        }
        ASSERT_EQ(draws.size(), static_cast<size_t>(kCometCount * kEchoes + 1)) << c.t;
        const RecordedCall& fade = *draws.back();
        EXPECT_EQ(fade.state.fvf, kFvfScreenColour);
        EXPECT_EQ(fade.stride, 20u);
        EXPECT_EQ(fade.state.textures[0], nullptr);
        const DeviceState& s = fade.state;
        EXPECT_EQ(s.Render(kRsAlphaBlendEnable), 1u);
        EXPECT_EQ(s.Render(kRsSrcBlend), kBlendSrcAlpha);
        EXPECT_EQ(s.Render(kRsDestBlend), kBlendInvSrcAlpha);
        const float xs[4] = {0, 640, 0, 640}, ys[4] = {60, 60, 420, 420};
        for (uint32_t n = 0; n < 4; ++n) {
            EXPECT_EQ(VertexFloat(fade, n, 0), xs[n]);
            EXPECT_EQ(VertexFloat(fade, n, 4), ys[n]);
            // Only the alpha byte is set, which makes the quad black: alpha 128 is 0x80000000.
            EXPECT_EQ(VertexColour(fade, n, 16), static_cast<uint32_t>(c.alpha) << 24) << c.t;
        }
    }
}

TEST_F(CometEchoes, DrawsAfterTheTrailsInLoadingOrder) {
    // Loading runs the trails' initialiser first: the echoes then start at
    // number 64 * 51 of the sequence.
    kCometEchoes.cleanup();
    // Replays the sequence by hand from its start, passing over the trails' 3264 numbers to reach
    // the first one the echoes should take.
    kRandomRecord.reset();
    for (int k = 0; k < 64 * 51; ++k) RandomNext();
    std::vector<Path> paths(kCometCount);
    for (Path& p : paths) {
        for (float& f : p.f) {
            // A number of 0 gives 0.2 and 32767 gives 0.7. The sign takes a second number whether
            // or not it flips the value, so each field uses two.
            f = static_cast<float>(RandomNext()) * 0.5f / 32767.0f + 0.2f;
            if (RandomNext() % 2) f = -f;
        }
        // One number is taken and dropped before the colour. Leaving it out would shift the colour
        // and every later comet.
        RandomNext();
        // The three declarators are evaluated in order, so red, green and blue take successive
        // numbers. Folding the calls into one expression would lose that guarantee.
        const uint32_t r = static_cast<uint32_t>(RandomNext()) & 255,
                       g = static_cast<uint32_t>(RandomNext()) & 255,
                       b = static_cast<uint32_t>(RandomNext()) & 255;
        p.colour = 0xFF000000u | r << 16 | g << 8 | b;
    }
    // Rewinds again so that the real initialisers start where the replay did; the trails must come
    // first.
    kRandomRecord.reset();
    kComets.init();
    kCometEchoes.init();
    Device().ClearLog();
    kCometEchoes.draw(SceneAt(kCometEchoes, 255.0f));
    const auto draws = Device().Draws();
    // The first, a middle and the last comet are enough: a start that is off by a single number
    // would disturb them all. Echo 3 is used because it is both pushed out and dimmed.
    for (int c : {0, 47, 95}) {
        const RecordedCall& d = *draws[static_cast<size_t>(c * kEchoes + 3)];
        const Point p = ExpectedVertex(SpriteAt(paths[c], 255.0f), 0, 3);
        EXPECT_EQ(VertexFloat(d, 0, 0), p.x) << c;
        EXPECT_EQ(VertexColour(d, 0, 16), Dimmed(paths[c].colour, 0.7f, 4)) << c;
    }
    kComets.cleanup();
}

// Draws real pixels instead of recording calls, and has no SetUp of its own, so the test fills the
// sprite's slot and runs init() and cleanup() itself.
class CometEchoesFrame : public SceneFrameTest {};

TEST_F(CometEchoesFrame, StreaksAndTheFinalFade) {
    const std::vector<Path> paths = ExpectedEchoPaths();
    // With a solid white sprite each quad adds exactly its vertex colour, so the expected sum at a
    // pixel needs no texture lookup.
    SolidSlot(kSlotCometSprite, 64, 64, 64, 64, 0xFFFFFFFFu);
    kCometEchoes.init();

    auto frameAt = [&](float t) {
        return LetterboxFrame([&] { kCometEchoes.draw(SceneAt(kCometEchoes, t)); });
    };
    const float t = 250.0f;
    const auto frame = frameAt(t);
    // Every echo of every comet as drawn, each adding its dimmed colour.
    std::vector<DrawnQuad> quads;
    for (int c = 0; c < kCometCount; ++c) {
        const CometSprite o = SpriteAt(paths[c], t);
        for (int k = 0; k < kEchoes; ++k) {
            DrawnQuad q{};
            for (int n = 0; n < 4; ++n) {
                const Point p = ExpectedVertex(o, n, k);
                q.x[n] = p.x;
                q.y[n] = p.y;
            }
            q.colour = Dimmed(paths[c].colour, 0.7f, k + 1);
            quads.push_back(q);
        }
    }
    // The number of lit samples is asserted as well, so a check that passed over nearly the whole
    // frame cannot succeed.
    const FrameCheck checked = CheckAdditiveFrame(frame, quads, 6);
    // The streaks cover the whole picture at this time; most samples lie
    // too near one of the many edges to be checked.
    EXPECT_GT(checked.lit, 300);

    // At 268.999 s the fade is opaque black over the whole letterbox.
    const auto faded = frameAt(268.999f);
    // Alpha is 255 by now, which leaves nothing of the streaks, so the comparison is exact. Steps
    // of 7 sample 52 rows of 92 pixels.
    for (uint32_t y = 60; y < 420; y += 7)
        for (uint32_t x = 0; x < 640; x += 7)
            ASSERT_EQ(gl_fixture::Pixel(faded, x, y), (gl_fixture::Rgb{0, 0, 0}));
    kCometEchoes.cleanup();
}
