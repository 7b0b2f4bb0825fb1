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
//
// A slotted batch is a triangles batch of sprites that each carry a scissor
// slot: a draw added with slot k (1 .. kBatchScissorSlots) is filled only
// inside the batch's rectangle k. Each vertex carries its draw's slot; the
// back end gives every slot its own scissor rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"

enum class BatchKind : uint8_t { None, Triangles, Fans };

constexpr uint32_t kBatchScissorSlots = 15;

// A scissor rectangle in target pixels, from the top-left corner.
struct BatchRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct DrawBatch {
    BatchKind kind = BatchKind::None;
    bool slotted = false;  // a triangles batch whose draws have scissor slots
    uint32_t fvf = 0;      // vertex format of every draw in it
    uint32_t stride = 0;   // bytes per vertex
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;
    uint32_t draws = 0;           // draws gathered
    std::vector<int32_t> firsts;  // fans: the first vertex of each draw
    std::vector<int32_t> counts;  // fans: the vertices of each draw
    // Slotted: the scissor slots in use and their rectangles (slot k at
    // k - 1), and the slot of every vertex.
    uint32_t slotsUsed = 0;
    BatchRect slotRects[kBatchScissorSlots];
    std::vector<float> slots;
};

// The kind of batch a draw of this type can join; None: it cannot.
// `multiDraw`: whether fans can go out in one multi-draw call.
BatchKind BatchKindOf(PrimitiveType type, bool multiDraw);

// Starts an empty batch of a kind for draws of this format and stride.
void StartBatch(DrawBatch* batch, BatchKind kind, uint32_t fvf, uint32_t stride);

// Starts an empty slotted batch.
void StartSlottedBatch(DrawBatch* batch, uint32_t fvf, uint32_t stride);

// Adds `count` primitives of `type` from `vertices` (the batch's stride
// apart) to a batch of the type's kind; to a slotted batch in scissor slot
// `slot` (from TakeScissorSlot).
void AddToBatch(DrawBatch* batch, PrimitiveType type, uint32_t count, const void* vertices,
                uint32_t slot = 0);

// The scissor slot of a slotted batch for `rect`: one that already has
// it, or the next free one; 0 when all are taken (the batch must be issued
// first) or the batch is not slotted.
uint32_t TakeScissorSlot(DrawBatch* batch, const BatchRect& rect);

// Vertex indices, within one strip, of its triangle i (from 0) in the
// order the rasterizer takes them with the first vertex provoking.
void StripTriangle(uint32_t i, uint32_t out[3]);
