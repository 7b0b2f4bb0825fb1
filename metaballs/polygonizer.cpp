// Ball motion, field and the surface-following polygonizer.
#include "metaballs/polygonizer.h"

#include <cmath>
#include <cstring>

#include "metaballs/mc_tables.h"

namespace {

constexpr uint32_t kUnsetBits = 0xFFFFFFFFu;  // field cache: not yet computed
constexpr uint16_t kNoVertex = 0xFFFF;        // edge cache: no vertex yet
constexpr float kNormalStep = 0.0001f;        // finite-difference step of the normal

struct Corner {
    float x, y, z;  // world position
    float value;    // field value
};

struct Cell {
    Corner corners[kCubeCorners];
    int32_t caseIndex;                // 0..255, bit k set: corner k outside
    int32_t lattice;                  // lattice index of the lowest corner
    uint16_t edgeVertex[kCubeEdges];  // vertex number on each crossed edge
    Cell* next;                       // work list of the flood
};

// One lattice point's record: the visited mark of the cell whose lowest
// corner it is (-1 unvisited, 0 created this frame) and the cached field.
struct GridEntry {
    int32_t visited;
    uint32_t fieldBits;
};
static_assert(sizeof(GridEntry) == 8);

// Corner k: lattice offset from the cell's lowest point and unit offset.
constexpr int32_t kCornerOffset[kCubeCorners] = {32, 33, 1, 0, 1056, 1057, 1025, 1024};
constexpr uint8_t kCornerStep[kCubeCorners][3] = {
    {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {0, 0, 1},
};

// Edge e: edge-cache key offset from the cell's lattice index.
constexpr int32_t kEdgeKeyOffset[kCubeEdges] = {
    32, 32769, 0, 32768, 1056, 33793, 1024, 33792, 65568, 65569, 65537, 65536,
};

// The six face neighbours, in flood order.
struct Neighbour {
    int32_t step;         // lattice index step
    int axis;             // 0 x, 1 y, 2 z
    int bound;            // p's index on that axis must differ from this
    uint16_t faceMask;    // edges on the shared face
    int8_t copied[4][2];  // (neighbour edge, p's edge) pairs shared
};
constexpr Neighbour kNeighbours[6] = {
    {-1, 0, 0, 0x988, {{1, 3}, {5, 7}, {9, 8}, {10, 11}}},
    {+1, 0, 30, 0x622, {{3, 1}, {7, 5}, {8, 9}, {11, 10}}},
    {+1024, 2, 30, 0x0F0, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}},
    {-1024, 2, 0, 0x00F, {{4, 0}, {5, 1}, {6, 2}, {7, 3}}},
    {-32, 1, 0, 0xC44, {{0, 2}, {4, 6}, {8, 11}, {9, 10}}},
    {+32, 1, 30, 0x311, {{2, 0}, {6, 4}, {10, 9}, {11, 8}}},
};

int AxisIndex(int32_t lattice, int axis) { return (lattice >> (5 * axis)) & 31; }

float LatticeCoord(int a) { return static_cast<float>(a - 16) * kLatticeStep; }

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The bit trick's first guess at 1/sqrt(r), without refinement.
float InvSqrtGuess(float r) { return BitsFloat(0x5F3504F3u - (FloatBits(r) >> 1)); }

}  // namespace

struct MetaballWork {
    GridEntry grid[kLatticePoints];     // 0x40000 bytes
    uint16_t edges[3 * kEdgeBankSize];  // 0x30000 bytes
    Cell pool[kMaxCells];
};

MetaballWork* CreateMetaballWork() { return new MetaballWork; }
void DestroyMetaballWork(MetaballWork* work) { delete work; }

float ApproxInvSqrt(float r) {
    const float y = InvSqrtGuess(r);
    return y * (1.5f - 0.5f * r * y * y);
}

float FieldValue(FieldTerm term, const Ball* balls, int ballCount, float x, float y, float z) {
    float sum = 0.0f;
    for (int b = 0; b < ballCount; ++b) {
        const float dx = x - balls[b].x;
        const float dy = y - balls[b].y;
        const float dz = z - balls[b].z;
        float r;
        if (term == FieldTerm::InverseDistance) {
            r = dz * dz + dy * dy + dx * dx;
        } else {
            r = dz * dz * dz * dz + dy * dy * dy * dy + dx * dx * dx * dx;
        }
        sum += ApproxInvSqrt(r);
    }
    return sum;
}

void PlaceBalls(float tb, int ballCount, Ball* balls) {
    // (theta, phi) of each ball; sines and cosines in double, kept as float.
    const float angles[kMaxBalls][2] = {
        {1.7f * tb, tb},           {1.7f * tb, tb + 1.0f},    {0.77f * tb, 0.9f * (tb + 0.5f)},
        {-tb, 1.3f * (tb - 0.5f)}, {-0.77f * tb, -1.1f * tb},
    };
    for (int b = 0; b < ballCount && b < kMaxBalls; ++b) {
        const double theta = angles[b][0];
        const double phi = angles[b][1];
        const float st = static_cast<float>(std::sin(theta));
        const float ct = static_cast<float>(std::cos(theta));
        const float sp = static_cast<float>(std::sin(phi));
        const float cp = static_cast<float>(std::cos(phi));
        balls[b] = Ball{st * cp, st * sp, ct, 0.0f};
    }
}

namespace {

// One polygonizer run: the field, the caches and the output cursors.
struct Run {
    FieldTerm term;
    float threshold;
    const Ball* balls;
    int ballCount;
    MetaballWork* work;
    SurfaceTarget target;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t poolCursor = 0;
    SurfaceStats stats{};

    float Field(float x, float y, float z) const {
        return FieldValue(term, balls, ballCount, x, y, z);
    }

    // The cached field value at a lattice point, computed on first use.
    float CachedField(int32_t lattice, float x, float y, float z) {
        GridEntry& g = work->grid[lattice];
        if (g.fieldBits == kUnsetBits) {
            const float v = Field(x, y, z);
            g.fieldBits = FloatBits(v);
            return v;
        }
        return BitsFloat(g.fieldBits);
    }

    // The vertex on edge e of `cell`, created on first use. False when no
    // room is left for a new vertex.
    bool EdgeVertex(Cell& cell, int e) {
        const uint32_t key = static_cast<uint32_t>(cell.lattice + kEdgeKeyOffset[e]);
        uint16_t& slot = work->edges[key];
        if (slot == kNoVertex) {
            if (vertexCount >= kMaxSurfaceVertices) return false;
            slot = static_cast<uint16_t>(vertexCount);
            const Corner& a = cell.corners[kEdgeCorners[e][0]];
            const Corner& b = cell.corners[kEdgeCorners[e][1]];
            const float mu = (threshold - a.value) / (b.value - a.value);
            const float p[3] = {a.x + mu * (b.x - a.x), a.y + mu * (b.y - a.y),
                                a.z + mu * (b.z - a.z)};
            // Gradient by forward differences; it points towards lower field
            // values, outward. Its length is only roughly normalised.
            const float f0 = Field(p[0], p[1], p[2]);
            const float gx = f0 - Field(p[0] + kNormalStep, p[1], p[2]);
            const float gy = f0 - Field(p[0], p[1] + kNormalStep, p[2]);
            const float gz = f0 - Field(p[0], p[1], p[2] + kNormalStep);
            const float s = InvSqrtGuess(gx * gx + gy * gy + gz * gz);
            const float v[6] = {p[0], p[1], p[2], gx * s, gy * s, gz * s};
            std::memcpy(target.vertices + static_cast<size_t>(vertexCount) * kSurfaceVertexSize, v,
                        sizeof v);
            if (target.vertexEdges) target.vertexEdges[vertexCount] = key;
            ++vertexCount;
        }
        cell.edgeVertex[e] = slot;
        return true;
    }

    // Fills a cell record: corners, case index and edge vertices. Edges in
    // `copied` come from the parent instead of the edge cache.
    bool FillCell(Cell& cell, int32_t lattice, float x0, float y0, float z0, const Cell* parent,
                  const Neighbour* from) {
        cell.lattice = lattice;
        cell.next = nullptr;
        const float x1 = x0 + kLatticeStep, y1 = y0 + kLatticeStep, z1 = z0 + kLatticeStep;
        int32_t caseIndex = 0;
        for (int c = 0; c < kCubeCorners; ++c) {
            Corner& k = cell.corners[c];
            k.x = kCornerStep[c][0] ? x1 : x0;
            k.y = kCornerStep[c][1] ? y1 : y0;
            k.z = kCornerStep[c][2] ? z1 : z0;
            k.value = CachedField(lattice + kCornerOffset[c], k.x, k.y, k.z);
        }
        for (int c = kCubeCorners - 1; c >= 0; --c) {
            caseIndex = (caseIndex << 1) | (cell.corners[c].value < threshold ? 1 : 0);
        }
        cell.caseIndex = caseIndex;
        const uint16_t mask = kEdgeTable[caseIndex];
        uint16_t copiedMask = 0;
        if (parent) {
            for (const auto& pair : from->copied) {
                if (mask & (1u << pair[0])) {
                    cell.edgeVertex[pair[0]] = parent->edgeVertex[pair[1]];
                    copiedMask |= static_cast<uint16_t>(1u << pair[0]);
                }
            }
        }
        for (int e = 0; e < kCubeEdges; ++e) {
            if ((mask & (1u << e)) && !(copiedMask & (1u << e))) {
                if (!EdgeVertex(cell, e)) return false;
            }
        }
        return true;
    }

    // Takes a pool record for the cell and marks it visited. Null when the
    // pool or the vertex buffer is full; the run then stops.
    Cell* CreateCell(int32_t lattice, float x0, float y0, float z0, const Cell* parent,
                     const Neighbour* from) {
        if (poolCursor >= kMaxCells) {
            stats.overflow = true;
            return nullptr;
        }
        Cell& cell = work->pool[poolCursor++];
        work->grid[lattice].visited = 0;
        if (!FillCell(cell, lattice, x0, y0, z0, parent, from)) {
            stats.overflow = true;
            return nullptr;
        }
        ++stats.cellCount;
        return &cell;
    }

    // Appends the cell's triangles, all or none. False when they don't fit.
    bool EmitTriangles(const Cell& cell) {
        const auto& row = kTriangleTable[cell.caseIndex];
        uint32_t n = 0;
        while (n < 16 && row[n] != -1) ++n;
        if (indexCount + n > kMaxSurfaceIndices) {
            stats.overflow = true;
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) target.indices[indexCount++] = cell.edgeVertex[row[i]];
        return true;
    }

    // Depth-first flood across the faces the surface crosses.
    void Flood(Cell* seed) {
        for (Cell* p = seed; p; p = p->next) {
            if (!EmitTriangles(*p)) return;
            const uint16_t mask = kEdgeTable[p->caseIndex];
            const Corner& low = p->corners[3];
            for (const Neighbour& nb : kNeighbours) {
                if (AxisIndex(p->lattice, nb.axis) == nb.bound) continue;
                const int32_t n = p->lattice + nb.step;
                if (work->grid[n].visited == 0) continue;
                if (!(mask & nb.faceMask)) continue;
                const float d = nb.step > 0 ? kLatticeStep : -kLatticeStep;
                Cell* c = CreateCell(n, low.x + (nb.axis == 0 ? d : 0.0f),
                                     low.y + (nb.axis == 1 ? d : 0.0f),
                                     low.z + (nb.axis == 2 ? d : 0.0f), p, &nb);
                if (!c) return;
                c->next = p->next;
                p->next = c;
            }
        }
    }

    void ResetCaches() {
        std::memset(work->grid, 0xFF, sizeof work->grid);
        std::memset(work->edges, 0xFF, sizeof work->edges);
    }

    SurfaceStats Finish() {
        stats.vertexCount = vertexCount;
        stats.indexCount = indexCount;
        return stats;
    }
};

// Axis index of a ball coordinate, kept where a march and its seed cell
// stay inside the lattice: the march needs room for at least one step
// before x index 30, and a cell's lowest corner is at most 30.
int SeedIndex(float coordinate, int highest) {
    const float r = std::nearbyint(coordinate / kLatticeStep);
    if (!(r >= -16.0f)) return -16;  // also catches NaN
    if (r > static_cast<float>(highest)) return highest;
    return static_cast<int>(r);
}

}  // namespace

SurfaceStats BuildSurface(FieldTerm term, float threshold, const Ball* balls, int ballCount,
                          MetaballWork* work, const SurfaceTarget& target) {
    Run run{term, threshold, balls, ballCount, work, target};
    run.ResetCaches();
    for (int b = 0; b < ballCount && !run.stats.overflow; ++b) {
        const int i = SeedIndex(balls[b].x, 13);
        const int j = SeedIndex(balls[b].y, 14);
        const int k = SeedIndex(balls[b].z, 14);
        int32_t n = (i + 16) + 32 * (j + 16) + 1024 * (k + 16);
        float x = static_cast<float>(i) * kLatticeStep;
        const float y = static_cast<float>(j) * kLatticeStep;
        const float z = static_cast<float>(k) * kLatticeStep;
        // March along +x until the field crosses the threshold strictly.
        float previous = run.Field(x, y, z);
        for (;;) {
            x += kLatticeStep;
            ++n;
            const float value = run.Field(x, y, z);
            if ((value - threshold) * (previous - threshold) < 0.0f) break;
            if ((n & 31) == 30) break;
            previous = value;
        }
        if ((n & 31) == 30) continue;
        const int32_t seedLattice = n - 1;
        if (work->grid[seedLattice].visited == 0) continue;  // already on a flooded surface
        Cell* seed = run.CreateCell(seedLattice, x - kLatticeStep, y, z, nullptr, nullptr);
        if (!seed) break;
        ++run.stats.seedCount;
        run.Flood(seed);
    }
    return run.Finish();
}

SurfaceStats ScanFullLattice(FieldTerm term, float threshold, const Ball* balls, int ballCount,
                             MetaballWork* work, const SurfaceTarget& target) {
    Run run{term, threshold, balls, ballCount, work, target};
    run.ResetCaches();
    Cell cell;
    for (int k = 0; k < kCellSide; ++k) {
        for (int j = 0; j < kCellSide; ++j) {
            for (int i = 0; i < kCellSide; ++i) {
                const int32_t lattice = i + 32 * j + 1024 * k;
                if (!run.FillCell(cell, lattice, LatticeCoord(i), LatticeCoord(j), LatticeCoord(k),
                                  nullptr, nullptr)) {
                    run.stats.overflow = true;
                    return run.Finish();
                }
                if (cell.caseIndex == 0 || cell.caseIndex == 255) continue;
                ++run.stats.cellCount;
                if (!run.EmitTriangles(cell)) return run.Finish();
            }
        }
    }
    return run.Finish();
}

SurfaceMesh PolygonizeBalls(FieldTerm term, float threshold, const Ball* balls, int ballCount,
                            SurfaceMethod method) {
    SurfaceMesh mesh;
    mesh.vertices.assign(static_cast<size_t>(kMaxSurfaceVertices) * (kSurfaceVertexSize / 4), 0.0f);
    mesh.indices.assign(kMaxSurfaceIndices, 0);
    mesh.vertexEdges.assign(kMaxSurfaceVertices, 0);
    MetaballWork* work = CreateMetaballWork();
    const SurfaceTarget target{reinterpret_cast<uint8_t*>(mesh.vertices.data()),
                               mesh.indices.data(), mesh.vertexEdges.data()};
    mesh.stats = method == SurfaceMethod::Follow
                     ? BuildSurface(term, threshold, balls, ballCount, work, target)
                     : ScanFullLattice(term, threshold, balls, ballCount, work, target);
    DestroyMetaballWork(work);
    mesh.vertices.resize(static_cast<size_t>(mesh.stats.vertexCount) * (kSurfaceVertexSize / 4));
    mesh.indices.resize(mesh.stats.indexCount);
    mesh.vertexEdges.resize(mesh.stats.vertexCount);
    return mesh;
}
