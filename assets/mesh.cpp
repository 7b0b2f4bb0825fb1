// Mesh file parsing, expansion into vertex buffers, drawing and release.
#include "assets/mesh.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "assets/data_file.h"
#include "textures/texture_table.h"

// Parses mesh files of four layouts, builds vertex buffers from them, and draws and frees the
// result. The parsers share ParseMeshBody, which checks counts, indices and draw ranges before it
// expands a vertex, so the loaders get only ranges that lie inside their buffer. Indices are
// resolved here: a buffer holds one vertex per index, and drawing needs no index buffer. Parse
// faults come back as text, which the loaders hand to DataFileFault, and that doesn't return.
// Loading needs gDevice, and a textured list also needs gTextures filled first.
static_assert(std::endian::native == std::endian::little,
              "vertex records are copied byte for byte from little-endian files");

namespace {

// Selects the record size, the vertex size and the way ExpandVertex fills a vertex. Textured also
// has a texture slot field between the indices and the draw range count.
enum class Layout { Coloured, Bare, Textured, Plain };

// The sizes differ where ExpandVertex adds bytes: a Coloured record of 28 bytes becomes 36, a Bare
// one of 12 becomes 16. Each vertexSize must match what ExpandVertex writes, or neighbouring
// vertices overlap.
struct LayoutInfo {
    uint32_t recordSize;  // bytes per vertex record in the file
    uint32_t vertexSize;  // bytes per buffer vertex
};

LayoutInfo InfoOf(Layout layout) {
    switch (layout) {
    case Layout::Coloured: return {28, kColouredVertexSize};
    case Layout::Bare: return {12, kBareVertexSize};
    case Layout::Textured: return {28, kTexturedVertexSize};
    case Layout::Plain: return {24, kPlainVertexSize};
    }
    return {0, 0};
}

// Vertices drawn by `count` primitives, without the 32-bit wrap a large
// count from a file could cause.
uint64_t VerticesOf(uint32_t type, uint32_t count) {
    // Widened first: 3 * 0x80000000 would wrap to 0x80000000 in 32 bits.
    const uint64_t c = count;
    switch (type) {
    case kPtPointList: return c;
    case kPtLineList: return 2 * c;
    // Lines in a strip share end points, so 3 lines take 4 vertices. Zero lines must give 0, not
    // 1, or an empty range at the buffer's end would be refused.
    case kPtLineStrip: return c == 0 ? 0 : c + 1;
    case kPtTriangleList: return 3 * c;
    case kPtTriangleStrip:
    case kPtTriangleFan: return c == 0 ? 0 : c + 2;
    }
    return 0;
}

// Accepts every value between the two constants, so VerticesOf must have a case for each: a type
// it doesn't know counts as 0 vertices and would pass the bounds check.
bool KnownPrimitive(uint32_t type) { return type >= kPtPointList && type <= kPtTriangleFan; }

// Buffer vertex from the vertex record at `rec`.
void ExpandVertex(Layout layout, const uint8_t* rec, uint8_t* out) {
    switch (layout) {
    case Layout::Coloured:
        std::memcpy(out, rec, 28);    // position, normal, colour as they are
        std::memset(out + 28, 0, 8);  // u, v: generated when drawn
        break;
    case Layout::Bare:
        std::memcpy(out, rec, 12);
        std::memset(out + 12, 0, 4);  // black, alpha 0
        break;
    case Layout::Textured: {
        std::memcpy(out, rec, 28);
        for (int c = 0; c < 2; ++c) {  // diffuse at 12, specular at 16
            // Scaled once here, at load, so the buffer already holds the brightened colours and
            // drawing must not scale them again.
            const uint32_t scaled = ScaleColour(LoadU32(rec + 12 + 4 * c));
            std::memcpy(out + 12 + 4 * c, &scaled, 4);
        }
        break;
    }
    case Layout::Plain: std::memcpy(out, rec, 24); break;
    }
}

// What the meshes of one file have taken so far, against the limits.
struct FileTotals {
    // Counts indices, not records, since each index becomes a buffer vertex. The totals are 64-bit
    // so that adding 32-bit counts from many objects can't wrap before they meet a limit.
    uint64_t vertices = 0;
    uint64_t drawRanges = 0;
    // Kept apart from `vertices` because ranges may overlap: two ranges over the same 300 vertices
    // add 600 here.
    uint64_t drawnVertices = 0;
};

// V, the records, N, the indices, (the texture slot), R and the draw list,
// checked and expanded. `where` prefixes every fault ("" or "object 2: ").
bool ParseMeshBody(ByteReader& r, Layout layout, const std::string& where, MeshData* out,
                   int32_t* textureSlot, FileTotals* totals, std::string* fault) {
    const LayoutInfo info = InfoOf(layout);
    uint32_t v = 0, n = 0, rangeCount = 0;
    int32_t slot = -1;
    const uint8_t* records = nullptr;
    const uint8_t* indices = nullptr;
    const uint8_t* ranges = nullptr;
    // Each Take runs only when its count was read, and the reader stays failed after a fault. The
    // single Failed() test below therefore covers all three pointers, and none may be used before
    // it.
    if (r.U32(&v, "vertex count")) records = r.Take(v, info.recordSize, "vertex records");
    if (r.U32(&n, "index count")) indices = r.Take(n, 2, "indices");
    if (layout == Layout::Textured) r.I32(&slot, "texture slot");
    if (r.U32(&rangeCount, "draw range count")) ranges = r.Take(rangeCount, 12, "draw list");
    if (r.Failed()) {
        *fault = where + r.Fault();
        return false;
    }
    totals->vertices += n;
    totals->drawRanges += rangeCount;
    if (totals->vertices > kMaxMeshVertices) {
        *fault = where + std::to_string(n) + " indices make more than " +
                 std::to_string(kMaxMeshVertices) +
                 " vertices in the file, more than a mesh may have";
        return false;
    }
    if (totals->drawRanges > kMaxMeshDrawRanges) {
        *fault = where + std::to_string(rangeCount) + " draw ranges make more than " +
                 std::to_string(kMaxMeshDrawRanges) + " in the file, more than a mesh may have";
        return false;
    }
    // Every index is checked before any vertex is expanded, because expansion turns the index
    // straight into a record address. With no records, the first index already fails.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t index = LoadU16(indices + 2 * static_cast<size_t>(i));
        if (index >= v) {
            *fault = where + "index " + std::to_string(i) + " is " + std::to_string(index) +
                     ", not below the vertex count " + std::to_string(v);
            return false;
        }
    }
    // -1 means no texture. Any other slot must be in range here, since LoadTexturedObjectList uses
    // it to index gTextures without another check.
    if (layout == Layout::Textured && slot != -1 && (slot < 0 || slot >= kTextureSlots)) {
        *fault = where + "texture slot " + std::to_string(slot) + " is neither -1 nor a slot 0.." +
                 std::to_string(kTextureSlots - 1);
        return false;
    }
    // From here on a fault leaves `out` partly filled, so callers must not use it after a false
    // return.
    out->drawList.resize(rangeCount);
    for (uint32_t i = 0; i < rangeCount; ++i) {
        const uint8_t* p = ranges + 12 * static_cast<size_t>(i);
        DrawRange d{LoadU32(p), LoadU32(p + 4), LoadU32(p + 8)};
        if (!KnownPrimitive(d.type)) {
            *fault = where + "draw range " + std::to_string(i) + " has unknown primitive type " +
                     std::to_string(d.type);
            return false;
        }
        // Added in 64 bits, so a start near the 32-bit limit can't wrap round to a small sum. With
        // n = 6, two listed triangles from vertex 3 need 3 + 6 = 9 and are refused, while from
        // vertex 0 they just fit.
        if (static_cast<uint64_t>(d.startVertex) + VerticesOf(d.type, d.primitiveCount) > n) {
            *fault = where + "draw range " + std::to_string(i) + " (" +
                     std::to_string(d.primitiveCount) + " primitives of type " +
                     std::to_string(d.type) + " from vertex " + std::to_string(d.startVertex) +
                     ") runs past the " + std::to_string(n) + " vertices of its buffer";
            return false;
        }
        totals->drawnVertices += VerticesOf(d.type, d.primitiveCount);
        if (totals->drawnVertices > kMaxMeshDrawnVertices) {
            *fault = where + "draw range " + std::to_string(i) +
                     " takes the vertices drawn in the file past " +
                     std::to_string(kMaxMeshDrawnVertices) + ", more than a mesh may draw";
            return false;
        }
        out->drawList[i] = d;
    }
    out->vertexCount = n;
    out->vertices.resize(static_cast<size_t>(n) * info.vertexSize);
    // Buffer vertex i is a copy of the record that index i names: indices 0, 1, 2, 2, 1, 3 give
    // six vertices, with records 1 and 2 written twice. Draw ranges count in these expanded
    // vertices, not in records.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t index = LoadU16(indices + 2 * static_cast<size_t>(i));
        ExpandVertex(layout, records + static_cast<size_t>(index) * info.recordSize,
                     out->vertices.data() + static_cast<size_t>(i) * info.vertexSize);
    }
    if (textureSlot) *textureSlot = slot;
    return true;
}

// The totals start at zero because the file holds a single mesh. Bytes after its draw list are
// left unread.
bool ParseSingleMesh(Layout layout, const uint8_t* bytes, size_t size, MeshData* out,
                     std::string* fault) {
    ByteReader r(bytes, size);
    *out = MeshData{};
    FileTotals totals;
    return ParseMeshBody(r, layout, "", out, nullptr, &totals, fault);
}

// The offset is where the object starts, so the third object at byte 512 gives "object 2 (at
// offset 512): ".
std::string ObjectPrefix(size_t index, size_t offset) {
    return "object " + std::to_string(index) + " (at offset " + std::to_string(offset) + "): ";
}

// Whether an object list may hold an object after the `count` it has.
bool ObjectAllowed(size_t count, const std::string& where, std::string* fault) {
    // `count` is the number already parsed, so a list of exactly kMaxMeshObjects passes and only
    // bytes after it bring the fault.
    if (count < kMaxMeshObjects) return true;
    *fault = where + "more than " + std::to_string(kMaxMeshObjects) +
             " objects, more than an object list may have";
    return false;
}

// A vertex buffer holding the expanded vertices, or null for an empty
// mesh. A buffer the device can't make or fill is a loading failure.
VertexBuffer* MakeVertexBuffer(const char* name, const MeshData& mesh, uint32_t vertexSize,
                               uint32_t fvf) {
    if (mesh.vertexCount == 0) return nullptr;
    // A 32-bit product that relies on the parser having held vertexCount to kMaxMeshVertices.
    // Raising that limit or a vertex size means checking that it still fits.
    const uint32_t length = mesh.vertexCount * vertexSize;
    VertexBuffer* vb = nullptr;
    if (gDevice->CreateVertexBuffer(length, kUsageWriteOnly, fvf, kPoolManaged, &vb) != kOk ||
        !vb) {
        DataFileFault(name, "can't create its vertex buffer");
    }
    void* data = nullptr;
    if (vb->Lock(0, length, &data, kLockNone) != kOk || !data) {
        // Released first, because DataFileFault doesn't return.
        vb->Release();
        DataFileFault(name, "can't fill its vertex buffer");
    }
    std::memcpy(data, mesh.vertices.data(), length);
    vb->Unlock();
    return vb;
}

// `fvf` must describe the vertex that ExpandVertex writes for `layout`; nothing here compares the
// two.
MeshBuffer LoadSingleMesh(const char* name, Layout layout, uint32_t fvf) {
    const std::vector<uint8_t> bytes = ReadDataFile(name, DataKind::Mesh);
    MeshData data;
    std::string fault;
    if (!ParseSingleMesh(layout, bytes.data(), bytes.size(), &data, &fault)) {
        DataFileFault(name, fault);
    }
    MeshBuffer mesh;
    mesh.vertexBuffer = MakeVertexBuffer(name, data, InfoOf(layout).vertexSize, fvf);
    mesh.vertexCount = data.vertexCount;
    mesh.drawList = std::move(data.drawList);
    return mesh;
}

}  // namespace

uint32_t ScaleColour(uint32_t argb) {
    uint32_t out = argb & 0xFF000000u;
    // Visits the three low bytes and leaves alpha as it is. A channel of 100 becomes 120, and 255
    // becomes 306, held at 255; unclamped, 306 would spill into the next channel.
    for (int shift = 0; shift <= 16; shift += 8) {
        float v = static_cast<float>((argb >> shift) & 0xFFu) * 1.2f;
        if (v > 255.0f) v = 255.0f;
        out |= static_cast<uint32_t>(std::nearbyint(v)) << shift;
    }
    return out;
}

bool ParseColouredMesh(const uint8_t* bytes, size_t size, MeshData* out, std::string* fault) {
    return ParseSingleMesh(Layout::Coloured, bytes, size, out, fault);
}

bool ParseBareMesh(const uint8_t* bytes, size_t size, MeshData* out, std::string* fault) {
    return ParseSingleMesh(Layout::Bare, bytes, size, out, fault);
}

bool ParseTexturedObjectList(const uint8_t* bytes, size_t size,
                             std::vector<TexturedObjectData>* out, std::string* fault) {
    ByteReader r(bytes, size);
    out->clear();
    FileTotals totals;
    // The file has no object count, so objects are read until the bytes run out, and an empty file
    // is a valid empty list. Each pass either consumes bytes or returns false, so the loop ends.
    while (r.Offset() < r.Size()) {
        const std::string where = ObjectPrefix(out->size(), r.Offset());
        // Tested before the object is read, so a list that is too long is refused without parsing
        // the extra object.
        if (!ObjectAllowed(out->size(), where, fault)) return false;
        TexturedObjectData object{};
        const uint8_t* matrix = r.Take(1, 64, "world matrix");
        const uint8_t* reserved = r.Take(1, 16, "reserved bytes");
        if (r.Failed()) {
            *fault = where + r.Fault();
            return false;
        }
        for (int i = 0; i < 16; ++i) {
            // Sixteen floats, row by row: number 5 goes to m[1][1] and number 12 to m[3][0], the
            // start of the translation row.
            const uint32_t bits = LoadU32(matrix + 4 * i);
            std::memcpy(&object.world.m[i / 4][i % 4], &bits, 4);
        }
        std::memcpy(object.reserved, reserved, 16);
        if (!ParseMeshBody(r, Layout::Textured, where, &object.mesh, &object.textureSlot, &totals,
                           fault)) {
            return false;
        }
        // Objects are added only when complete. After a fault, `out` still holds the ones parsed
        // before it.
        out->push_back(std::move(object));
    }
    return true;
}

bool ParsePlainObjectList(const uint8_t* bytes, size_t size, std::vector<MeshData>* out,
                          std::string* fault) {
    ByteReader r(bytes, size);
    out->clear();
    // Shared by every object in the file, so many small objects meet the same limits as one large
    // one.
    FileTotals totals;
    while (r.Offset() < r.Size()) {
        const std::string where = ObjectPrefix(out->size(), r.Offset());
        if (!ObjectAllowed(out->size(), where, fault)) return false;
        MeshData mesh;
        if (!ParseMeshBody(r, Layout::Plain, where, &mesh, nullptr, &totals, fault)) return false;
        out->push_back(std::move(mesh));
    }
    return true;
}

MeshBuffer LoadColouredMesh(const char* name) {
    return LoadSingleMesh(name, Layout::Coloured, kColouredFvf);
}

MeshBuffer LoadBareMesh(const char* name) { return LoadSingleMesh(name, Layout::Bare, kBareFvf); }

TexturedObject* LoadTexturedObjectList(const char* name) {
    const std::vector<uint8_t> bytes = ReadDataFile(name, DataKind::ObjectList);
    std::vector<TexturedObjectData> objects;
    std::string fault;
    if (!ParseTexturedObjectList(bytes.data(), bytes.size(), &objects, &fault)) {
        DataFileFault(name, fault);
    }
    TexturedObject* head = nullptr;
    for (TexturedObjectData& data : objects) {
        // The list owns its nodes and their vertex buffers; ReleaseObjectList frees both.
        auto* o = new TexturedObject{};
        o->world = data.world;
        std::memcpy(o->reserved, data.reserved, sizeof o->reserved);
        o->vertexBuffer = MakeVertexBuffer(name, data.mesh, kTexturedVertexSize, kTexturedFvf);
        // Decided once, at load: a slot whose texture isn't there yet becomes -1 and stays so,
        // even if the texture is made later.
        o->textureSlot =
            data.textureSlot >= 0 && gTextures[data.textureSlot].texture ? data.textureSlot : -1;
        o->drawList = std::move(data.mesh.drawList);
        o->next = head;  // at the head: the list runs last object first
        head = o;
    }
    return head;
}

PlainObject* LoadPlainObjectList(const char* name) {
    const std::vector<uint8_t> bytes = ReadDataFile(name, DataKind::ObjectList);
    std::vector<MeshData> objects;
    std::string fault;
    if (!ParsePlainObjectList(bytes.data(), bytes.size(), &objects, &fault)) {
        DataFileFault(name, fault);
    }
    PlainObject* head = nullptr;
    // Points at the link to fill next, at first `head` itself, so the first object needs no
    // special case and an empty file returns null.
    PlainObject** tail = &head;
    for (MeshData& data : objects) {
        auto* o = new PlainObject{};
        o->vertexBuffer = MakeVertexBuffer(name, data, kPlainVertexSize, kPlainFvf);
        o->drawList = std::move(data.drawList);
        o->next = nullptr;  // at the tail: the list runs in file order
        *tail = o;
        tail = &o->next;
    }
    return head;
}

// Sets only the stream. The vertex format, textures and render states must already be in place,
// and vertexSize must be the one the buffer was filled with, or the device steps through it
// wrongly.
void DrawRanges(VertexBuffer* buffer, uint32_t vertexSize, const DrawList& drawList) {
    gDevice->SetStreamSource(0, buffer, vertexSize);
    for (const DrawRange& d : drawList) {
        gDevice->DrawPrimitive(static_cast<PrimitiveType>(d.type), d.startVertex, d.primitiveCount);
    }
}

// Leaves the mesh empty, so a second call finds a null buffer and releases nothing.
void ReleaseMeshBuffer(MeshBuffer* mesh) {
    if (mesh->vertexBuffer) mesh->vertexBuffer->Release();
    mesh->vertexBuffer = nullptr;
    mesh->vertexCount = 0;
    mesh->drawList.clear();
}

void ReleaseObjectList(TexturedObject* head) {
    while (head) {
        // Read before the delete, since the node's memory is gone afterwards. The caller's own
        // head pointer isn't cleared and must not be used again.
        TexturedObject* next = head->next;
        if (head->vertexBuffer) head->vertexBuffer->Release();
        delete head;
        head = next;
    }
}

void ReleaseObjectList(PlainObject* head) {
    while (head) {
        PlainObject* next = head->next;
        // Null for an object without vertices. The buffer belongs to the device and needs Release,
        // while the draw list goes with the node.
        if (head->vertexBuffer) head->vertexBuffer->Release();
        delete head;  // frees its track with it
        head = next;
    }
}
