// Comet trails through the recorder: the random numbers the initialiser
// takes, every comet's head and trail over a run of frames against paths
// computed here from the random sequence, the additive states, and one
// headless frame with the sprites where the paths put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "comet_expectations.h"
#include "gl_fixture.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/comet_engine.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

using namespace scene_testing;
using namespace comet_testing;

namespace {

constexpr int kCometCount = 64;
constexpr int kSlots = 16;

struct Square {
    float cx, cy, half;
};

// Trails put world z up the screen.
Square ExpectedSquare(const Path& p, float t) {
    const CometSprite o = SpriteAt(p, t);
    return Square{320.0f + o.ox, 240.0f - o.oy, o.half};
}

std::vector<Path> ExpectedTrailPaths() { return ExpectedPaths(kCometCount, 2.5f, 0); }

void ExpectQuad(const RecordedCall& d, const Square& s, uint32_t colour, const char* what) {
    ASSERT_EQ(d.kind, CallKind::DrawPrimitiveUP);
    ASSERT_EQ(d.args[0], kPtTriangleStrip);
    ASSERT_EQ(d.args[1], 2u);
    ASSERT_EQ(d.stride, 28u);
    const float xs[4] = {s.cx - s.half, s.cx + s.half, s.cx - s.half, s.cx + s.half};
    const float ys[4] = {s.cy - s.half, s.cy - s.half, s.cy + s.half, s.cy + s.half};
    const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    for (uint32_t n = 0; n < 4; ++n) {
        const Fields f = ScreenFields(d, n);
        ASSERT_EQ(f.x, xs[n]) << what << " vertex " << n;
        ASSERT_EQ(f.y, ys[n]) << what << " vertex " << n;
        ASSERT_EQ(f.colour, colour) << what << " vertex " << n;
        ASSERT_EQ(f.z, 1.0f);
        ASSERT_EQ(f.rhw, 1.0f);
        ASSERT_EQ(f.u, us[n]);
        ASSERT_EQ(f.v, vs[n]);
    }
}

class Comets : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        paths_ = ExpectedTrailPaths();
        sprite_ = Slot(29, 64, 64, 64, 64);
        kComets.init();
    }
    void TearDown() override {
        kComets.cleanup();
        SceneTest::TearDown();
    }
    std::vector<Path> paths_;
    Texture* sprite_ = nullptr;
};

}  // namespace

TEST_F(Comets, InitialiserTakesFiftyOneNumbersPerComet) {
    const int next = RandomNext();
    kRandomRecord.reset();
    for (int k = 0; k < 64 * 51; ++k) RandomNext();
    EXPECT_EQ(next, RandomNext());
}

TEST_F(Comets, HeadsAndTrailsFollowThePathsOverFrames) {
    // Irregular frame times: the trail keeps the last 16 drawn positions
    // whatever they were.
    std::vector<float> times;
    for (int n = 0; n < 21; ++n)
        times.push_back(156.0f + 0.021f * static_cast<float>(n) + (n % 3 ? 0.004f : 0.0f));
    for (size_t n = 0; n < times.size(); ++n) {
        Device().ClearLog();
        kComets.draw(SceneAt(kComets, times[n]));
        const auto draws = Device().Draws();
        ASSERT_EQ(draws.size(), static_cast<size_t>(kCometCount * kSlots));
        if (n != 0 && n != 7 && n != 20) continue;
        for (int c = 0; c < kCometCount; ++c) {
            // Draw 16c + 15 is the head; 16c + 15 - k is the copy k frames old.
            for (int k = 0; k < kSlots; ++k) {
                const RecordedCall& d = *draws[static_cast<size_t>(c * kSlots + kSlots - 1 - k)];
                if (static_cast<int>(n) - k < 0) {
                    ExpectQuad(d, Square{0, 0, 0}, 0u, "never written");
                } else {
                    const Square s = ExpectedSquare(paths_[c], times[n - k]);
                    ExpectQuad(d, s, Dimmed(paths_[c].colour, 0.9f, k), "trail");
                }
                if (HasFatalFailure()) {
                    ADD_FAILURE() << "frame " << n << " comet " << c << " age " << k;
                    return;
                }
            }
        }
    }
}

TEST_F(Comets, AdditiveStatesWithClampedSpriteThenWrapping) {
    Device().ClearLog();
    kComets.draw(SceneAt(kComets, 160.0f));
    const auto draws = Device().Draws();
    ASSERT_FALSE(draws.empty());
    const DeviceState& s = draws.front()->state;
    EXPECT_EQ(draws.front()->state.textures[0], sprite_);
    EXPECT_EQ(draws.front()->state.fvf, kFvfScreen);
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

TEST(CometEngine, DimmingRoundsToNearestWithTheFloatFactor) {
    struct Case {
        uint32_t in, out;
        float factor;
    };
    const Case cases[] = {
        {0xFFFF0504u, 0xFFE50404u, 0.9f},  // 255 -> 229 (229.49...), 5 -> 4, 4 stays
        {0xFF0A0100u, 0xFF090100u, 0.9f},
        {0xFFFF0503u, 0xFFB20302u, 0.7f},  // 255 -> 178, 5 -> 3, 3 -> 2
        {0x00000000u, 0x00000000u, 0.9f},  // an unwritten slot stays empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(DimCometColour(c.in, c.factor), c.out) << std::hex << c.in;
}

// Every path stays in its box: x within 400 either way, depth within 800,
// height within 200, whatever the frequencies and the time; and it moves
// continuously (no step larger than its frequencies allow).
TEST(CometEngine, PathsStayInTheirBoxAndMoveContinuously) {
    kRandomRecord.reset();
    for (float span : {2.5f, 0.5f}) {
        for (int c = 0; c < 32; ++c) {
            float f[kCometFrequencies];
            DrawCometFrequencies(f, span);
            float fastest = 0.0f;
            for (float x : f) fastest = std::max(fastest, std::fabs(x));
            for (float t = 150.0f; t < 280.0f; t += 0.37f) {
                const Vector3 p = CometPosition(f, t);
                ASSERT_LE(std::fabs(p.x), 400.0f) << t;
                ASSERT_LE(std::fabs(p.y), 800.0f) << t;
                ASSERT_LE(std::fabs(p.z), 200.0f) << t;
                const Vector3 q = CometPosition(f, t + 0.001f);
                // Each term's phase moves at most 2 * fastest per second.
                const float reach = 2.0f * fastest * 0.001f * 1.01f;
                EXPECT_LE(std::fabs(q.x - p.x), 400.0f * reach) << t;
                EXPECT_LE(std::fabs(q.y - p.y), 800.0f * reach) << t;
                EXPECT_LE(std::fabs(q.z - p.z), 200.0f * reach) << t;
            }
        }
    }
    kRandomRecord.reset();
}

// The camera looks along world y from 500 units away: a comet on its axis
// is at the screen centre, mirrored positions give mirrored offsets, and a
// nearer comet is drawn larger. The cloud turns about the vertical axis at
// one radian per second: the frame at t shows a point as the frame at 0
// shows that point turned by t.
TEST(CometEngine, ProjectionCentresMirrorsAndTurnsTheCloud) {
    const Matrix still = CometFrameMatrix(CometViewProjection(), 0.0f);
    for (float depth : {-300.0f, 0.0f, 600.0f}) {
        const CometSprite axis = ProjectComet(still, Vector3{0.0f, depth, 0.0f});
        EXPECT_EQ(axis.ox, 0.0f) << depth;
        EXPECT_EQ(axis.oy, 0.0f) << depth;
        EXPECT_GT(axis.half, 0.0f) << depth;
    }
    const CometSprite near = ProjectComet(still, Vector3{100.0f, -200.0f, 50.0f});
    const CometSprite far = ProjectComet(still, Vector3{100.0f, 700.0f, 50.0f});
    EXPECT_GT(near.half, far.half);
    EXPECT_GT(near.ox, far.ox);  // the same sideways offset looks wider near by
    EXPECT_GT(near.ox, 0.0f);
    EXPECT_GT(near.oy, 0.0f);  // world z up is an upward offset
    const CometSprite mirrored = ProjectComet(still, Vector3{-100.0f, -200.0f, -50.0f});
    EXPECT_EQ(mirrored.ox, -near.ox);
    EXPECT_EQ(mirrored.oy, -near.oy);
    EXPECT_EQ(mirrored.half, near.half);

    const Vector3 p{230.0f, -140.0f, 75.0f};
    for (float t : {0.5f, 1.5707964f, 3.0f, 160.0f}) {
        const CometSprite turned = ProjectComet(CometFrameMatrix(CometViewProjection(), t), p);
        // p turned by t about world z, in double and rounded once.
        const double c = std::cos(static_cast<double>(t)), s = std::sin(static_cast<double>(t));
        const Vector3 q{static_cast<float>(c * p.x - s * p.y),
                        static_cast<float>(s * p.x + c * p.y), p.z};
        const CometSprite expected = ProjectComet(still, q);
        const float tolerance = 1e-3f * (1.0f + std::fabs(expected.ox) + std::fabs(expected.oy));
        EXPECT_NEAR(turned.ox, expected.ox, tolerance) << t;
        EXPECT_NEAR(turned.oy, expected.oy, tolerance) << t;
        EXPECT_NEAR(turned.half, expected.half, 1e-3f * expected.half) << t;
    }
}

TEST(CometEngine, CometInTheEyePlaneCollapsesToTheCentre) {
    Matrix m{};  // every depth term 0
    m.m[0][0] = 1.0f;
    const CometSprite s = ProjectComet(m, Vector3{5.0f, 6.0f, 7.0f});
    EXPECT_EQ(s.ox, 0.0f);
    EXPECT_EQ(s.oy, 0.0f);
    EXPECT_EQ(s.half, 0.0f);
}

class CometsFrame : public SceneFrameTest {};

TEST_F(CometsFrame, SpritesLightUpWhereThePathsPutThem) {
    const std::vector<Path> paths = ExpectedTrailPaths();
    // A plain white sprite: each square shows its comet's colour.
    SolidSlot(kSlotCometSprite, 64, 64, 64, 64, 0xFFFFFFFFu);
    kComets.init();

    const float t = 157.0f;
    // The first frame: heads only, the rest of the ring is empty.
    const auto frame = LetterboxFrame([&] { kComets.draw(SceneAt(kComets, t)); });

    std::vector<DrawnQuad> quads;
    for (const Path& p : paths) {
        const Square q = ExpectedSquare(p, t);
        quads.push_back(DrawnQuad{{q.cx - q.half, q.cx + q.half, q.cx - q.half, q.cx + q.half},
                                  {q.cy - q.half, q.cy - q.half, q.cy + q.half, q.cy + q.half},
                                  p.colour});
    }
    const FrameCheck checked = CheckAdditiveFrame(frame, quads, 6);
    EXPECT_GT(checked.lit, 200);
    EXPECT_GT(checked.black, 200);
    kComets.cleanup();
}
