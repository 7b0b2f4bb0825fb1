// The CPU half of the metaball engine: the ball motion, the scalar field and
// the surface-following marching-cubes polygonizer that turns them into an
// indexed triangle list. It knows nothing of the device; the engine
// (metaballs.h) locks its buffers and hands their memory to BuildSurface.
//
// Lattice: 32 points per axis; axis index a lies at world (a - 16) * 0.125,
// so the lattice spans -2.0 .. +1.875. Lattice index n = i + 32 j + 1024 k.
// A cell is named by its lowest corner and has indices 0..30 on each axis.
#pragma once

#include <cstdint>
#include <vector>

enum class FieldTerm {
    InverseDistance,  // 1 / sqrt(dx^2 + dy^2 + dz^2): a lone ball is a sphere
    Quartic,          // 1 / sqrt(dx^4 + dy^4 + dz^4): a lone ball is a rounded cube
};

constexpr int kMaxBalls = 5;      // rows of the motion table
constexpr int kLatticeSide = 32;  // points per axis
constexpr int kLatticePoints = kLatticeSide * kLatticeSide * kLatticeSide;
constexpr int kCellSide = kLatticeSide - 1;      // cells per axis
constexpr float kLatticeStep = 0.125f;           // world units between points
constexpr uint32_t kEdgeBankSize = 32768;        // edge cache entries per axis
constexpr uint32_t kMaxCells = 10000;            // cell pool records per frame
constexpr uint32_t kSurfaceVertexSize = 32;      // position, normal, u, v (floats)
constexpr uint32_t kMaxSurfaceVertices = 16384;  // 0x80000-byte vertex buffer
constexpr uint32_t kMaxSurfaceIndices = 16384;   // 0x8000-byte 16-bit index buffer

// A ball centre; w is carried along and never read.
struct Ball {
    float x, y, z, w;
};

// What one polygonizer run produced.
struct SurfaceStats {
    uint32_t vertexCount;  // vertices written
    uint32_t indexCount;   // indices written, a multiple of 3
    uint32_t cellCount;    // cells created (pool records used, or surface cells scanned)
    uint32_t seedCount;    // balls that started a flood
    bool overflow;         // a pool or buffer limit stopped the run early
};

// Where a run writes: kMaxSurfaceVertices vertices of kSurfaceVertexSize
// bytes (only position and normal are written), kMaxSurfaceIndices
// indices, and optionally the lattice edge each vertex lies on (its edge
// cache key: bank * 32768 + lattice index of the edge's lower end).
struct SurfaceTarget {
    uint8_t* vertices;
    uint16_t* indices;
    uint32_t* vertexEdges;  // may be null
};

// Per-frame working memory: field cache, visited marks, edge cache, cell
// pool. About 2 MB; made once per engine instance.
struct MetaballWork;
MetaballWork* CreateMetaballWork();
void DestroyMetaballWork(MetaballWork* work);

// The approximate 1/sqrt(r) of the field: the classic bit-pattern first
// guess refined by one Newton step.
float ApproxInvSqrt(float r);

// Field value at a point: the sum of one term per ball, in ball order.
float FieldValue(FieldTerm term, const Ball* balls, int ballCount, float x, float y, float z);

// Ball positions at motion clock tb (seconds): points on the unit sphere.
void PlaceBalls(float tb, int ballCount, Ball* balls);

// One frame's surface for the given balls: seeds by marching +x from each
// ball, then floods across cell faces. Every per-frame cache is reset first.
SurfaceStats BuildSurface(FieldTerm term, float threshold, const Ball* balls, int ballCount,
                          MetaballWork* work, const SurfaceTarget& target);

// The same field polygonized by visiting all 31 x 31 x 31 cells in lattice
// order (the reference the surface-following run is measured against).
SurfaceStats ScanFullLattice(FieldTerm term, float threshold, const Ball* balls, int ballCount,
                             MetaballWork* work, const SurfaceTarget& target);

// A surface in plain arrays, for tests and tools.
struct SurfaceMesh {
    std::vector<float> vertices;  // 8 floats a vertex: x, y, z, nx, ny, nz, 0, 0
    std::vector<uint16_t> indices;
    std::vector<uint32_t> vertexEdges;  // lattice edge key of each vertex
    SurfaceStats stats;
};

enum class SurfaceMethod { Follow, FullScan };
SurfaceMesh PolygonizeBalls(FieldTerm term, float threshold, const Ball* balls, int ballCount,
                            SurfaceMethod method);
