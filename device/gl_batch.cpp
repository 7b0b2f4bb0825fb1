/*
 * Turns triangle lists and strips into one growing triangle list: StartBatch fixes format and
 * stride, then AddToBatch appends three vertices per triangle.
 */
#include "device/gl_batch.h"

#include <cstring>

bool Batchable(PrimitiveType type) { return type == kPtTriangleList || type == kPtTriangleStrip; }

void StartBatch(DrawBatch* batch, uint32_t fvf, uint32_t stride) {
    batch->fvf = fvf;
    batch->stride = stride;
    // Capacity survives the clear, so later batches reuse the storage.
    batch->vertices.clear();
    batch->vertexCount = 0;
    batch->draws = 0;
}

void StripTriangle(uint32_t i, uint32_t out[3]) {
    // Odd triangles swap their second and third vertices, so that every
    // triangle keeps the strip's winding and its first vertex.
    const uint32_t odd = i & 1u;
    // Triangle 1 gives 1, 3, 2 and triangle 2 gives 2, 3, 4.
    out[0] = i;
    out[1] = i + 1 + odd;
    out[2] = i + 2 - odd;
}

void AddToBatch(DrawBatch* batch, PrimitiveType type, uint32_t count, const void* vertices) {
    const auto* src = static_cast<const uint8_t*>(vertices);
    const size_t stride = batch->stride;
    const size_t at = batch->vertices.size();
    ++batch->draws;
    batch->vertexCount += count * 3;
    if (type == kPtTriangleList) {
        batch->vertices.insert(batch->vertices.end(), src, src + count * 3 * stride);
        return;
    }
    // Any type but a list is unpacked as a strip, so callers check Batchable first; 4 triangles
    // read 6 vertices and write 12.
    batch->vertices.resize(at + static_cast<size_t>(count) * 3 * stride);
    // Taken after the resize, which may move the storage.
    uint8_t* out = batch->vertices.data() + at;
    for (uint32_t t = 0; t < count; ++t) {
        uint32_t v[3];
        StripTriangle(t, v);
        for (uint32_t k = 0; k < 3; ++k, out += stride)
            std::memcpy(out, src + v[k] * stride, stride);
    }
}
