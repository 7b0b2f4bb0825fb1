// Gathering of consecutive draws from user memory that share every state,
// so that they reach GL as one call. Pure bookkeeping: no GL.
//
// Two kinds of batch keep the pixels exactly those of the single draws:
//   - triangles: triangle lists as they are, strips taken apart into a list
//     with each triangle's vertices in the order the rasterizer takes them
//     from a strip (first vertex first, odd triangles with their second and
//     third vertices swapped), so that every triangle is set up and filled
//     as if drawn on its own. Drawn as one triangle list.
//   - fans: kept draw by draw and drawn with one multi-draw call, because
//     the rasterizer takes a two-triangle fan apart differently depending
//     on whether it has to be clipped; each fan then goes its own way.
// Either way the triangles stay in draw order, so blending gives the same
// result.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"

enum class BatchKind : uint8_t { None, Triangles, Fans };

struct DrawBatch {
    BatchKind kind = BatchKind::None;
    uint32_t fvf = 0;     // vertex format of every draw in it
    uint32_t stride = 0;  // bytes per vertex
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;
    uint32_t draws = 0;           // draws gathered
    std::vector<int32_t> firsts;  // fans: the first vertex of each draw
    std::vector<int32_t> counts;  // fans: the vertices of each draw
};

// The kind of batch a draw of this type can join; None: it cannot.
// `multiDraw`: whether fans can go out in one multi-draw call.
BatchKind BatchKindOf(PrimitiveType type, bool multiDraw);

// Starts an empty batch of a kind for draws of this format and stride.
void StartBatch(DrawBatch* batch, BatchKind kind, uint32_t fvf, uint32_t stride);

// Adds `count` primitives of `type` from `vertices` (the batch's stride
// apart) to a batch of the type's kind.
void AddToBatch(DrawBatch* batch, PrimitiveType type, uint32_t count, const void* vertices);

// Vertex indices, within one strip, of its triangle i (from 0) in the
// order the rasterizer takes them with the first vertex provoking.
void StripTriangle(uint32_t i, uint32_t out[3]);
