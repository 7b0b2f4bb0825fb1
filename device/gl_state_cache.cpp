/*
 * Filters state changes on their way to the OpenGL context: a setter compares its argument with
 * the copy held in a Held member and calls GL, directly or through the GlProfile helpers, only if
 * they differ or the copy is unknown. The copies must match the context, so a GL call made
 * elsewhere on the same state needs Invalidate afterwards. Texture and vertex attribute setters
 * first pass through ActiveUnit and BindArrayBuffer, since GL applies those calls to the current
 * unit or buffer.
 */
#include "device/gl_state_cache.h"

#include <initializer_list>

#include "device/gl_profile.h"

// Makes no GL call. A fresh Held has known false, so even a value equal to its zero default is
// sent next time.
void GlStateCache::Invalidate() { *this = GlStateCache{}; }

void GlStateCache::UseProgram(GLuint program) {
    if (program_.Update(program)) glUseProgram(program);
}

namespace {

void Capability(Held<bool>& held, GLenum cap, bool on) {
    if (!held.Update(on)) return;
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

}  // namespace

void GlStateCache::SetBlend(bool enabled, GLenum src, GLenum dst) {
    Capability(blend_, GL_BLEND, enabled);
    // With blending off the factors are neither sent nor recorded, so blendFunc_ still tells what
    // the context has. After ONE/ONE, a disabled call with other factors and then ONE/ONE enabled
    // again, only glEnable is issued.
    if (enabled && blendFunc_.Update(BlendFunc{src, dst})) glBlendFunc(src, dst);
}

void GlStateCache::SetDepthTest(bool enabled, GLenum func) {
    Capability(depthTest_, GL_DEPTH_TEST, enabled);
    if (enabled && depthFunc_.Update(func)) glDepthFunc(func);
}

void GlStateCache::SetDepthMask(bool write) {
    if (depthMask_.Update(write)) glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void GlStateCache::SetCull(GLenum cull) {
    Capability(cullOn_, GL_CULL_FACE, cull != 0);
    if (cull != 0 && cullFace_.Update(cull)) glCullFace(cull);
}

void GlStateCache::SetDepthClamp(bool on) {
    if (depthClamp_.Update(on)) GlProfileSetDepthClamp(on);
}

void GlStateCache::SetFillMode(uint32_t fillMode) {
    if (fillMode_.Update(fillMode)) GlProfileSetFillMode(fillMode);
}

void GlStateCache::SetViewport(const GlRect& r) {
    if (viewport_.Update(r)) glViewport(r.x, r.y, r.width, r.height);
}

void GlStateCache::SetScissorTest(bool on) { Capability(scissorTest_, GL_SCISSOR_TEST, on); }

void GlStateCache::SetScissor(const GlRect& r) {
    if (scissor_.Update(r)) glScissor(r.x, r.y, r.width, r.height);
}

void GlStateCache::SetDepthRange(float nearZ, float farZ) {
    if (depthRange_.Update(FloatPair{nearZ, farZ})) glDepthRange(nearZ, farZ);
}

void GlStateCache::SetColourMask(bool r, bool g, bool b, bool a) {
    // One bit per channel, so a single compare covers all four: red, green and blue without alpha
    // give 1 + 2 + 4 = 7.
    const uint32_t mask = (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u);
    if (colourMask_.Update(mask)) glColorMask(r, g, b, a);
}

void GlStateCache::SetClearColour(float r, float g, float b, float a) {
    if (clearColour_.Update(Colour{r, g, b, a})) glClearColor(r, g, b, a);
}

void GlStateCache::SetClearDepth(float z) {
    if (clearDepth_.Update(z)) glClearDepth(z);
}

void GlStateCache::ActiveUnit(int unit) {
    if (activeUnit_.Update(unit)) glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void GlStateCache::BindTexture(int unit, GLuint texture) {
    // Tested before ActiveUnit, so a repeated bind does not switch units either. The unit must be
    // in 0..kGlTextureUnits-1; nothing here checks it.
    if (textures_[unit].known && textures_[unit].value == texture) return;
    ActiveUnit(unit);
    textures_[unit].Update(texture);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void GlStateCache::BindSampler(int unit, GLuint sampler) {
    if (samplers_[unit].Update(sampler)) glBindSampler(static_cast<GLuint>(unit), sampler);
}

// Values are held by index, not by sampler name, so an index must keep standing for the same
// sampler object until Invalidate.
void GlStateCache::SetSamplerParams(int index, GLuint sampler, const GlSamplerParams& p) {
    Held<GlSamplerParams>& held = samplerParams_[index];
    const bool known = held.known;
    // Copied before Update overwrites it; the tests below need the old values to send only the
    // parameters that changed.
    const GlSamplerParams before = held.value;
    if (!held.Update(p)) return;
    if (!known || before.minFilter != p.minFilter)
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(p.minFilter));
    if (!known || before.magFilter != p.magFilter)
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(p.magFilter));
    if (!known || before.wrapS != p.wrapS)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(p.wrapS));
    if (!known || before.wrapT != p.wrapT)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(p.wrapT));
    if (!known || before.lodBias != p.lodBias) GlProfileSetSamplerLodBias(sampler, p.lodBias);
}

void GlStateCache::BindArrayBuffer(GLuint buffer) {
    if (arrayBuffer_.Update(buffer)) glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GlStateCache::BindElementBuffer(GLuint buffer) {
    if (elementBuffer_.Update(buffer)) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void GlStateCache::SetVertexAttrib(int index, const GlVertexAttrib& a) {
    Held<GlVertexAttrib>& held = attribs_[index];
    const bool known = held.known;
    const GlVertexAttrib before = held.value;
    if (!held.Update(a)) return;
    const auto i = static_cast<GLuint>(index);
    if (!known || before.enabled != a.enabled) {
        if (a.enabled) {
            glEnableVertexAttribArray(i);
        } else {
            glDisableVertexAttribArray(i);
        }
    }
    // The new layout is recorded though GL was not given it. That is harmless because the test
    // below also asks for before.enabled, so enabling the array again always sends the pointer.
    if (!a.enabled) return;
    if (known && before.enabled && before.buffer == a.buffer && before.size == a.size &&
        before.type == a.type && before.normalised == a.normalised && before.stride == a.stride &&
        before.offset == a.offset)
        return;
    // glVertexAttribPointer captures whichever buffer is bound to GL_ARRAY_BUFFER, so this bind
    // has to come first.
    BindArrayBuffer(a.buffer);
    glVertexAttribPointer(i, a.size, a.type, a.normalised ? GL_TRUE : GL_FALSE, a.stride,
                          reinterpret_cast<const void*>(a.offset));
}

void GlStateCache::BindFramebuffers(GLuint read, GLuint draw) {
    // One GL_FRAMEBUFFER call sets both targets when both need the same name. With 0 and 0 held,
    // asking for 5 and 5 takes one call; with 5 and 0 held, only the draw target is bound.
    if (read == draw && (!readFramebuffer_.known || readFramebuffer_.value != read) &&
        (!drawFramebuffer_.known || drawFramebuffer_.value != draw)) {
        readFramebuffer_.Update(read);
        drawFramebuffer_.Update(draw);
        glBindFramebuffer(GL_FRAMEBUFFER, read);
        return;
    }
    if (readFramebuffer_.Update(read)) glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    if (drawFramebuffer_.Update(draw)) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
}

// The entry stays known, now as 0, matching the context. If name 7 is deleted and handed out
// again, the next BindTexture of 7 differs from 0 and is issued.
void GlStateCache::ForgetTexture(GLuint texture) {
    for (Held<GLuint>& t : textures_)
        if (t.known && t.value == texture) t.value = 0;
}

// Bindings become a known 0, but attributes become unknown as a whole, so the next SetVertexAttrib
// sends both the enable state and, if enabled, the pointer, even for an identical description.
void GlStateCache::ForgetBuffer(GLuint buffer) {
    for (Held<GLuint>* b : {&arrayBuffer_, &elementBuffer_})
        if (b->known && b->value == buffer) b->value = 0;
    // Arrays that read the buffer now read nothing; set them again.
    for (Held<GlVertexAttrib>& a : attribs_)
        if (a.known && a.value.buffer == buffer) a.known = false;
}
