/*
 * Holds the random sequence, float rounding and Euler rotation to fixed numbers. Both random tests
 * draw from the shared kRandomRecord, so each resets it first and does not depend on what ran
 * before. The rotation tests send points through Apply to show the direction and order of the
 * turns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/math.h"

TEST(Random, FixedSequenceFromTheReferenceSeed) {
    kRandomRecord.reset();
    const int expected[] = {2805, 29826, 5515, 9226, 3002};
    for (int e : expected) EXPECT_EQ(RandomNext(), e);
    // The low 15 bits of the first tempered output 3510405877.
    EXPECT_EQ(3510405877u & 0x7FFFu, 2805u);
}

TEST(Random, SequenceContinuesAcrossRegenerationAndResets) {
    kRandomRecord.reset();
    std::vector<int> first;
    for (int i = 0; i < 1300; ++i) first.push_back(RandomNext());  // past two regenerations
    for (int v : first) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
    kRandomRecord.reset();
    for (int i = 0; i < 1300; ++i) ASSERT_EQ(RandomNext(), first[i]) << i;
}

TEST(FloatToInt, RoundsHalfToEven) {
    // 0.49999997f is the float just below one half: adding 0.5f in float arithmetic gives 1.0f, so
    // rounding by "add a half and cut" would return 1 instead of 0.
    const std::pair<float, int64_t> cases[] = {
        {2.5f, 2},   {3.5f, 4},        {127.5f, 128}, {-0.5f, 0},
        {-1.5f, -2}, {0.49999997f, 0}, {254.6f, 255},
    };
    for (auto [in, out] : cases) EXPECT_EQ(FloatToInt(in), out) << in;
}

TEST(EulerRotation, ZeroAnglesGiveIdentityAndKeepTheRest) {
    Matrix m;
    // The fill runs from 7 to 22, so no old cell can pass for the 0 or 1 of an identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = 7.0f + r * 4 + c;
    EulerRotation(&m, 0.0f, 0.0f, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(m.m[r][3], 7.0f + r * 4 + 3);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.m[3][c], 7.0f + 12 + c);
}

namespace {
// Multiplies a row vector by the upper 3x3 part; the translation in row 3 is left out.
Vector3 Apply(const Matrix& m, Vector3 p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}
}  // namespace

TEST(EulerRotation, RotatesAboutXThenYThenZForRowVectors) {
    Matrix m = IdentityMatrix();
    EulerRotation(&m, 0.0f, static_cast<float>(M_PI / 2), 0.0f);
    const Vector3 x = Apply(m, {1, 0, 0});
    EXPECT_NEAR(x.x, 0.0f, 1e-7f);
    EXPECT_NEAR(x.y, 0.0f, 1e-7f);
    EXPECT_NEAR(x.z, -1.0f, 1e-7f);

    // Composition order: a quarter turn about x then about z takes y to z
    // first, and z stays put under the z turn.
    EulerRotation(&m, static_cast<float>(M_PI / 2), 0.0f, static_cast<float>(M_PI / 2));
    // The y turn from before must not linger, since EulerRotation rewrites the 3x3 part rather
    // than adding to it.
    const Vector3 y = Apply(m, {0, 1, 0});
    EXPECT_NEAR(y.x, 0.0f, 1e-6f);
    EXPECT_NEAR(y.y, 0.0f, 1e-6f);
    EXPECT_NEAR(y.z, 1.0f, 1e-6f);
    const Vector3 x2 = Apply(m, {1, 0, 0});  // x: unchanged by Rx, then to +y by Rz
    EXPECT_NEAR(x2.y, 1.0f, 1e-6f);
}
