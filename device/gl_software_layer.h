// The OpenGL back end's speed-ups for a renderer that fills every fragment
// on the processor, kept apart from its core draw path: the device makes
// the layer only where the renderer is Mesa's llvmpipe (and the option is
// on, device/device_options.h), and asks it first for every draw from user
// memory it is about to draw.
//
// It trims sprites (gl_sprite_trim.h): a textured screen quad added
// to the target whose texture is black around a smaller picture, such as a
// comet sprite, is drawn only over the part of it where the filtered
// texture can be other than black, and not at all where no sample can be.
// The trimmed sprites go out in batches of their own, each sprite with a
// scissor rectangle of its own: one of the scissor slots 1 to 15 of the
// draw, chosen per vertex in the vertex shader, each slot's viewport the
// whole target and its scissor the sprite's part, so that every corner
// lands exactly where it lands without slots. llvmpipe blends an 8-bit
// target by adding 8-bit values with saturation, so draws added to the
// target give the same bytes in any order: the sprites' batch can go out
// beside the other draws in their state. The pixels are byte for byte those
// of the whole quads.
//
// A trimmed sprite that magnifies its texture over the whole quad (fewer
// texels than pixels along both axes, gl_sprite_trim.h) samples only the
// texture's first level, with the magnification filter, where the state
// filters minified samples linearly between levels and magnified ones
// linearly too: such sprites go out in a batch of their own through a
// sampler without levels, which gives the same samples without working out
// a level of detail per pixel.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "device/device.h"
#include "device/gl_batch.h"
#include "device/gl_fixed_state.h"
#include "device/gl_program_key.h"
#include "device/gl_sprite_trim.h"
#include "device/gl_state_cache.h"
#include "device/vertex_format.h"

// What the layer needs of the device it speeds up.
class GlSoftwareHost {
public:
    // The program key of the current state for draws of `layout`.
    virtual const ProgramKey& CurrentKey(const VertexLayout& layout) = 0;
    // Program (with scissor slots or without), fixed state, uniforms and
    // textures of the current state for a draw of `layout`; false when the
    // program cannot be made.
    virtual bool PrepareDraw(const VertexLayout& layout, bool scissorSlots) = 0;
    // Copies `size` bytes of vertices `stride` apart into the stream and
    // points the layout's attributes at them: the buffer, and the offset
    // the bytes start at (a whole number of vertices).
    virtual void StreamVertices(const VertexLayout& layout, const void* bytes, size_t size,
                                uint32_t stride, GLuint* buffer, GLsizeiptr* offset) = 0;
    virtual GlStateCache* Cache() = 0;
    virtual GlTargetSize Target() const = 0;
    // Stage 0's sampler, until the next PrepareDraw, takes its
    // minification filter from its magnification filter: no levels.
    virtual void SampleFirstLevelOnly() = 0;

protected:
    ~GlSoftwareHost() = default;
};

// Whether the device makes the layer for a renderer (GL_RENDERER's text)
// that offers scissor slots or not.
bool GlSoftwareLayerFits(const std::string& renderer, bool scissorSlots);

// A batch of trimmed sprites: their triangles, the scissor slots in use and
// their rectangles (slot k at k - 1), and the slot of every vertex. A draw
// added with slot k (1 .. kSpriteScissorSlots) is filled only inside the
// batch's rectangle k.
constexpr uint32_t kSpriteScissorSlots = 15;

struct SpriteBatch {
    DrawBatch triangles;
    uint32_t slotsUsed = 0;
    GlRect slotRects[kSpriteScissorSlots];
    std::vector<float> slots;
};

void StartSpriteBatch(SpriteBatch* batch, uint32_t fvf, uint32_t stride);
// The slot for `rect`: one that already has it, or the next free one; 0
// when all are taken (the batch must be issued first).
uint32_t TakeScissorSlot(SpriteBatch* batch, const GlRect& rect);
// Adds a four-vertex strip in slot `slot`.
void AddSprite(SpriteBatch* batch, const void* vertices, uint32_t slot);

class GlSoftwareLayer {
public:
    explicit GlSoftwareLayer(GlSoftwareHost* host) : host_(host) {}

    // A draw from user memory that the device is about to draw in `state`:
    // true when the layer took it (gathered it, or found that it changes
    // nothing); false leaves it to the device.
    bool TakeDraw(const DeviceState& state, PrimitiveType type, uint32_t count,
                  const void* vertices, uint32_t stride, const VertexLayout& layout);
    // Issues what it gathered: the device calls it wherever it issues its
    // own gathered draws (before a state change, another kind of draw, a
    // clear, a resource write, Present or a read-back).
    void Flush();
    // The state changed: what the layer worked out from it is worked out
    // again at the next draw.
    void StateChanged() { stateKnown_ = false; }
    // A texture level's texels (w x h, tightly packed, in the texture's
    // format) were written; the texture has `levels` levels, level 0 being
    // width x height.
    void TextureWritten(const Texture* texture, uint32_t width, uint32_t height, uint32_t levels,
                        Format format, uint32_t level, const uint8_t* texels);
    void TextureReleased(const Texture* texture);

private:
    // The viewport's scissor narrowed to a sprite's part, with a pixel to
    // spare on each side; false when nothing of it is left.
    bool SpriteScissor(const Viewport& viewport, const SpriteBox& part, GlRect* scissor) const;
    void AddToSpriteBatch(SpriteBatch* batch, const DeviceState& state, const void* vertices,
                          uint32_t stride, const GlRect& scissor);
    void FlushBatch(SpriteBatch* batch, bool firstLevelOnly);

    GlSoftwareHost* host_;
    // Whether draws in the current state are sprites that can be trimmed,
    // whether its sampler gives magnified sprites the samples of its first
    // level alone, and the footprint of its stage-0 texture: worked out
    // once per state.
    bool stateKnown_ = false;
    bool sprites_ = false;
    bool firstLevelWhenMagnified_ = false;
    const TextureFootprint* footprint_ = nullptr;
    // Every texture's footprint, from its levels as last written.
    std::unordered_map<const Texture*, TextureFootprint> footprints_;
    SpriteBatch batch_;
    SpriteBatch magnified_;  // sprites drawn through a sampler without levels
};
