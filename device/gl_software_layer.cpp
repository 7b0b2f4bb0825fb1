/*
 * Gathers textured quads whose visible part is smaller than the quad, and draws many of them in
 * one call, each confined to its own scissor rectangle. TakeDraw tests the state and the quad,
 * trims it against the texture's footprint and adds it to one of two batches; a false result means
 * the device must draw it. The batches keep vertices, vertex format and rectangles but no other
 * state, so Flush has to run before the state changes. Footprints come from TextureWritten, and a
 * texture without one is never trimmed. FlushBatch gets program, state and vertex stream from the
 * host.
 */
#include "device/gl_software_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/device_defaults.h"
#include "device/gl_api.h"
#include "device/gl_profile.h"

namespace {

// A batch is issued once it holds this many vertices, so that the stream
// ring takes it in one piece.
constexpr uint32_t kSpriteVertexLimit = 16384;

// Every vertex of a four-vertex strip has rhw 1 (its positions are exact
// only without perspective).
bool UnitRhw(const VertexLayout& layout, const void* vertices, uint32_t stride) {
    // rhw follows the three floats x, y and z, hence 12 bytes. The values are copied out because a
    // caller's vertices need not be aligned for float.
    const auto* v = static_cast<const uint8_t*>(vertices) + layout.positionOffset + 12;
    for (int n = 0; n < 4; ++n, v += stride) {
        float rhw;
        std::memcpy(&rhw, v, sizeof rhw);
        if (rhw != 1.0f) return false;
    }
    return true;
}

// Whether the corners of a four-vertex strip lie inside the target with a
// pixel to spare: a sprite there is never clipped, with slots or without.
bool InsideTarget(const VertexLayout& layout, const void* vertices, uint32_t stride) {
    const auto* v = static_cast<const uint8_t*>(vertices) + layout.positionOffset;
    for (int n = 0; n < 4; ++n, v += stride) {
        float x, y;
        std::memcpy(&x, v, sizeof x);
        std::memcpy(&y, v + 4, sizeof y);
        // Written as a negated "inside" test so that a NaN coordinate, for which every comparison
        // is false, is refused.
        if (!(x >= 1.0f && y >= 1.0f && x <= static_cast<float>(kDeviceWidth) - 1.0f &&
              y <= static_cast<float>(kDeviceHeight) - 1.0f))
            return false;
    }
    return true;
}

}  // namespace

// The renderer's text holds more than the bare name, so the name is searched for within it.
bool GlSoftwareLayerFits(const std::string& renderer, bool scissorSlots) {
    return scissorSlots && renderer.find("llvmpipe") != std::string::npos;
}

// Old rectangles stay in slotRects; slotsUsed alone says which ones count.
void StartSpriteBatch(SpriteBatch* batch, uint32_t fvf, uint32_t stride) {
    StartBatch(&batch->triangles, fvf, stride);
    batch->slotsUsed = 0;
    batch->slots.clear();
}

// Slots are numbered from 1, which frees 0 to mean "full". Rectangles A, B, A give slots 1, 2, 1,
// so sprites with equal rectangles use up only one.
uint32_t TakeScissorSlot(SpriteBatch* batch, const GlRect& rect) {
    for (uint32_t k = 0; k < batch->slotsUsed; ++k)
        if (batch->slotRects[k] == rect) return k + 1;
    if (batch->slotsUsed == kSpriteScissorSlots) return 0;
    batch->slotRects[batch->slotsUsed] = rect;
    return ++batch->slotsUsed;
}

// The resize fills only the entries for the vertices just added; those of earlier sprites keep
// their slots. Slots and vertices must stay equal in number, as FlushBatch pairs them by index.
void AddSprite(SpriteBatch* batch, const void* vertices, uint32_t slot) {
    AddToBatch(&batch->triangles, kPtTriangleStrip, 2, vertices);
    batch->slots.resize(batch->triangles.vertexCount, static_cast<float>(slot));
}

bool GlSoftwareLayer::TakeDraw(const DeviceState& state, PrimitiveType type, uint32_t count,
                               const void* vertices, uint32_t stride, const VertexLayout& layout) {
    // A stride shorter than the layout would make the vertex reads run into the next vertex.
    if (type != kPtTriangleStrip || count != 2 || stride < layout.stride) return false;
    if (!stateKnown_) {
        sprites_ =
            state.textures[0] && TrimmableSpriteState(state, host_->CurrentKey(layout), layout);
        // Minified samples filtered within and between levels, magnified
        // ones within the level: a sampler without levels and the same
        // filter for both gives magnified samples alike.
        const GlSamplerParams p = SamplerParamsOf(state.stage[0]);
        // A positive bias could move a magnified sample on to a smaller level, so only a bias of
        // zero or less qualifies.
        firstLevelWhenMagnified_ =
            p.magFilter == GL_LINEAR &&
            (p.minFilter == GL_LINEAR_MIPMAP_LINEAR || p.minFilter == GL_LINEAR_MIPMAP_NEAREST) &&
            p.lodBias <= 0.0f;
        // The pointer survives later insertions into the map, but not the erasing of its entry.
        // That is why TextureReleased also clears stateKnown_.
        const auto found = footprints_.find(state.textures[0]);
        footprint_ = found != footprints_.end() ? &found->second : nullptr;
        stateKnown_ = true;
    }
    if (!sprites_ || !footprint_ || !UnitRhw(layout, vertices, stride) ||
        !InsideTarget(layout, vertices, stride))
        return false;
    SpriteBox part;
    bool magnified = false;
    const SpriteTrim trim =
        TrimSpriteQuad(layout, *footprint_, vertices, stride, &part, &magnified);
    // Nothing would be saved by trimming, so the device draws the quad in its ordinary way.
    if (trim == SpriteTrim::Whole) return false;
    GlRect scissor;
    // Taken but not gathered: the draw cannot change the target, so it is only counted.
    if (trim == SpriteTrim::Nothing || !SpriteScissor(state.viewport, part, &scissor)) {
        ++gl_count::gTotals.invisibleDraws;
        return true;
    }
    // Either batch may go out first: draws added to the target give the
    // same bytes in any order.
    AddToSpriteBatch(firstLevelWhenMagnified_ && magnified ? &magnified_ : &batch_, state, vertices,
                     stride, scissor);
    return true;
}

void GlSoftwareLayer::AddToSpriteBatch(SpriteBatch* batch, const DeviceState& state,
                                       const void* vertices, uint32_t stride,
                                       const GlRect& scissor) {
    const bool firstLevelOnly = batch == &magnified_;
    // A batch has one stride, since its start is given to GL as a vertex number. The format needs
    // no check, because a state change flushes first.
    if (batch->triangles.draws > 0 && batch->triangles.stride != stride)
        FlushBatch(batch, firstLevelOnly);
    if (batch->triangles.draws == 0) StartSpriteBatch(batch, state.fvf, stride);
    uint32_t slot = TakeScissorSlot(batch, scissor);
    // The sixteenth different rectangle finds no slot. Flushing leaves the batch without a format,
    // so it is started again before the slot is taken, which is then 1.
    if (slot == 0) {
        FlushBatch(batch, firstLevelOnly);
        StartSpriteBatch(batch, state.fvf, stride);
        slot = TakeScissorSlot(batch, scissor);
    }
    AddSprite(batch, vertices, slot);
    // Checked after adding, so a batch may pass the limit by part of one sprite but never by more.
    if (batch->triangles.vertexCount >= kSpriteVertexLimit) FlushBatch(batch, firstLevelOnly);
}

bool GlSoftwareLayer::SpriteScissor(const Viewport& viewport, const SpriteBox& part,
                                    GlRect* scissor) const {
    // Within the viewport's own scissor.
    const GlTargetSize target = host_->Target();
    const GlRect v = ViewportRect(viewport, target);
    const auto left = static_cast<float>(v.x), top = static_cast<float>(v.y);
    const float right = left + static_cast<float>(v.width);
    const float bottom = top + static_cast<float>(v.height);
    const auto scaled = static_cast<float>(target.scale);
    // The part is in unscaled pixels, the viewport's rectangle in target pixels. At scale 2, a
    // part from x 10.3 to 20.6 becomes 18 to 44, if the viewport reaches that far. The extra pixel
    // on each side only adds black, which leaves the target as it was.
    const float x0 = std::max(left, (std::floor(part.x0) - 1.0f) * scaled);
    const float x1 = std::min(right, (std::ceil(part.x1) + 1.0f) * scaled);
    const float y0 = std::max(top, (std::floor(part.y0) - 1.0f) * scaled);
    const float y1 = std::min(bottom, (std::ceil(part.y1) + 1.0f) * scaled);
    if (!(x0 < x1) || !(y0 < y1)) return false;
    *scissor = GlRect{static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0),
                      static_cast<GLsizei>(y1 - y0)};
    return true;
}

void GlSoftwareLayer::Flush() {
    FlushBatch(&batch_, false);
    FlushBatch(&magnified_, true);
}

// When PrepareDraw fails, the sprites are dropped and the batch is emptied all the same.
void GlSoftwareLayer::FlushBatch(SpriteBatch* batch, bool firstLevelOnly) {
    DrawBatch& t = batch->triangles;
    if (t.draws == 0) return;
    const VertexLayout layout = LayoutOfVertexFormat(t.fvf);
    if (host_->PrepareDraw(layout, true)) {
        // Has to follow PrepareDraw, which would otherwise set the sampler back.
        if (firstLevelOnly) host_->SampleFirstLevelOnly();
        // The slots go out after the vertices in the same stream, so that
        // one upload holds both.
        const size_t vertexBytes = t.vertices.size();
        const auto* slots = reinterpret_cast<const uint8_t*>(batch->slots.data());
        t.vertices.insert(t.vertices.end(), slots, slots + batch->slots.size() * sizeof(float));
        GLuint buffer = 0;
        GLsizeiptr offset = 0;
        host_->StreamVertices(layout, t.vertices.data(), t.vertices.size(), t.stride, &buffer,
                              &offset);
        const auto first = static_cast<uint32_t>(offset / t.stride);
        // Vertex i of the draw reads its slot at first + i.
        GlStateCache* cache = host_->Cache();
        // GL counts vertices from the start of the buffer, so the pointer is moved back by the
        // slots of the vertices before first. With stride 24, offset 240 and 144 bytes of
        // vertices, first is 10 and the pointer 240 + 144 - 40 = 344; vertex 10 then reads byte
        // 384, the first slot.
        cache->SetVertexAttrib(
            kGlSlotAttrib,
            GlVertexAttrib{true, buffer, 1, GL_FLOAT, false, sizeof(float),
                           static_cast<uintptr_t>(offset) + vertexBytes - first * sizeof(float)});
        // Every slot's scissor; the state cache's viewport call sets every
        // slot's viewport alike.
        for (uint32_t k = 0; k < batch->slotsUsed; ++k) {
            const GlRect& r = batch->slotRects[k];
            GlProfileSetScissorSlot(k + 1, r.x, r.y, r.width, r.height);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(t.vertexCount));
        // Switched off again so that later draws do not read slots from this array.
        cache->SetVertexAttrib(kGlSlotAttrib, GlVertexAttrib{false, 0, 0, 0, false, 0, 0});
    }
    StartSpriteBatch(batch, 0, 0);
}

void GlSoftwareLayer::TextureWritten(const Texture* texture, uint32_t width, uint32_t height,
                                     uint32_t levels, Format format, uint32_t level,
                                     const uint8_t* texels) {
    TextureFootprint& f = footprints_[texture];
    // A new entry has no levels, so a texture's first write always comes through here. The probe
    // passes no texels: it only asks whether the format can be examined, and f.known keeps the
    // answer.
    if (f.levels.size() != levels) {
        // Every level starts black.
        f.width = width;
        f.height = height;
        f.levels.assign(levels, TexelBox{});
        TexelBox probe;
        f.known = NonBlackBox(nullptr, 0, 0, format, &probe);
    }
    if (f.known && level < levels)
        NonBlackBox(texels, std::max(1u, width >> level), std::max(1u, height >> level), format,
                    &f.levels[level]);
    // The current state may use this texture and may have found no footprint for it before.
    stateKnown_ = false;
}

// A new texture may get the same address. If it also had as many levels, a leftover entry would
// pass for its own, with the old size and boxes.
void GlSoftwareLayer::TextureReleased(const Texture* texture) {
    footprints_.erase(texture);
    stateKnown_ = false;
}
