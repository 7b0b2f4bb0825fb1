/*
 * Each texture level and buffer keeps a copy in memory: locks hand out pointers into that copy,
 * and unlocking sends bytes from it to GL. An unlock that uploads first calls the owner's
 * BeforeResourceWrite, then binds through the state cache so that the cache keeps matching GL.
 * Release tells the owner, deletes the GL name and then the object, while Orphan clears owner and
 * name so that a later unlock or Release makes no GL call. The stream rings stand apart: they take
 * a caller's vertices directly, append them to one of two GL buffers and switch when it is full.
 */
#include "device/gl_resources.h"

#include <algorithm>
#include <cstring>

#include "device/gl_profile.h"
#include "device/vertex_format.h"

// ------------------------------------------------------------------ textures

GlTexture::GlTexture(GlResourceOwner* owner, uint32_t w, uint32_t h, uint32_t levels, Format f)
    : owner_(owner), width_(w), height_(h), format_(f) {
    // A 256 x 64 texture gets 9 levels: the longer side halves eight times before it reaches 1.
    if (levels == 0) {  // the full chain down to 1 x 1
        levels = 1;
        for (uint32_t s = std::max(w, h); s > 1; s /= 2) ++levels;
    }
    const uint32_t bpp = TexelBytesOf(f);
    const GlPixelFormat pf = GlProfileTextureFormat(f);
    glGenTextures(1, &id);
    owner_->Cache()->BindTexture(kGlUploadUnit, id);
    // GL must be told where the chain ends: with its default maximum level, a shorter chain would
    // leave the texture incomplete for filters that use levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    // Rows are tightly packed. GL's default alignment of 4 would expect padding after any row
    // whose length is not a multiple of four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    std::vector<uint8_t> scratch;
    for (uint32_t i = 0; i < levels; ++i) {
        // The shorter side stops at 1 while the longer goes on halving: level 7 of 256 x 64 is 2 x
        // 1.
        const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
        shadow_.emplace_back(static_cast<size_t>(lw) * lh * bpp, 0);
        glTexImage2D(
            GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(pf.internal),
            static_cast<GLsizei>(lw), static_cast<GLsizei>(lh), 0, pf.format, pf.type,
            GlProfileTexels(f, shadow_.back().data(), static_cast<size_t>(lw) * lh, &scratch));
    }
}

DeviceResult GlTexture::GetLevelDesc(uint32_t level, LevelDesc* desc) const {
    if (level >= shadow_.size()) return kFail;
    desc->format = format_;
    desc->width = std::max(1u, width_ >> level);
    desc->height = std::max(1u, height_ >> level);
    return kOk;
}

// No GL call and no record of the lock: the caller writes straight into the level's copy, and the
// flags are ignored. The pointer stays good for the texture's life, as the copies are never
// resized after construction.
DeviceResult GlTexture::LockRect(uint32_t level, LockedRect* locked, uint32_t) {
    if (level >= shadow_.size()) return kFail;
    locked->pitch = static_cast<int32_t>(std::max(1u, width_ >> level) * TexelBytesOf(format_));
    locked->bits = shadow_[level].data();
    return kOk;
}

// Sends the whole level, since LockRect kept no range. An orphaned texture still succeeds, with
// only its copy in memory changed.
DeviceResult GlTexture::UnlockRect(uint32_t level) {
    if (level >= shadow_.size()) return kFail;
    if (!id || !owner_) return kOk;
    owner_->BeforeResourceWrite();
    const GlPixelFormat pf = GlProfileTextureFormat(format_);
    owner_->Cache()->BindTexture(kGlUploadUnit, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const uint32_t lw = std::max(1u, width_ >> level), lh = std::max(1u, height_ >> level);
    std::vector<uint8_t> scratch;
    glTexSubImage2D(
        GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(lw),
        static_cast<GLsizei>(lh), pf.format, pf.type,
        GlProfileTexels(format_, shadow_[level].data(), static_cast<size_t>(lw) * lh, &scratch));
    // The owner gets the copy in the texture's own format, not the texels that GlProfileTexels
    // returned for GL.
    owner_->TextureWritten(this, level, shadow_[level].data());
    return kOk;
}

// The cache has to forget the name because GL may give the same number to a new texture, and a
// stale entry could then make a needed bind look redundant. The object must come from new and must
// not be touched afterwards.
void GlTexture::Release() {
    if (owner_) {
        owner_->Released(this);
        if (id) {
            glDeleteTextures(1, &id);
            owner_->Cache()->ForgetTexture(id);
        }
    }
    delete this;
}

void GlTexture::Orphan() {
    owner_ = nullptr;
    id = 0;
}

// ------------------------------------------------------------------ buffers

GlBufferStore::GlBufferStore(GlResourceOwner* o, uint32_t length, GLenum target)
    : owner(o), shadow_(length, 0), target_(target) {
    glGenBuffers(1, &id);
    Bind();
    // A buffer of length 0 still gets one byte of GL storage, though Length() reports 0.
    glBufferData(target_, static_cast<GLsizeiptr>(std::max(1u, length)), nullptr, GL_DYNAMIC_DRAW);
}

void GlBufferStore::Bind() {
    if (target_ == GL_ELEMENT_ARRAY_BUFFER) {
        owner->Cache()->BindElementBuffer(id);
    } else {
        owner->Cache()->BindArrayBuffer(id);
    }
}

// A size of 0 means everything from the offset to the end. The range is compared with length -
// offset, because offset + size could wrap around in 32 bits. A failed lock leaves the depth
// unchanged, so it must not be matched by an Unlock.
DeviceResult GlBufferStore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    const uint32_t length = Length();
    if (offset > length) return kFail;
    if (size == 0) size = length - offset;
    if (size > length - offset) return kFail;
    if (lockDepth_ == 0) {
        lockOffset_ = offset;
        lockSize_ = size;
        lockFlags_ = flags;
    } else {
        // The union is one span, gaps included: bytes 0 to 63 held and 128 to 159 added give
        // offset 0, size 160. The bytes between are simply sent again as the copy holds them.
        const uint32_t end = std::max(lockOffset_ + lockSize_, offset + size);
        lockOffset_ = std::min(lockOffset_, offset);
        lockSize_ = end - lockOffset_;
        // Read-only only when every held lock is; discard when any is.
        lockFlags_ = (lockFlags_ & flags & kLockReadOnly) | ((lockFlags_ | flags) & ~kLockReadOnly);
    }
    ++lockDepth_;
    *data = shadow_.data() + offset;
    return kOk;
}

// Inner unlocks only count down. The last one uploads the union, unless it is empty, read-only
// throughout or the buffer is orphaned. An Unlock without a lock does nothing.
DeviceResult GlBufferStore::Unlock() {
    if (lockDepth_ == 0) return kOk;
    if (--lockDepth_ > 0) return kOk;
    if (!id || !owner || lockSize_ == 0 || (lockFlags_ & kLockReadOnly)) return kOk;
    owner->BeforeResourceWrite();
    Bind();
    // New storage loses all the old bytes, so a discard sends the whole copy and not just the
    // locked span.
    if (lockFlags_ & kLockDiscard) {
        // Fresh storage: draws still in flight keep the old contents.
        glBufferData(target_, static_cast<GLsizeiptr>(shadow_.size()), shadow_.data(),
                     GL_DYNAMIC_DRAW);
    } else {
        // Plain and NOOVERWRITE locks: only the locked bytes change. (A
        // copy is cheaper here than an unsynchronised mapping, which makes
        // the software rasterizer finish its pending work first.)
        glBufferSubData(target_, lockOffset_, lockSize_, shadow_.data() + lockOffset_);
    }
    return kOk;
}

// Clearing the name makes a second call harmless, and after Orphan there is nothing left to
// delete.
void GlBufferStore::DeleteGl() {
    if (id) {
        glDeleteBuffers(1, &id);
        if (owner) owner->Cache()->ForgetBuffer(id);
    }
    id = 0;
}

void GlBufferStore::Orphan() {
    owner = nullptr;
    id = 0;
}

// The owner hears of the release while the GL name still exists. DeleteGl needs the owner too, so
// the object goes last.
void GlVertexBuffer::Release() {
    if (store.owner) store.owner->Released(this);
    store.DeleteGl();
    delete this;
}

void GlIndexBuffer::Release() {
    if (store.owner) store.owner->Released(this);
    store.DeleteGl();
    delete this;
}

// ------------------------------------------------------------------ stream rings

void GlStreamRings::Create(GlStateCache* cache, bool persistent) {
    persistent_ = persistent;
    for (Ring& r : rings_) {
        glGenBuffers(1, &r.id);
        cache->BindArrayBuffer(r.id);
        if (persistent_) {
            r.mapped = GlProfileMapPersistent(GL_ARRAY_BUFFER, size_);
        } else {
            glBufferData(GL_ARRAY_BUFFER, size_, nullptr, GL_STREAM_DRAW);
        }
    }
    ring_ = 0;
    offset_ = 0;
}

// Unmapping acts on the bound buffer, hence the bind first. Resetting each ring clears its fence
// and mapping, so Create can follow at once, as it does when Stream grows the rings.
void GlStreamRings::Delete(GlStateCache* cache) {
    for (Ring& r : rings_) {
        if (r.fence) glDeleteSync(r.fence);
        if (r.mapped) {
            cache->BindArrayBuffer(r.id);
            GlProfileUnmap(GL_ARRAY_BUFFER);
        }
        if (r.id) {
            glDeleteBuffers(1, &r.id);
            cache->ForgetBuffer(r.id);
        }
        r = Ring{};
    }
}

void GlStreamRings::Stream(GlStateCache* cache, const void* data, GLsizeiptr bytes,
                           GLsizeiptr stride, GLuint* buffer, GLsizeiptr* offset) {
    // Once this holds no longer, a draw fits in an empty ring. With 4 MiB rings, a 5 MiB draw
    // doubles them to 8 MiB.
    if (bytes + stride > size_) {  // grow both rings
        Delete(cache);
        while (size_ < bytes + stride) size_ *= 2;
        Create(cache, persistent_);
    }
    // Whole vertices from the start of the ring.
    offset_ = (offset_ + stride - 1) / stride * stride;
    if (offset_ + bytes > size_) {
        // Fence the ring just filled and move to the other one, waiting
        // for the draws that last read it. Copies into an unmapped ring
        // are ordered by GL itself and need no fence (WebGL could not wait
        // for one here).
        if (rings_[ring_].mapped)
            rings_[ring_].fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        ring_ ^= 1;
        Ring& next = rings_[ring_];
        if (next.fence) {
            // The flush bit sends the fence itself to the GPU, without which the wait could run to
            // its limit. That limit is in nanoseconds: one second.
            glClientWaitSync(next.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
            glDeleteSync(next.fence);
            next.fence = nullptr;
        }
        offset_ = 0;
    }
    Ring& r = rings_[ring_];
    if (r.mapped) {
        std::memcpy(r.mapped + offset_, data, static_cast<size_t>(bytes));
    } else {
        cache->BindArrayBuffer(r.id);
        glBufferSubData(GL_ARRAY_BUFFER, offset_, bytes, data);
    }
    *buffer = r.id;
    *offset = offset_;
    // The next call rounds this up to its own stride: after 100 bytes, a stride of 24 starts at
    // byte 120, which is vertex 5.
    offset_ += bytes;
}
