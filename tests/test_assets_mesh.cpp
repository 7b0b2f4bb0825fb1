// Mesh files: expansion into unindexed buffers for all four layouts, colour
// scaling, list orders, drawing by draw list, release, and bad files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asset_files.h"
#include "assets/mesh.h"
#include "platform/platform.h"
#include "test_support.h"
#include "textures/texture_table.h"

using namespace testing_support;
using namespace asset_files;

namespace {

// Checks how mesh files become vertex buffers and draw calls. A test builds file bytes from
// records in memory, writes them to the data folder, runs a loader and compares the recorded
// buffer contents with what each index should have produced. Single meshes give a MeshBuffer;
// object files give a linked list whose nodes each own a buffer, and releasing either must bring
// the live buffer count back to zero. The fixture routes loading to its folder and device calls to
// a recorder that it owns and deletes. Tests also share gTextures, gDevice and gFatalMessages, so
// they reset what they use.
class MeshFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform();
        device = InstallRecorder();
        device->keepAfterRelease = true;  // ShutDown releases the device
        SetDataRoot(folder.Root());
    }
    void TearDown() override {
        SetDataRoot("");
        SetFatalHandler(nullptr);
        delete device;
    }
    // The bytes a vertex buffer was filled with (its whole contents).
    static const std::vector<uint8_t>& Contents(VertexBuffer* vb) {
        // The cast holds because the recorder made the buffer. The reference points into that
        // buffer, so it must not be used after the mesh is released.
        return static_cast<RecordedVertexBuffer*>(vb)->data;
    }
    // Gives null if the log has no such call. The result points at the log's own entry, so read it
    // before the log is cleared.
    const RecordedCall* LastCreate() const {
        const auto creates = device->CallsOf(CallKind::CreateVertexBuffer);
        return creates.empty() ? nullptr : creates.back();
    }
    DataFolder folder{"mesh"};
    RecordingDevice* device = nullptr;
};

// Copies the bytes because a field may sit at an offset that is not aligned for a direct read. The
// caller must leave four bytes from at onwards; nothing checks it.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Same rule as U32At, with the four bytes taken as float bits.
float FAt(const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Coloured meshes keep their colours unscaled, and these values would show a change: ScaleColour
// would turn the 0x11 of the first record, 17, into 20. Three records make 0 to 2 the valid
// indices.
const std::vector<ColouredRecord> kColoured = {
    {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f, 0x80112233u},
    {-1.5f, 0.25f, 9.0f, 1.0f, 0.0f, 0.0f, 0xFFFFFFFFu},
    {4.0f, -8.0f, 0.5f, 0.0f, -1.0f, 0.0f, 0x00C0FFEEu},
};

}  // namespace

// Index lists of odd and even length, repeated indices and an empty draw
// list, each expanded into a coloured and a bare buffer.
TEST_F(MeshFileTest, SingleMeshesExpandEveryIndexIntoItsOwnVertex) {
    struct Case {
        const char* name;
        std::vector<uint16_t> indices;
        std::vector<Range> ranges;
    };
    // Three indices take 6 bytes, so in the coloured file the draw range count starts at 4 + 84 +
    // 4 + 6 = 98, which is not a multiple of 4. In the third case the strip of 3 triangles uses 3
    // + 2 = 5 vertices and the point list starts at vertex 4, so both ranges end exactly at the
    // last of the 5 vertices.
    const Case cases[] = {
        {"odd index count: unaligned draw range count", {2, 0, 1}, {{kPtTriangleList, 0, 1}}},
        {"even index count", {0, 1, 2, 2, 1, 0}, {{kPtTriangleList, 0, 2}}},
        {"one record named many times",
         {1, 1, 1, 1, 0},
         {{kPtTriangleStrip, 0, 3}, {kPtPointList, 4, 1}}},
        {"no draw ranges", {0, 2, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = static_cast<uint32_t>(c.indices.size());
        // Coloured: position, normal and colour bit for bit, u and v zero.
        folder.Write("pr0n\\c.q3d", ColouredMeshFile(kColoured, c.indices, c.ranges));
        // Without this the lock and unlock counts below would include calls from the case before.
        device->ClearLog();
        MeshBuffer coloured = LoadColouredMesh("pr0n\\c.q3d");
        ASSERT_NE(LastCreate(), nullptr);
        // A coloured vertex takes 36 bytes: position 12, normal 12, colour 4, u and v 8. The
        // buffer is sized by the index count, not by the three records in the file.
        EXPECT_EQ(LastCreate()->args[0], n * 36);
        EXPECT_EQ(LastCreate()->args[1], kUsageWriteOnly);
        EXPECT_EQ(LastCreate()->args[2], 338u);
        EXPECT_EQ(LastCreate()->args[3], kPoolManaged);
        const auto locks = device->CallsOf(CallKind::LockVertexBuffer);
        ASSERT_EQ(locks.size(), 1u);
        // The whole buffer is filled under one lock that starts at 0 and covers every vertex.
        EXPECT_EQ(locks[0]->args[0], 0u);
        EXPECT_EQ(locks[0]->args[1], n * 36);
        EXPECT_EQ(locks[0]->args[2], 0u);
        EXPECT_EQ(device->CallsOf(CallKind::UnlockVertexBuffer).size(), 1u);
        EXPECT_EQ(coloured.vertexCount, n);
        const std::vector<uint8_t>& cv = Contents(coloured.vertexBuffer);
        for (uint32_t i = 0; i < n; ++i) {
            // Vertex i is a copy of the record that index i names. With indices 2, 0, 1, bytes 0
            // to 35 come from record 2 and bytes 36 to 71 from record 0.
            const ColouredRecord& r = kColoured[c.indices[i]];
            const float expected[6] = {r.x, r.y, r.z, r.nx, r.ny, r.nz};
            EXPECT_EQ(std::memcmp(&cv[i * 36], expected, 24), 0) << i;
            EXPECT_EQ(U32At(cv, i * 36 + 24), r.colour) << i;
            EXPECT_EQ(U32At(cv, i * 36 + 28), 0u);
            EXPECT_EQ(U32At(cv, i * 36 + 32), 0u);
        }
        ASSERT_EQ(coloured.drawList.size(), c.ranges.size());
        for (size_t k = 0; k < c.ranges.size(); ++k) {
            EXPECT_EQ(coloured.drawList[k].type, c.ranges[k].type);
            EXPECT_EQ(coloured.drawList[k].startVertex, c.ranges[k].start);
            EXPECT_EQ(coloured.drawList[k].primitiveCount, c.ranges[k].count);
        }

        // Drawing: the stream, then one DrawPrimitive per range in order.
        device->ClearLog();
        // The list holds vertex positions, not index positions to look up, because the buffer is
        // already expanded; ranges go to DrawPrimitive as the file gave them.
        DrawRanges(coloured.vertexBuffer, kColouredVertexSize, coloured.drawList);
        const auto streams = device->CallsOf(CallKind::SetStreamSource);
        // The stream is set once even when the draw list is empty, as in the last case.
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0]->object, coloured.vertexBuffer);
        EXPECT_EQ(streams[0]->args[1], 36u);
        const auto draws = device->CallsOf(CallKind::DrawPrimitive);
        ASSERT_EQ(draws.size(), c.ranges.size());
        for (size_t k = 0; k < draws.size(); ++k) {
            EXPECT_EQ(draws[k]->args[0], c.ranges[k].type);
            EXPECT_EQ(draws[k]->args[1], c.ranges[k].start);
            EXPECT_EQ(draws[k]->args[2], c.ranges[k].count);
            EXPECT_FALSE(draws[k]->outOfRange);
        }
        ReleaseMeshBuffer(&coloured);
        // The pointer is cleared with the release, so the caller is not left with a dangling
        // buffer.
        EXPECT_EQ(coloured.vertexBuffer, nullptr);

        // Bare: position, then a black diffuse with alpha 0.
        std::vector<Point> points;
        // The same positions without normals or colours, so both layouts are checked with the same
        // indices and ranges.
        for (const auto& r : kColoured) points.push_back({r.x, r.y, r.z});
        folder.Write("pr0n\\b.q3d", BareMeshFile(points, c.indices, c.ranges));
        MeshBuffer bare = LoadBareMesh("pr0n\\b.q3d");
        // A bare vertex takes 16 bytes, 12 of position and 4 of diffuse. The diffuse is not in the
        // file, whose records are 12 bytes long; the loader adds it.
        EXPECT_EQ(LastCreate()->args[0], n * 16);
        EXPECT_EQ(LastCreate()->args[2], 66u);
        const std::vector<uint8_t>& bv = Contents(bare.vertexBuffer);
        ASSERT_EQ(bv.size(), n * 16u);
        for (uint32_t i = 0; i < n; ++i) {
            const Point& p = points[c.indices[i]];
            EXPECT_EQ(FAt(bv, i * 16), p.x);
            EXPECT_EQ(FAt(bv, i * 16 + 4), p.y);
            EXPECT_EQ(FAt(bv, i * 16 + 8), p.z);
            EXPECT_EQ(U32At(bv, i * 16 + 12), 0u);
        }
        EXPECT_EQ(bare.drawList.size(), c.ranges.size());
        ReleaseMeshBuffer(&bare);
        // Both meshes of this case are gone by now, so a leak shows up in the case that caused it.
        EXPECT_EQ(device->liveVertexBuffers, 0);
    }
}

TEST_F(MeshFileTest, EmptyDrawListDrawsNothing) {
    // The file has three vertices and no ranges, so a fallback that drew the whole buffer would be
    // noticed.
    folder.Write("pr0n\\c.q3d", ColouredMeshFile(kColoured, {0, 1, 2}, {}));
    MeshBuffer mesh = LoadColouredMesh("pr0n\\c.q3d");
    device->ClearLog();
    DrawRanges(mesh.vertexBuffer, kColouredVertexSize, mesh.drawList);
    EXPECT_TRUE(device->CallsOf(CallKind::DrawPrimitive).empty());
    ReleaseMeshBuffer(&mesh);
}

TEST(ColourScaling, RedGreenBlueTimesOnePointTwoCappedAlphaKept) {
    struct Case {
        uint8_t in, out;
    };
    // The product is rounded to nearest, then capped: 3 gives 3.6 and so 4, 212 gives 254.4 and so
    // 254, 213 gives 255.6, which rounds to 256 and is cut to 255.
    const Case cases[] = {{0, 0}, {100, 120}, {212, 254}, {213, 255}, {255, 255}, {1, 1}, {3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        // One channel is set at a time, with the others zero, so spill into a neighbour would
        // show. Green 213 must give 0x5A00FF00; without the cap, 256 would carry into red.
        for (int shift : {0, 8, 16}) {
            const uint32_t in = 0x5A000000u | static_cast<uint32_t>(c.in) << shift;
            EXPECT_EQ(ScaleColour(in), 0x5A000000u | static_cast<uint32_t>(c.out) << shift);
        }
        // Alpha is never scaled.
        EXPECT_EQ(ScaleColour(static_cast<uint32_t>(c.in) << 24), static_cast<uint32_t>(c.in)
                                                                      << 24);
    }
}

TEST_F(MeshFileTest, TexturedListRunsLastObjectFirstWithScaledColoursAndSlotTextures) {
    Texture* t5 = nullptr;
    Texture* t33 = nullptr;
    // The test holds these two references itself and puts the pointers in the table before
    // loading, because the expected slots below depend on the table.
    device->CreateTexture(8, 8, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t5);
    device->CreateTexture(8, 8, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t33);
    gTextures[5].texture = t5;
    gTextures[33].texture = t33;

    // Three objects, told apart by their matrices, slots and reserved bytes.
    // The middle one has an odd index count, so its slot field is unaligned.
    std::vector<TexturedObjectSpec> specs(3);
    const int32_t slots[3] = {5, -1, 33};
    const std::vector<uint16_t> indices[3] = {{0, 1, 2}, {1, 0, 1, 2, 2}, {2, 1, 0, 0, 1, 2}};
    for (int o = 0; o < 3; ++o) {
        TexturedObjectSpec& s = specs[o];
        // Every object gets its own numbers, so a node with another object's data cannot pass:
        // object 2 has matrix values from 200.5 and reserved bytes from 32.
        for (int i = 0; i < 16; ++i) s.world[i] = static_cast<float>(o * 100 + i) + 0.5f;
        for (int i = 0; i < 16; ++i) s.reserved[i] = static_cast<uint8_t>(o * 16 + i);
        s.records = {{0.0f, 1.0f, 2.0f, 0xFF64D4D5u, 0x00000000u, 0.25f, 0.75f},
                     {3.0f, 4.0f, 5.0f, 0x01FF0064u, 0x80D50064u, 1.0f, 0.0f},
                     {6.0f, 7.0f, 8.0f + o, 0x12345678u, 0xFFFFFFFFu, 0.5f, 0.5f}};
        s.indices = indices[o];
        s.slot = slots[o];
        s.ranges = {{kPtTriangleList, 0, 1}};
    }
    Bytes file;
    // The records follow each other without a count in front, so the loader finds the end of the
    // list by reaching the end of the file.
    for (const auto& s : specs) file.Append(TexturedObjectRecord(s));
    folder.Write("pr0n\\fusion.q3d", file);

    TexturedObject* head = LoadTexturedObjectList("pr0n\\fusion.q3d");
    const TexturedObject* o = head;
    // The list runs against file order: the head is object 2 and the last node is object 0.
    for (int expected = 2; expected >= 0; --expected) {
        SCOPED_TRACE(expected);
        ASSERT_NE(o, nullptr);
        const TexturedObjectSpec& s = specs[expected];
        EXPECT_EQ(std::memcmp(o->world.m, s.world, 64), 0);
        EXPECT_EQ(std::memcmp(o->reserved, s.reserved, 16), 0);
        // A node keeps the file's slot only if the table has a texture there, and gets -1
        // otherwise. With slots 5 and 33 filled, the nodes from file object 0 to 2 expect 5, -1
        // and 33.
        const bool shown = s.slot >= 0 && gTextures[s.slot].texture != nullptr;
        EXPECT_EQ(o->textureSlot, shown ? s.slot : -1);
        ASSERT_EQ(o->drawList.size(), 1u);
        const std::vector<uint8_t>& v = Contents(o->vertexBuffer);
        // A textured vertex takes 28 bytes: position at 0, diffuse at 12, specular at 16, u at 20
        // and v at 24. Both colours pass through ScaleColour, unlike those of a coloured mesh.
        ASSERT_EQ(v.size(), s.indices.size() * 28);
        for (size_t i = 0; i < s.indices.size(); ++i) {
            const TexturedRecord& r = s.records[s.indices[i]];
            EXPECT_EQ(FAt(v, i * 28), r.x);
            EXPECT_EQ(FAt(v, i * 28 + 8), r.z);
            EXPECT_EQ(U32At(v, i * 28 + 12), ScaleColour(r.diffuse));
            EXPECT_EQ(U32At(v, i * 28 + 16), ScaleColour(r.specular));
            EXPECT_EQ(FAt(v, i * 28 + 20), r.u);
            EXPECT_EQ(FAt(v, i * 28 + 24), r.v);
        }
        o = o->next;
    }
    EXPECT_EQ(o, nullptr);
    // Spot checks of the scaling through the loader: 0x64 -> 0x78, 0xD4 ->
    // 0xFE, 0xD5 -> 0xFF; alpha as it was.
    const std::vector<uint8_t>& last = Contents(head->vertexBuffer);
    EXPECT_EQ(U32At(last, 2 * 28 + 12), 0xFF78FEFFu);  // index 0 of object 2 is record 0

    const auto creates = device->CallsOf(CallKind::CreateVertexBuffer);
    ASSERT_EQ(creates.size(), 3u);
    for (const RecordedCall* c : creates) {
        EXPECT_EQ(c->args[2], 450u);
        EXPECT_EQ(c->args[3], kPoolManaged);
    }
    ReleaseObjectList(head);
    EXPECT_EQ(device->liveVertexBuffers, 0);
    EXPECT_EQ(device->liveTextures, 2);  // textures belong to the table
    // The table is global, so its entries are emptied before the textures are released; later
    // tests would otherwise find dangling pointers there.
    gTextures[5].texture = nullptr;
    gTextures[33].texture = nullptr;
    t5->Release();
    t33->Release();
}

TEST_F(MeshFileTest, PlainListRunsInFileOrderAndFreesItsTracks) {
    Bytes file;
    const std::vector<uint16_t> indices[3] = {{0, 1, 2}, {2, 1, 0, 1, 0}, {0, 0, 0}};
    for (int o = 0; o < 3; ++o) {
        file.Append(PlainObjectRecord(
            {{float(o), 0, 0, 0, 0, 1}, {0, float(o), 0, 0, 1, 0}, {0, 0, float(o), 1, 0, 0}},
            indices[o], {{kPtTriangleList, 0, 1}}));
    }
    folder.Write("pr0n\\cubes.q3d", file);
    // Unlike the textured list, this one keeps file order, so code that pairs nodes with other
    // data by position must not assume one rule for both.
    PlainObject* head = LoadPlainObjectList("pr0n\\cubes.q3d");
    int n = 0;
    for (PlainObject* o = head; o; o = o->next, ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(o->track.keys.empty());
        const std::vector<uint8_t>& v = Contents(o->vertexBuffer);
        ASSERT_EQ(v.size(), indices[n].size() * 24);
        // Object n's record 0 has x = n: file order is list order.
        for (size_t i = 0; i < indices[n].size(); ++i) {
            // Only record 0 has an x other than zero. Object 1 with indices 2, 1, 0, 1, 0 must
            // therefore give x = 0, 0, 1, 0, 1, and object 2 gives 2 three times.
            const float expectedX = indices[n][i] == 0 ? float(n) : 0.0f;
            EXPECT_EQ(FAt(v, i * 24), expectedX);
        }
        // Nodes come from the loader with empty tracks. Filling them makes ReleaseObjectList run
        // on nodes that hold key memory of their own.
        o->track.keys.resize(4 + n);  // as the scene attaches tracks
    }
    // The loop body checks only nodes that exist, so this count is what catches a list that is too
    // short.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(LastCreate()->args[2], 18u);
    ReleaseObjectList(head);
    EXPECT_EQ(device->liveVertexBuffers, 0);
}

TEST_F(MeshFileTest, EmptyListFilesGiveEmptyLists) {
    // Zero bytes are a valid list of no objects, while the single-mesh loaders treat an empty file
    // as fatal.
    folder.Write("pr0n\\fusion.q3d", Bytes{});
    folder.Write("pr0n\\cubes.q3d", Bytes{});
    EXPECT_EQ(LoadTexturedObjectList("pr0n\\fusion.q3d"), nullptr);
    EXPECT_EQ(LoadPlainObjectList("pr0n\\cubes.q3d"), nullptr);
    EXPECT_TRUE(device->CallsOf(CallKind::CreateVertexBuffer).empty());
    EXPECT_TRUE(gFatalMessages.empty());
}

namespace {

enum class Loader { Coloured, Bare, Textured, Plain };

// One faulty input. The loader picks the format to read it as, bytes are used only when exists is
// set, and message is the whole expected text, including offsets and sizes.
struct BadFile {
    const char* name;
    Loader loader;
    bool exists;
    Bytes bytes;
    const char* message;
};

// Builds an object that is valid apart from the slot passed in, so a failure can only come from
// the slot. Its record is 198 bytes long, which is where a second object starts.
TexturedObjectSpec OneTriangleObject(int32_t slot) {
    TexturedObjectSpec s{};
    s.world[0] = s.world[5] = s.world[10] = s.world[15] = 1.0f;
    s.records = {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}};
    s.indices = {0, 1, 2};
    s.slot = slot;
    s.ranges = {{kPtTriangleList, 0, 1}};
    return s;
}

// Works on its own copy, so the good file can be cut several times. drop must not exceed the size,
// or the unsigned subtraction wraps to a huge length.
Bytes Truncated(Bytes b, size_t drop) {
    b.data.resize(b.data.size() - drop);
    return b;
}

std::vector<BadFile> BadFiles() {
    // 114 bytes long: records from 4, index count at 88, indices at 92, range count at 98, draw
    // list at 102. Dropping 1 byte cuts the draw list; dropping 14 leaves 2 of the count's 4
    // bytes.
    const Bytes goodColoured = ColouredMeshFile(kColoured, {0, 1, 2}, {{kPtTriangleList, 0, 1}});
    // 54 bytes long, so the partial object appended to it below is reported at offset 54.
    const Bytes goodPlain =
        PlainObjectRecord({{0, 0, 0, 0, 0, 1}}, {0, 0, 0}, {{kPtTriangleList, 0, 1}});
    // The range cases need arithmetic wider than 32 bits. 0x55555556 triangles need 0x100000002
    // vertices, which would wrap to 2 and seem to fit in 3; a start of 0xFFFFFFFF plus 3 would
    // wrap to 2 as well. The strip case misses by one: 2 triangles from vertex 1 need vertices 1
    // to 4, and the buffer ends at 3. Index and range numbers in the messages count from 0, and
    // object files add the object's number and offset in front.
    return {
        {"missing file", Loader::Coloured, false, {}, "pr0n\\star0.q3d: the file does not exist"},
        {"empty single mesh", Loader::Bare, true, {}, "pr0n\\star0.q3d: the file is empty"},
        {"vertex count beyond the file", Loader::Coloured, true, Bytes{}.U32(1000).Zeros(28),
         "pr0n\\star0.q3d: vertex records at offset 4 (1000 x 28 bytes) run past the end of the "
         "file (32 bytes)"},
        {"huge vertex count", Loader::Bare, true, Bytes{}.U32(0xFFFFFFFFu).Zeros(16),
         "pr0n\\star0.q3d: vertex records at offset 4 (4294967295 x 12 bytes) run past the end of "
         "the file (20 bytes)"},
        {"index count beyond the file", Loader::Bare, true,
         Bytes{}.U32(1).F(0).F(0).F(0).U32(9).U16(0),
         "pr0n\\star0.q3d: indices at offset 20 (9 x 2 bytes) run past the end of the file (22 "
         "bytes)"},
        {"cut inside the draw list", Loader::Coloured, true, Truncated(goodColoured, 1),
         "pr0n\\star0.q3d: draw list at offset 102 (1 x 12 bytes) run past the end of the file "
         "(113 bytes)"},
        {"missing draw range count", Loader::Coloured, true, Truncated(goodColoured, 14),
         "pr0n\\star0.q3d: draw range count at offset 98 runs past the end of the file (100 "
         "bytes)"},
        {"index not below V", Loader::Coloured, true,
         ColouredMeshFile(kColoured, {0, 3, 1}, {{kPtTriangleList, 0, 1}}),
         "pr0n\\star0.q3d: index 1 is 3, not below the vertex count 3"},
        {"unknown primitive type", Loader::Bare, true,
         BareMeshFile({{0, 0, 0}}, {0, 0, 0}, {{kPtTriangleList, 0, 1}, {7, 0, 1}}),
         "pr0n\\star0.q3d: draw range 1 has unknown primitive type 7"},
        {"primitive type zero", Loader::Bare, true, BareMeshFile({{0, 0, 0}}, {0}, {{0, 0, 0}}),
         "pr0n\\star0.q3d: draw range 0 has unknown primitive type 0"},
        {"primitive count overruns", Loader::Coloured, true,
         ColouredMeshFile(kColoured, {0, 1, 2, 0}, {{kPtTriangleStrip, 1, 2}}),
         "pr0n\\star0.q3d: draw range 0 (2 primitives of type 5 from vertex 1) runs past the 4 "
         "vertices of its buffer"},
        {"primitive count that wraps 32 bits", Loader::Coloured, true,
         ColouredMeshFile(kColoured, {0, 1, 2}, {{kPtTriangleList, 0, 0x55555556u}}),
         "pr0n\\star0.q3d: draw range 0 (1431655766 primitives of type 4 from vertex 0) runs past "
         "the 3 vertices of its buffer"},
        {"start vertex beyond the buffer", Loader::Bare, true,
         BareMeshFile({{0, 0, 0}}, {0, 0, 0}, {{kPtTriangleList, 0xFFFFFFFFu, 1}}),
         "pr0n\\star0.q3d: draw range 0 (1 primitives of type 4 from vertex 4294967295) runs "
         "past the 3 vertices of its buffer"},
        {"texture slot 34", Loader::Textured, true, TexturedObjectRecord(OneTriangleObject(34)),
         "pr0n\\star0.q3d: object 0 (at offset 0): texture slot 34 is neither -1 nor a slot 0..33"},
        {"texture slot -2 in the second object", Loader::Textured, true,
         Bytes{}
             .Append(TexturedObjectRecord(OneTriangleObject(-1)))
             .Append(TexturedObjectRecord(OneTriangleObject(-2))),
         "pr0n\\star0.q3d: object 1 (at offset 198): texture slot -2 is neither -1 nor a slot "
         "0..33"},
        {"textured object cut in its matrix", Loader::Textured, true, Bytes{}.Zeros(40),
         "pr0n\\star0.q3d: object 0 (at offset 0): world matrix at offset 0 (1 x 64 bytes) run "
         "past the end of the file (40 bytes)"},
        {"plain list with a partial second object", Loader::Plain, true,
         Bytes{}.Append(goodPlain).U32(1).Zeros(10),
         "pr0n\\star0.q3d: object 1 (at offset 54): vertex records at offset 58 (1 x 24 bytes) "
         "run past the end of the file (68 bytes)"},
        {"plain list index not below V", Loader::Plain, true,
         PlainObjectRecord({{0, 0, 0, 0, 0, 1}}, {0, 1, 0}, {{kPtTriangleList, 0, 1}}),
         "pr0n\\star0.q3d: object 0 (at offset 0): index 1 is 1, not below the vertex count 1"},
    };
}

}  // namespace

TEST_F(MeshFileTest, BadFilesEndTheProgramNamingFileAndFault) {
    for (const BadFile& c : BadFiles()) {
        SCOPED_TRACE(c.name);
        gFatalMessages.clear();
        if (c.exists) {
            folder.Write("pr0n\\star0.q3d", c.bytes);
        } else {
            std::filesystem::remove(std::filesystem::path(folder.Root()) / "pr0n" / "star0.q3d");
        }
        // The previous case ended in a fatal exit, so the recorder is marked live and made current
        // again before the next load.
        device->released = false;
        gDevice = device;
        device->ClearLog();
        bool exited = false;
        try {
            // The results are dropped because each call is expected to leave by exception.
            switch (c.loader) {
            case Loader::Coloured: LoadColouredMesh("pr0n\\star0.q3d"); break;
            case Loader::Bare: LoadBareMesh("pr0n\\star0.q3d"); break;
            case Loader::Textured: LoadTexturedObjectList("pr0n\\star0.q3d"); break;
            case Loader::Plain: LoadPlainObjectList("pr0n\\star0.q3d"); break;
            }
        } catch (const ProcessExit&) {
            exited = true;
        }
        EXPECT_TRUE(exited);
        // Exactly one message: the loader must stop at the first fault, and the next line needs
        // element 0.
        ASSERT_EQ(gFatalMessages.size(), 1u);
        EXPECT_EQ(gFatalMessages[0], c.message);
        // Nothing reached the device before the file was known bad.
        EXPECT_TRUE(device->CallsOf(CallKind::CreateVertexBuffer).empty());
    }
}
