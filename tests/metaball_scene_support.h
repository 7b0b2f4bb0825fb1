// Helpers shared by the two metaball scene tests: the surface a recorded
// draw drew, and where a surface lands on screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/recording_device.h"
#include "metaballs/metaballs.h"
#include "textures/texture_table.h"

namespace metaball_scene {

// The surface an instance with `params` builds at motion clock `tb`,
// without any device: what its frame must draw.
inline SurfaceMesh BuildMetaballMesh(const MetaballParams& params, float tb) {
    Ball balls[kMaxBalls];
    const int count = params.ballCount < kMaxBalls ? params.ballCount : kMaxBalls;
    PlaceBalls(tb, count, balls);
    return PolygonizeBalls(params.term, params.threshold, balls, count, SurfaceMethod::Follow);
}

// Every drawn vertex position of an indexed surface draw equals the mesh's
// vertex at the same index.
inline void ExpectSurfaceIs(const RecordedCall& draw, const SurfaceMesh& mesh) {
    ASSERT_EQ(draw.args[2], mesh.stats.vertexCount);
    ASSERT_EQ(draw.args[4], mesh.stats.indexCount / 3);
    ASSERT_EQ(draw.indices.size(), mesh.stats.indexCount);
    for (size_t i = 0; i < draw.indices.size(); ++i) {
        ASSERT_EQ(draw.indices[i], mesh.indices[i]) << "index " << i;
        for (uint32_t a = 0; a < 3; ++a) {
            float got = 0.0f;
            std::memcpy(&got, draw.vertices.data() + i * 32 + a * 4, 4);
            ASSERT_EQ(got, mesh.vertices[mesh.indices[i] * 8u + a]) << "index " << i;
        }
    }
}

// Where a surface lands on the 640 x 480 target under `world` and the
// engine's fixed view and projection, drawn into the letterbox viewport
// (0, 60, 640, 360): for each pixel, whether its centre lies inside a
// projected triangle (`inside`) or within `margin` pixels of one (`near`).
struct Coverage {
    std::vector<uint8_t> inside, near;  // 640 x 480, row by row
    bool Inside(uint32_t x, uint32_t y) const { return inside[y * 640u + x] != 0; }
    bool Near(uint32_t x, uint32_t y) const { return near[y * 640u + x] != 0; }
    int InsideCount() const {
        int n = 0;
        for (uint8_t c : inside) n += c;
        return n;
    }
};

inline Coverage ProjectSurface(const SurfaceMesh& mesh, const Matrix& world, float margin = 1.5f) {
    Coverage cover;
    cover.inside.assign(640u * 480u, 0);
    cover.near.assign(640u * 480u, 0);
    std::vector<float> sx, sy;
    for (size_t v = 0; v + 8 <= mesh.vertices.size(); v += 8) {
        const float p[3] = {mesh.vertices[v], mesh.vertices[v + 1], mesh.vertices[v + 2]};
        float w[3];
        for (int j = 0; j < 3; ++j)
            w[j] =
                p[0] * world.m[0][j] + p[1] * world.m[1][j] + p[2] * world.m[2][j] + world.m[3][j];
        // Camera (x, z, y + 4), then the perspective divide by camera depth.
        const float depth = w[1] + 4.0f;
        const float nx = kMetaballProjection.m[0][0] * w[0] / depth;
        const float ny = kMetaballProjection.m[1][1] * w[2] / depth;
        sx.push_back((nx + 1.0f) * 320.0f);
        sy.push_back(60.0f + (1.0f - ny) * 180.0f);
    }
    for (size_t i = 0; i + 3 <= mesh.indices.size(); i += 3) {
        const uint16_t k[3] = {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]};
        const double x[3] = {sx[k[0]], sx[k[1]], sx[k[2]]};
        const double y[3] = {sy[k[0]], sy[k[1]], sy[k[2]]};
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0.0) continue;
        const double sign = area > 0.0 ? 1.0 : -1.0;
        const int x0 =
            std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}) - margin - 1)));
        const int x1 =
            std::min(639, static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}) + margin + 1)));
        const int y0 =
            std::max(60, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}) - margin - 1)));
        const int y1 =
            std::min(419, static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}) + margin + 1)));
        for (int py = y0; py <= y1; ++py) {
            for (int px = x0; px <= x1; ++px) {
                const double cx = px + 0.5, cy = py + 0.5;
                // Signed distance of the centre to each edge, positive inside.
                double nearest = 1e30;
                for (int e = 0; e < 3; ++e) {
                    const int f = (e + 1) % 3;
                    const double ex = x[f] - x[e], ey = y[f] - y[e];
                    const double len = std::sqrt(ex * ex + ey * ey);
                    if (len == 0.0) continue;
                    const double d = sign * (ex * (cy - y[e]) - ey * (cx - x[e])) / len;
                    nearest = std::min(nearest, d);
                }
                const size_t at = static_cast<size_t>(py) * 640u + static_cast<size_t>(px);
                if (nearest >= 0.0) cover.inside[at] = 1;
                if (nearest >= -margin) cover.near[at] = 1;
            }
        }
    }
    return cover;
}

}  // namespace metaball_scene
