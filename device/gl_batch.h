// Gathering of consecutive draws from user memory that share every state,
// so that they reach GL as one call. Pure bookkeeping: no GL.
//
// The one rule: triangle lists and strips of one vertex format and stride
// gather into one triangle list, lists as they are, strips taken apart with
// each triangle's vertices in the order the rasterizer takes them from a
// strip (first vertex first, odd triangles with their second and third
// vertices swapped), so that every triangle is set up and filled as if
// drawn on its own; the triangles stay in draw order, so blending gives the
// same result. Fans (which the rasterizer takes apart differently depending
// on whether it has to clip them), lines and points are drawn as they come.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"

struct DrawBatch {
    uint32_t fvf = 0;     // vertex format of every draw in it
    uint32_t stride = 0;  // bytes per vertex
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;
    uint32_t draws = 0;  // draws gathered
};

// Whether draws of this type can join a batch.
bool Batchable(PrimitiveType type);

// Starts an empty batch for draws of this format and stride.
void StartBatch(DrawBatch* batch, uint32_t fvf, uint32_t stride);

// Adds `count` primitives of a batchable `type` from `vertices` (the
// batch's stride apart).
void AddToBatch(DrawBatch* batch, PrimitiveType type, uint32_t count, const void* vertices);

// Vertex indices, within one strip, of its triangle i (from 0) in the
// order the rasterizer takes them with the first vertex provoking.
void StripTriangle(uint32_t i, uint32_t out[3]);
