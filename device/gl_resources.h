// The OpenGL back end's resources: textures and vertex and index buffers
// (each with a copy in memory that locks hand out), and the stream rings
// that carry vertices drawn from user memory.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"
#include "device/gl_api.h"
#include "device/gl_state_cache.h"

class GlTexture;
class GlVertexBuffer;
class GlIndexBuffer;

// What a resource needs of the device that made it.
class GlResourceOwner {
public:
    virtual GlStateCache* Cache() = 0;
    // Called before a resource's GL storage changes, so that draws the
    // device has gathered but not issued still see the old contents.
    virtual void BeforeResourceWrite() = 0;
    // A texture level's texels (tightly packed) have gone to GL.
    virtual void TextureWritten(const GlTexture* texture, uint32_t level,
                                const uint8_t* texels) = 0;
    virtual void Released(GlTexture* texture) = 0;
    virtual void Released(GlVertexBuffer* buffer) = 0;
    virtual void Released(GlIndexBuffer* buffer) = 0;

protected:
    ~GlResourceOwner() = default;
};

class GlTexture final : public Texture {
public:
    GlTexture(GlResourceOwner* owner, uint32_t w, uint32_t h, uint32_t levels, Format f);
    uint32_t GetLevelCount() const override { return static_cast<uint32_t>(shadow_.size()); }
    DeviceResult GetLevelDesc(uint32_t level, LevelDesc* desc) const override;
    DeviceResult LockRect(uint32_t level, LockedRect* locked, uint32_t flags) override;
    DeviceResult UnlockRect(uint32_t level) override;
    void Release() override;
    // The device goes first: the GL name is gone, the object stays.
    void Orphan();

    GLuint id = 0;

private:
    GlResourceOwner* owner_;
    uint32_t width_, height_;
    Format format_;
    std::vector<std::vector<uint8_t>> shadow_;  // each level tightly packed
};

// Vertex and index buffers keep a copy in memory that locks hand out;
// unlocking sends the locked bytes to the GL buffer. Locks may nest (a range
// locked while another is held): the bytes of all of them go out together
// when the outermost lock is released. A buffer keeps to the one binding
// point of its kind (vertex data or index data): WebGL never lets index data
// be bound anywhere else, nor other data as index data.
class GlBufferStore {
public:
    GlBufferStore(GlResourceOwner* owner, uint32_t length, GLenum target);
    DeviceResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    DeviceResult Unlock();
    uint32_t Length() const { return static_cast<uint32_t>(shadow_.size()); }
    void DeleteGl();
    void Orphan();

    GLuint id = 0;
    GlResourceOwner* owner;

private:
    // Binds the buffer to its target through the owner's state cache.
    void Bind();
    std::vector<uint8_t> shadow_;
    GLenum target_;
    uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;  // union of the held locks
    uint32_t lockDepth_ = 0;                                  // locks held
};

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(GlResourceOwner* owner, uint32_t length)
        : store(owner, length, GL_ARRAY_BUFFER) {}
    DeviceResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return store.Lock(offset, size, data, flags);
    }
    DeviceResult Unlock() override { return store.Unlock(); }
    uint32_t Length() const override { return store.Length(); }
    void Release() override;

    GlBufferStore store;
};

class GlIndexBuffer final : public IndexBuffer {
public:
    GlIndexBuffer(GlResourceOwner* owner, uint32_t length, Format f)
        : store(owner, length, GL_ELEMENT_ARRAY_BUFFER), format(f) {}
    DeviceResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return store.Lock(offset, size, data, flags);
    }
    DeviceResult Unlock() override { return store.Unlock(); }
    uint32_t Length() const override { return store.Length(); }
    void Release() override;

    GlBufferStore store;
    Format format;
};

// Vertices drawn from user memory go through two ring buffers that stay
// mapped where the context allows; a mapped ring is reused only after the
// draws that read it are done (copies into an unmapped one are ordered by
// GL itself).
class GlStreamRings {
public:
    void Create(GlStateCache* cache, bool persistent);
    void Delete(GlStateCache* cache);
    // Copies `bytes` of vertices `stride` bytes long into the current ring
    // and says where they are: at a whole multiple of the stride, so that a
    // draw can read them as vertex number offset / stride of an array that
    // starts at the ring's beginning, and successive draws of one vertex
    // format keep the same vertex arrays.
    void Stream(GlStateCache* cache, const void* data, GLsizeiptr bytes, GLsizeiptr stride,
                GLuint* buffer, GLsizeiptr* offset);

private:
    struct Ring {
        GLuint id = 0;
        uint8_t* mapped = nullptr;  // null: no persistent mapping, upload by copy
        GLsync fence = nullptr;
    };
    Ring rings_[2];
    int ring_ = 0;
    GLsizeiptr offset_ = 0, size_ = 4 << 20;
    bool persistent_ = false;
};
