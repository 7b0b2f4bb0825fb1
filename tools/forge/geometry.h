// Meshes and keyframe tracks of the pack, as records the files are written
// from and the previews are drawn from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/data_files.h"
#include "codecs.h"

namespace forge {

using Vec3 = std::array<float, 3>;
using Matrix = std::array<float, 16>;  // row order, row-vector convention

constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kTriangleStrip = 5;

struct DrawRange {
    uint32_t type;   // kTriangleList or kTriangleStrip
    uint32_t start;  // position in the index list
    uint32_t count;  // primitives
};

struct MeshVertex {
    Vec3 p{};
    Vec3 n{};
    uint32_t diffuse = 0xFFFFFFFFu;   // A8R8G8B8
    uint32_t specular = 0xFF000000u;  // A8R8G8B8
    float u = 0, v = 0;
};

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<DrawRange> ranges;
    Matrix world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t slot = -1;
};

struct Key {
    Vec3 p;
    std::array<float, 4> q;  // x, y, z, w
};

// The meshes: "star", "torus" (shaded), "star-outline", "torus-outline",
// "fusion" (object list), "cubes" (object list).
std::vector<Mesh> BuildMeshes(const std::string& which);
// The track of a keyframe file of the pack (kFileCamera1 ... kFileBox3).
std::vector<Key> BuildTrack(DataFile file);
constexpr int kTrackKeys = 1201;

// The triangles a draw list makes, as index-list positions, strips unrolled
// with the same winding rule the device uses.
std::vector<std::array<uint32_t, 3>> ExpandTriangles(const Mesh& m);

// Matrix helpers (row-vector convention: p' = p M).
Matrix Multiply(const Matrix& a, const Matrix& b);
Vec3 TransformPoint(const Vec3& p, const Matrix& m);
Matrix ObjectMatrix(const Key& k);
Matrix CameraMatrix(const Key& k);

}  // namespace forge
