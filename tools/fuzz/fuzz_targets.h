// The loaders' fuzz targets: each runs one pure file parser over arbitrary
// bytes and checks what an accepted file promises (every draw range inside
// its buffer, known primitive types, texture slots in the table, buffer
// sizes that match the counts; pictures within the size limits with one
// pixel per position; prepared textures of power-of-two sizes holding the
// picture in their top-left corner). A broken promise traps. The libFuzzer
// executables in this folder call them; the test suite replays a corpus and
// the regression inputs (tools/fuzz/regressions) through the same
// functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/keyframes.h"
#include "assets/mesh.h"
#include "textures/picture_decode.h"
#include "textures/texture_prepare.h"
#include "textures/texture_table.h"

namespace fuzz_targets {

inline void Check(bool promise) {
    if (!promise) __builtin_trap();
}

inline void CheckMesh(const MeshData& m, uint32_t vertexSize) {
    Check(m.vertices.size() == static_cast<size_t>(m.vertexCount) * vertexSize);
    for (const DrawRange& d : m.drawList) {
        Check(d.type >= kPtPointList && d.type <= kPtTriangleFan);
        uint64_t needed = d.primitiveCount;
        if (d.type == kPtLineList) needed *= 2;
        if (d.type == kPtTriangleList) needed *= 3;
        if (d.type == kPtLineStrip && needed) needed += 1;
        if ((d.type == kPtTriangleStrip || d.type == kPtTriangleFan) && needed) needed += 2;
        Check(static_cast<uint64_t>(d.startVertex) + needed <= m.vertexCount);
    }
}

// Each returns 1 when the input was accepted, 0 when it was rejected with a fault.
inline int ColouredMesh(const uint8_t* data, size_t size) {
    MeshData m;
    std::string fault;
    if (!ParseColouredMesh(data, size, &m, &fault)) {
        Check(!fault.empty());
        return 0;
    }
    CheckMesh(m, kColouredVertexSize);
    return 1;
}

inline int BareMesh(const uint8_t* data, size_t size) {
    MeshData m;
    std::string fault;
    if (!ParseBareMesh(data, size, &m, &fault)) {
        Check(!fault.empty());
        return 0;
    }
    CheckMesh(m, kBareVertexSize);
    return 1;
}

inline int TexturedObjects(const uint8_t* data, size_t size) {
    std::vector<TexturedObjectData> objects;
    std::string fault;
    if (!ParseTexturedObjectList(data, size, &objects, &fault)) {
        Check(!fault.empty());
        return 0;
    }
    for (const TexturedObjectData& o : objects) {
        CheckMesh(o.mesh, kTexturedVertexSize);
        Check(o.textureSlot == -1 || (o.textureSlot >= 0 && o.textureSlot < kTextureSlots));
    }
    Check(size > 0 || objects.empty());
    return 1;
}

inline int PlainObjects(const uint8_t* data, size_t size) {
    std::vector<MeshData> objects;
    std::string fault;
    if (!ParsePlainObjectList(data, size, &objects, &fault)) {
        Check(!fault.empty());
        return 0;
    }
    for (const MeshData& m : objects) CheckMesh(m, kPlainVertexSize);
    return 1;
}

inline int Keyframes(const uint8_t* data, size_t size) {
    KeyframeTrack track;
    std::string fault;
    if (!ParseKeyframeTrack(data, size, &track, &fault)) {
        Check(!fault.empty());
        return 0;
    }
    Check(!track.keys.empty());
    Check(4 + track.keys.size() * sizeof(Key) <= size);
    // Sampling anywhere stays inside the track.
    const uint32_t count = static_cast<uint32_t>(track.keys.size());
    for (float f :
         {0.0f, 0.5f, static_cast<float>(count) - 0.5f, static_cast<float>(count) * 3.0f}) {
        const KeyPosition p = KeyIndex(f, count);
        Check(p.k < count);
        const Key k = InterpolateKey(track, p.k, p.m);
        (void)CameraMatrixFromKey(k);
        (void)ObjectMatrixFromKey(k);
    }
    return 1;
}

inline void CheckPicture(const Picture& p) {
    Check(p.width > 0 && p.height > 0);
    Check(p.width <= kMaxPictureSide && p.height <= kMaxPictureSide);
    Check(static_cast<uint64_t>(p.width) * p.height <= kMaxPicturePixels);
    Check(p.pixels.size() == static_cast<size_t>(p.width) * p.height);
}

using PictureDecoder = bool (*)(const uint8_t*, size_t, Picture*, std::string*, DecodeStopCheck);

inline int DecodedPicture(PictureDecoder decode, const uint8_t* data, size_t size) {
    Picture p;
    std::string fault;
    if (!decode(data, size, &p, &fault, nullptr)) {
        Check(!fault.empty());
        return 0;
    }
    CheckPicture(p);
    return 1;
}

inline int Jpeg(const uint8_t* data, size_t size) { return DecodedPicture(DecodeJpeg, data, size); }
inline int Png(const uint8_t* data, size_t size) { return DecodedPicture(DecodePng, data, size); }
inline int Gif(const uint8_t* data, size_t size) { return DecodedPicture(DecodeGif, data, size); }
inline int Targa(const uint8_t* data, size_t size) {
    return DecodedPicture(DecodeTarga, data, size);
}

// The preparation of a decoded picture. The first three bytes choose the
// settings (flags, then the device's largest texture width and height as
// powers of two from 1 to 4096); the rest is a picture file of any type.
constexpr size_t kPrepareSettingsBytes = 3;

inline PrepareSettings PrepareSettingsFrom(const uint8_t* data) {
    static const Format kFormats[] = {kFmtA8R8G8B8, kFmtR5G6B5, kFmtA4R4G4B4};
    PrepareSettings s{};
    s.flip = (data[0] & 1) != 0;
    s.mip = (data[0] & 2) != 0;
    s.format = kFormats[(data[0] >> 2) % 3];
    s.maxWidth = 1u << (data[1] % 13);
    s.maxHeight = 1u << (data[2] % 13);
    return s;
}

inline int Prepare(const uint8_t* data, size_t size) {
    if (size < kPrepareSettingsBytes) return 0;
    const PrepareSettings s = PrepareSettingsFrom(data);
    Picture picture;
    std::string fault;
    if (!DecodePicture(data + kPrepareSettingsBytes, size - kPrepareSettingsBytes, &picture,
                       &fault)) {
        Check(!fault.empty());
        return 0;
    }
    CheckPicture(picture);
    const PreparedImage image = PrepareImage(picture, s);
    Check(image.width >= 1 && image.width <= s.maxWidth && image.width <= picture.width);
    Check(image.height >= 1 && image.height <= s.maxHeight && image.height <= picture.height);
    Check((image.p2Width & (image.p2Width - 1)) == 0 && image.p2Width >= image.width);
    Check((image.p2Height & (image.p2Height - 1)) == 0 && image.p2Height >= image.height);
    Check(!s.mip || image.p2Width == image.p2Height);
    Check(image.pixelCount ==
          static_cast<size_t>(image.p2Width) * image.p2Height * (s.mip ? 2 : 1));
    Check(image.pixelBytes == image.pixelCount * PreparedBytesPerPixel(s.format));
    Check(image.pixels != nullptr);
    // A picture kept at its size in a 32-bit texture sits unchanged in the
    // top-left corner, on transparent black.
    if (s.format == kFmtA8R8G8B8 && image.width == picture.width &&
        image.height == picture.height) {
        const auto* texels = reinterpret_cast<const uint32_t*>(image.pixels.get());
        for (uint32_t y = 0; y < image.p2Height; y += 1 + image.p2Height / 64) {
            for (uint32_t x = 0; x < image.p2Width; x += 1 + image.p2Width / 64) {
                uint32_t want = 0;
                if (x < picture.width && y < picture.height) {
                    const uint32_t row = s.flip ? picture.height - 1 - y : y;
                    want = picture.pixels[static_cast<size_t>(row) * picture.width + x];
                }
                Check(texels[static_cast<size_t>(y) * image.p2Width + x] == want);
            }
        }
    }
    return 1;
}

}  // namespace fuzz_targets
