// The metaball polygonizer on the CPU: tables, closed surfaces, connected
// components, agreement with a full lattice scan, and the buffer limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "metaballs/mc_tables.h"
#include "metaball_scene_support.h"
#include "metaballs/metaballs.h"
#include "metaballs/polygonizer.h"

namespace {

using Triangle = std::array<uint32_t, 3>;

// Rotates a triangle so its smallest entry comes first, keeping its winding.
Triangle Canonical(Triangle t) {
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}

// The triangles of a mesh named by the lattice edges their vertices lie on,
// sorted: two meshes with equal lists have the same triangles, whatever
// order their vertices were numbered in.
std::vector<Triangle> EdgeTriangles(const SurfaceMesh& m) {
    std::vector<Triangle> out;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        out.push_back(Canonical({m.vertexEdges[m.indices[i]], m.vertexEdges[m.indices[i + 1]],
                                 m.vertexEdges[m.indices[i + 2]]}));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Counts the directed triangle sides of the mesh; a closed, consistently
// wound surface has every side exactly once and its reverse exactly once.
struct Closure {
    int sides = 0;
    int unmatched = 0;  // sides whose reverse is missing
    int repeated = 0;   // sides used by more than one triangle
};

Closure CheckClosed(const SurfaceMesh& m) {
    std::map<std::pair<uint32_t, uint32_t>, int> sides;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        for (int s = 0; s < 3; ++s) {
            ++sides[{m.indices[i + s], m.indices[i + (s + 1) % 3]}];
        }
    }
    Closure c;
    for (const auto& [side, count] : sides) {
        c.sides += count;
        if (count > 1) ++c.repeated;
        auto reverse = sides.find({side.second, side.first});
        if (reverse == sides.end() || reverse->second != 1) ++c.unmatched;
    }
    return c;
}

// Connected components of the triangles (through shared vertices).
int Components(const SurfaceMesh& m) {
    std::vector<uint32_t> parent(m.stats.vertexCount);
    std::iota(parent.begin(), parent.end(), 0u);
    auto find = [&](uint32_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        parent[find(m.indices[i + 1])] = find(m.indices[i]);
        parent[find(m.indices[i + 2])] = find(m.indices[i]);
    }
    std::vector<bool> used(m.stats.vertexCount, false);
    for (uint16_t i : m.indices) used[i] = true;
    int roots = 0;
    for (uint32_t v = 0; v < m.stats.vertexCount; ++v) {
        if (used[v] && find(v) == v) ++roots;
    }
    return roots;
}

std::vector<float> ClockSweep(float from, float to, float step) {
    std::vector<float> out;
    for (float t = from; t <= to; t += step) out.push_back(t);
    return out;
}

struct Instance {
    const char* name;
    MetaballParams params;
    float windowSeconds;  // how long the owning scene runs the engine
};

const Instance kInstances[] = {
    {"five balls, inverse distance", kMetaballsOneParams, 16.0f},
    {"four balls, quartic", kMetaballsTwoParams, 11.0f},
};

}  // namespace

TEST(MarchingCubesTables, EveryCaseAgreesWithItsCorners) {
    for (int c = 0; c < kCubeCases; ++c) {
        SCOPED_TRACE(c);
        uint16_t crossed = 0;
        for (int e = 0; e < kCubeEdges; ++e) {
            const bool a = (c >> kEdgeCorners[e][0]) & 1;
            const bool b = (c >> kEdgeCorners[e][1]) & 1;
            if (a != b) crossed |= static_cast<uint16_t>(1u << e);
        }
        EXPECT_EQ(kEdgeTable[c], crossed);

        const auto& row = kTriangleTable[c];
        int n = 0;
        while (n < 16 && row[n] != -1) ++n;
        EXPECT_EQ(n % 3, 0);
        EXPECT_LE(n, 15);
        for (int i = n; i < 16; ++i) EXPECT_EQ(row[i], -1);
        uint16_t used = 0;
        for (int i = 0; i < n; ++i) {
            ASSERT_GE(row[i], 0);
            ASSERT_LT(row[i], kCubeEdges);
            used |= static_cast<uint16_t>(1u << row[i]);
        }
        // Each triangle uses only crossed edges, and every crossed edge
        // carries a vertex of some triangle.
        EXPECT_EQ(used, crossed);
        for (int i = 0; i + 2 < n; i += 3) {
            EXPECT_NE(row[i], row[i + 1]);
            EXPECT_NE(row[i], row[i + 2]);
            EXPECT_NE(row[i + 1], row[i + 2]);
        }
        if (c == 0 || c == 255) {
            EXPECT_EQ(n, 0);
        }
    }
}

TEST(MetaballField, BitTrickInverseSquareRootIsCloseToTheTrueOne) {
    for (float r : {0.01f, 0.04f, 0.5f, 1.0f, 2.0f, 7.5f, 100.0f}) {
        const float exact = 1.0f / std::sqrt(r);
        EXPECT_NEAR(ApproxInvSqrt(r), exact, exact * 4e-3f) << r;
    }
    // r = 1 (bits 0x3F800000): the guess is 0x5F3504F3 - 0x1FC00000 =
    // 0x3F7504F3, then one Newton step.
    const uint32_t guessBits = 0x3F7504F3u;
    float y;
    std::memcpy(&y, &guessBits, 4);
    EXPECT_EQ(ApproxInvSqrt(1.0f), y * (1.5f - 0.5f * 1.0f * y * y));
    // A lone ball with the inverse-distance term is a sphere of radius 0.2
    // at threshold 5.
    const Ball ball{0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_NEAR(FieldValue(FieldTerm::InverseDistance, &ball, 1, 0.2f, 0.0f, 0.0f), 5.0f, 0.01f);
    EXPECT_NEAR(FieldValue(FieldTerm::InverseDistance, &ball, 1, 0.0f, 0.12f, 0.16f), 5.0f, 0.01f);
    // The quartic term reaches further along the diagonals: a rounded cube.
    const float axis = FieldValue(FieldTerm::Quartic, &ball, 1, 0.4f, 0.0f, 0.0f);
    const float diagonal = FieldValue(FieldTerm::Quartic, &ball, 1, 0.4f / std::sqrt(3.0f),
                                      0.4f / std::sqrt(3.0f), 0.4f / std::sqrt(3.0f));
    EXPECT_GT(diagonal, 1.5f * axis);
    EXPECT_NEAR(axis, 1.0f / (0.4f * 0.4f), 0.02f);
}

TEST(MetaballMotion, BallsStayOnTheUnitSphere) {
    for (float tb : ClockSweep(1.0f, 40.0f, 0.731f)) {
        Ball balls[kMaxBalls];
        PlaceBalls(tb, kMaxBalls, balls);
        for (const Ball& b : balls) {
            EXPECT_NEAR(b.x * b.x + b.y * b.y + b.z * b.z, 1.0f, 1e-5f);
        }
    }
    Ball balls[kMaxBalls];
    PlaceBalls(1.0f, kMaxBalls, balls);
    // Ball 0 at tb = 1: theta 1.7, phi 1.
    EXPECT_FLOAT_EQ(balls[0].x,
                    static_cast<float>(std::sin(1.7f)) * static_cast<float>(std::cos(1.0)));
    EXPECT_FLOAT_EQ(balls[0].z, static_cast<float>(std::cos(1.7f)));
}

TEST(MetaballSurface, IsClosedOverTheWholeWindowForBothInstances) {
    for (const Instance& inst : kInstances) {
        SCOPED_TRACE(inst.name);
        for (float tb :
             ClockSweep(kMotionClockStart, kMotionClockStart + inst.windowSeconds, 0.173f)) {
            SCOPED_TRACE(tb);
            const SurfaceMesh m = metaball_scene::BuildMetaballMesh(inst.params, tb);
            ASSERT_FALSE(m.stats.overflow);
            ASSERT_GT(m.indices.size(), 0u);
            const Closure c = CheckClosed(m);
            EXPECT_EQ(c.unmatched, 0);
            EXPECT_EQ(c.repeated, 0);
            EXPECT_EQ(static_cast<size_t>(c.sides), m.indices.size());
            for (uint16_t i : m.indices) ASSERT_LT(i, m.stats.vertexCount);
        }
    }
}

TEST(MetaballSurface, NormalsPointOutwardAndAreRoughlyUnit) {
    const SurfaceMesh m = metaball_scene::BuildMetaballMesh(kMetaballsOneParams, 3.0f);
    Ball balls[kMaxBalls];
    PlaceBalls(3.0f, 5, balls);
    for (uint32_t v = 0; v < m.stats.vertexCount; ++v) {
        const float* p = &m.vertices[v * 8];
        const float len = std::sqrt(p[3] * p[3] + p[4] * p[4] + p[5] * p[5]);
        EXPECT_NEAR(len, 1.0f, 0.07f);
        // Outward: a small step along the normal lowers the field.
        const float inside = FieldValue(FieldTerm::InverseDistance, balls, 5, p[0], p[1], p[2]);
        const float outside = FieldValue(FieldTerm::InverseDistance, balls, 5, p[0] + 0.01f * p[3],
                                         p[1] + 0.01f * p[4], p[2] + 0.01f * p[5]);
        EXPECT_LT(outside, inside);
    }
}

TEST(MetaballSurface, VerticesLieOnTheirLatticeEdgesAtTheThreshold) {
    const SurfaceMesh m = metaball_scene::BuildMetaballMesh(kMetaballsTwoParams, 2.5f);
    Ball balls[kMaxBalls];
    PlaceBalls(2.5f, 4, balls);
    for (uint32_t v = 0; v < m.stats.vertexCount; ++v) {
        const uint32_t key = m.vertexEdges[v];
        const uint32_t bank = key / kEdgeBankSize, n = key % kEdgeBankSize;
        const float lo[3] = {((n & 31) - 16.0f) * 0.125f, (((n >> 5) & 31) - 16.0f) * 0.125f,
                             (((n >> 10) & 31) - 16.0f) * 0.125f};
        const float* p = &m.vertices[v * 8];
        for (uint32_t a = 0; a < 3; ++a) {
            if (a == bank) {
                EXPECT_GE(p[a], lo[a]);
                EXPECT_LE(p[a], lo[a] + 0.125f);
            } else {
                EXPECT_EQ(p[a], lo[a]);
            }
        }
    }
}

TEST(MetaballSurface, FollowingFindsTheSameTrianglesAsAFullScan) {
    for (const Instance& inst : kInstances) {
        SCOPED_TRACE(inst.name);
        for (float tb :
             ClockSweep(kMotionClockStart, kMotionClockStart + inst.windowSeconds, 0.61f)) {
            SCOPED_TRACE(tb);
            Ball balls[kMaxBalls];
            PlaceBalls(tb, inst.params.ballCount, balls);
            const SurfaceMesh follow =
                PolygonizeBalls(inst.params.term, inst.params.threshold, balls,
                                inst.params.ballCount, SurfaceMethod::Follow);
            const SurfaceMesh scan =
                PolygonizeBalls(inst.params.term, inst.params.threshold, balls,
                                inst.params.ballCount, SurfaceMethod::FullScan);
            ASSERT_FALSE(scan.stats.overflow);
            EXPECT_EQ(EdgeTriangles(follow), EdgeTriangles(scan));
            EXPECT_EQ(follow.stats.vertexCount, scan.stats.vertexCount);
            EXPECT_EQ(follow.stats.cellCount, scan.stats.cellCount);
            // The same lattice edge gives the same point, up to the order in
            // which its two ends were interpolated.
            std::map<uint32_t, const float*> scanVertex;
            for (uint32_t v = 0; v < scan.stats.vertexCount; ++v) {
                scanVertex[scan.vertexEdges[v]] = &scan.vertices[v * 8];
            }
            for (uint32_t v = 0; v < follow.stats.vertexCount; ++v) {
                const float* a = &follow.vertices[v * 8];
                const float* b = scanVertex.at(follow.vertexEdges[v]);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-6f);
            }
        }
    }
}

TEST(MetaballSurface, MergedBallsGiveOneComponentAndOneSeed) {
    struct Case {
        const char* name;
        Ball a, b;
        int components;
        uint32_t seeds;
    };
    const Case cases[] = {
        {"overlapping", {0.0f, 0.0f, 0.0f, 0}, {0.25f, 0.05f, 0.0f, 0}, 1, 1},
        {"touching fields", {-0.2f, 0.1f, 0.3f, 0}, {0.15f, 0.1f, 0.3f, 0}, 1, 1},
        {"apart", {-1.0f, 0.0f, 0.0f, 0}, {1.0f, 0.0f, 0.0f, 0}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ball balls[2] = {c.a, c.b};
        const SurfaceMesh m =
            PolygonizeBalls(FieldTerm::InverseDistance, 5.0f, balls, 2, SurfaceMethod::Follow);
        EXPECT_EQ(Components(m), c.components);
        EXPECT_EQ(m.stats.seedCount, c.seeds);
        const Closure cl = CheckClosed(m);
        EXPECT_EQ(cl.unmatched, 0);
        EXPECT_EQ(EdgeTriangles(m),
                  EdgeTriangles(PolygonizeBalls(FieldTerm::InverseDistance, 5.0f, balls, 2,
                                                SurfaceMethod::FullScan)));
    }
}

TEST(MetaballSurface, NoSeedMeansNoSurface) {
    struct Case {
        const char* name;
        float threshold;
        Ball ball;
    };
    const Case cases[] = {
        // Nothing reaches the threshold: the march runs out at x index 30.
        {"threshold never reached", 1e30f, {0.0f, 0.0f, 0.0f, 0}},
        // The march starts at x index 29, inside the ball, and finds the
        // crossing only on the step onto index 30.
        {"crossing on the last step", 8.0f, {1.57f, 0.0f, 0.0f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceMesh m = PolygonizeBalls(FieldTerm::InverseDistance, c.threshold, &c.ball, 1,
                                              SurfaceMethod::Follow);
        EXPECT_EQ(m.stats.seedCount, 0u);
        EXPECT_EQ(m.stats.vertexCount, 0u);
        EXPECT_EQ(m.stats.indexCount, 0u);
        EXPECT_EQ(m.stats.cellCount, 0u);
    }
}

TEST(MetaballSurface, BallsAtTheLatticeEdgeStayInside) {
    // Centres beyond the lattice: the seed indices are kept inside it and
    // the flood never leaves cells 0..30 (the run is watched by the
    // sanitizers and by the edge keys it reports).
    const Ball balls[4] = {{3.0f, 3.0f, 3.0f, 0},
                           {-3.0f, -3.0f, -3.0f, 0},
                           {1.9f, -2.1f, 0.0f, 0},
                           {-1.95f, 1.8f, 1.9f, 0}};
    for (FieldTerm term : {FieldTerm::InverseDistance, FieldTerm::Quartic}) {
        const SurfaceMesh m = PolygonizeBalls(term, 5.0f, balls, 4, SurfaceMethod::Follow);
        for (uint32_t key : m.vertexEdges) EXPECT_LT(key, 3 * kEdgeBankSize);
        for (uint16_t i : m.indices) EXPECT_LT(i, m.stats.vertexCount);
    }
}

TEST(MetaballSurface, OverflowStopsEmittingInsideTheBuffers) {
    // A low threshold makes one huge blob whose triangles cannot all fit.
    Ball balls[kMaxBalls];
    PlaceBalls(1.0f, kMaxBalls, balls);
    for (float threshold : {2.5f, 3.0f}) {
        SCOPED_TRACE(threshold);
        const SurfaceMesh m =
            PolygonizeBalls(FieldTerm::InverseDistance, threshold, balls, 5, SurfaceMethod::Follow);
        EXPECT_TRUE(m.stats.overflow);
        EXPECT_LE(m.stats.indexCount, kMaxSurfaceIndices);
        EXPECT_GT(m.stats.indexCount, kMaxSurfaceIndices - 16);
        EXPECT_EQ(m.stats.indexCount % 3, 0u);
        EXPECT_LE(m.stats.vertexCount, kMaxSurfaceVertices);
        EXPECT_LE(m.stats.cellCount, kMaxCells);
        for (uint16_t i : m.indices) ASSERT_LT(i, m.stats.vertexCount);
    }
}
