/*
 * Copies the vertices of successive draws into one growing byte array and keeps the counts needed
 * to issue them together. A batch has to be started before anything is added, because the start
 * fixes the stride that measures every later copy. For a slotted batch the caller first takes a
 * slot for its rectangle, then passes that slot along with the draw.
 */
#include "device/gl_batch.h"

#include <cstring>

BatchKind BatchKindOf(PrimitiveType type, bool multiDraw) {
    switch (type) {
    case kPtTriangleList:
    case kPtTriangleStrip: return BatchKind::Triangles;
    case kPtTriangleFan: return multiDraw ? BatchKind::Fans : BatchKind::None;
    default: return BatchKind::None;
    }
}

void StartBatch(DrawBatch* batch, BatchKind kind, uint32_t fvf, uint32_t stride) {
    batch->kind = kind;
    batch->fvf = fvf;
    batch->stride = stride;
    // Clearing keeps the vectors' capacity, so a refilled batch can reuse its memory. Old
    // rectangles may stay in slotRects, since slotsUsed bounds every search.
    batch->vertices.clear();
    batch->vertexCount = 0;
    batch->draws = 0;
    batch->firsts.clear();
    batch->counts.clear();
    batch->slotted = false;
    batch->slotsUsed = 0;
    batch->slots.clear();
}

void StartSlottedBatch(DrawBatch* batch, uint32_t fvf, uint32_t stride) {
    StartBatch(batch, BatchKind::Triangles, fvf, stride);
    batch->slotted = true;
}

uint32_t TakeScissorSlot(DrawBatch* batch, const BatchRect& rect) {
    if (!batch->slotted) return 0;
    for (uint32_t k = 0; k < batch->slotsUsed; ++k) {
        const BatchRect& r = batch->slotRects[k];
        if (r.x == rect.x && r.y == rect.y && r.width == rect.width && r.height == rect.height)
            return k + 1;
    }
    // A full batch is left unchanged, so the caller can issue it, restart it and ask again, which
    // gives slot 1.
    if (batch->slotsUsed == kBatchScissorSlots) return 0;
    batch->slotRects[batch->slotsUsed] = rect;
    return ++batch->slotsUsed;
}

void StripTriangle(uint32_t i, uint32_t out[3]) {
    // Odd triangles swap their second and third vertices, so that every
    // triangle keeps the strip's winding and its first vertex.
    const uint32_t odd = i & 1u;
    out[0] = i;
    // Triangle 1 gives 1, 3, 2 and triangle 2 gives 2, 3, 4.
    out[1] = i + 1 + odd;
    out[2] = i + 2 - odd;
}

namespace {

void AddVertices(DrawBatch* batch, PrimitiveType type, uint32_t count, const void* vertices) {
    const auto* src = static_cast<const uint8_t*>(vertices);
    const size_t stride = batch->stride;
    ++batch->draws;
    if (type == kPtTriangleFan) {
        const uint32_t n = count + 2;
        // Must be read before vertexCount grows. Two fans of two triangles give firsts 0 and 4,
        // relative to the batch; Flush adds the stream position.
        batch->firsts.push_back(static_cast<int32_t>(batch->vertexCount));
        batch->counts.push_back(static_cast<int32_t>(n));
        batch->vertices.insert(batch->vertices.end(), src, src + n * stride);
        batch->vertexCount += n;
        return;
    }
    if (type == kPtTriangleList) {
        const size_t bytes = static_cast<size_t>(count) * 3 * stride;
        batch->vertices.insert(batch->vertices.end(), src, src + bytes);
        batch->vertexCount += count * 3;
        return;
    }
    const size_t at = batch->vertices.size();
    batch->vertices.resize(at + static_cast<size_t>(count) * 3 * stride);
    // Taken after the resize, which may move the storage.
    uint8_t* out = batch->vertices.data() + at;
    for (uint32_t t = 0; t < count; ++t) {
        uint32_t v[3];
        StripTriangle(t, v);
        for (uint32_t k = 0; k < 3; ++k, out += stride)
            std::memcpy(out, src + v[k] * stride, stride);
    }
    batch->vertexCount += count * 3;
}

}  // namespace

void AddToBatch(DrawBatch* batch, PrimitiveType type, uint32_t count, const void* vertices,
                uint32_t slot) {
    AddVertices(batch, type, count, vertices);
    // Resizing fills only the new entries, so vertices of earlier draws keep their slots.
    if (batch->slotted) batch->slots.resize(batch->vertexCount, static_cast<float>(slot));
}
