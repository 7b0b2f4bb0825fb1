// Mesh files (.q3d): fixed geometry as vertex records, 16-bit indices and a
// draw list. Loading expands the indices, so buffer vertex i is a copy of
// the record index i names, and the draw list addresses that unindexed
// buffer directly: one DrawPrimitive per draw range.
//
// Four layouts, all little-endian with no padding (after an odd index count
// the next 32-bit field is unaligned), none with a header:
//   coloured mesh        V, V x 28-byte records (xyz, normal, A8R8G8B8), N, N indices, R, R ranges
//   bare mesh            V, V x 12-byte records (xyz), N, N indices, R, R ranges
//   textured object list objects back to back: 4x4 world matrix, 16 reserved bytes, V,
//                        V x 28-byte records (xyz, diffuse, specular, u, v), N, N indices,
//                        texture slot (signed; -1 none), R, R ranges
//   plain object list    objects back to back: V, V x 24-byte records (xyz, normal), N, N
//                        indices, R, R ranges
// A draw range is 12 bytes: primitive type, start vertex, primitive count.
//
// Loaders take a data name ("pr0n\\star0.q3d"). Parsing is pure and checks
// everything against the file length before any device call; a missing,
// short or malformed file ends the program through FatalError with a message
// naming the file and the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/keyframes.h"
#include "device/device.h"

struct DrawRange {
    uint32_t type;         // PrimitiveType
    uint32_t startVertex;  // in the expanded buffer (= position in the index list)
    uint32_t primitiveCount;
    bool operator==(const DrawRange&) const = default;
};
using DrawList = std::vector<DrawRange>;

// Buffer vertex sizes (bytes) and formats of the four layouts.
constexpr uint32_t kColouredVertexSize = 36;  // xyz, normal, diffuse, u, v (u, v zero)
constexpr uint32_t kBareVertexSize = 16;      // xyz, diffuse (black, alpha 0)
constexpr uint32_t kTexturedVertexSize = 28;  // xyz, diffuse, specular, u, v
constexpr uint32_t kPlainVertexSize = 24;     // xyz, normal
constexpr uint32_t kColouredFvf = kFvfPosNormalDiffuseTex;    // 338
constexpr uint32_t kBareFvf = kFvfPosDiffuse;                 // 66
constexpr uint32_t kTexturedFvf = kFvfPosDiffuseSpecularTex;  // 450
constexpr uint32_t kPlainFvf = kFvfPosNormal;                 // 18

// What one mesh file may ask for, whatever its layout: the largest file of
// the data pack (fusion.q3d: 15 objects, 6,444 indices, 21 draw ranges;
// star0.q3d: 4,680 indices in one range) with a wide margin. Each draw
// range is a draw call every frame and each expanded vertex is memory and
// work, so a file past these is refused before anything is expanded:
// 256 Ki vertices take at most 9 MiB (36-byte vertices) and draw in a few
// milliseconds a frame.
constexpr uint32_t kMaxMeshObjects = 256;      // objects in an object list
constexpr uint32_t kMaxMeshDrawRanges = 1024;  // draw ranges, all objects together
constexpr uint32_t kMaxMeshVertices = 262144;  // indices (expanded vertices), all objects
// Vertices all the draw ranges draw together (ranges may overlap).
constexpr uint64_t kMaxMeshDrawnVertices = kMaxMeshVertices;

// ---------------------------------------------------------------- parsed (CPU) forms
// One mesh expanded into buffer vertices, ready to copy into a vertex buffer.
struct MeshData {
    std::vector<uint8_t> vertices;  // vertexCount x the layout's vertex size
    uint32_t vertexCount = 0;       // N, the index count of the file
    DrawList drawList;
};

struct TexturedObjectData {
    Matrix world;
    uint8_t reserved[16];
    int32_t textureSlot;  // -1 or 0..kTextureSlots-1
    MeshData mesh;
};

// Pure parses of a file image. False with `fault` set (naming the object,
// field or entry at fault) when the file is short or malformed or asks for
// more than the limits above. The single
// meshes ignore bytes after the draw list; an object list must end exactly
// at an object's end, and an empty file is an empty list.
bool ParseColouredMesh(const uint8_t* bytes, size_t size, MeshData* out, std::string* fault);
bool ParseBareMesh(const uint8_t* bytes, size_t size, MeshData* out, std::string* fault);
bool ParseTexturedObjectList(const uint8_t* bytes, size_t size,
                             std::vector<TexturedObjectData>* out, std::string* fault);
bool ParsePlainObjectList(const uint8_t* bytes, size_t size, std::vector<MeshData>* out,
                          std::string* fault);

// The 1.2 brightening of the textured layout's diffuse and specular
// colours: red, green and blue each times 1.2 in float, capped at 255,
// rounded to nearest; alpha unchanged.
uint32_t ScaleColour(uint32_t argb);

// ---------------------------------------------------------------- loaded forms
// A coloured or bare mesh. Owns its vertex buffer.
struct MeshBuffer {
    VertexBuffer* vertexBuffer = nullptr;  // null when the mesh has no vertices
    uint32_t vertexCount = 0;
    DrawList drawList;
    bool operator==(const MeshBuffer&) const = default;
};

// One object of a textured list. Owns its vertex buffer; the texture
// belongs to the texture table.
struct TexturedObject {
    Matrix world;
    uint8_t reserved[16];  // kept with the object, never read
    VertexBuffer* vertexBuffer;
    // The slot whose texture the object shows, looked up at each draw; -1
    // when the file names none or the slot had no texture at load time
    // (the object then draws untextured for the whole run).
    int32_t textureSlot;
    DrawList drawList;
    TexturedObject* next;
};

// One object of a plain list. Owns its vertex buffer and its track.
struct PlainObject {
    KeyframeTrack track;  // empty after loading; attached by the scene
    VertexBuffer* vertexBuffer;
    DrawList drawList;
    PlainObject* next;
};

MeshBuffer LoadColouredMesh(const char* name);
MeshBuffer LoadBareMesh(const char* name);
// The list runs in reverse file order (each object is put at the head).
// The slots the file names should be resident: their textures are taken now.
TexturedObject* LoadTexturedObjectList(const char* name);
// The list runs in file order (each object is appended at the tail).
PlainObject* LoadPlainObjectList(const char* name);

// SetStreamSource(0, buffer, vertexSize), then one DrawPrimitive per range
// in list order. The caller sets the vertex format, transforms, texture and
// states first.
void DrawRanges(VertexBuffer* buffer, uint32_t vertexSize, const DrawList& drawList);

void ReleaseMeshBuffer(MeshBuffer* mesh);
void ReleaseObjectList(TexturedObject* head);
void ReleaseObjectList(PlainObject* head);
