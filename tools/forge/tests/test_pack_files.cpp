// Checks of the generated pack, file by file, read through the demo's own
// decoders and parsers. The ctest fixture runs velloran-forge once into
// FORGE_PACK_DIR; these read that directory.
//
// Each file kind has its list of checks (Checks() below).

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "assets/keyframes.h"
#include "assets/mesh.h"
#include "forge_test_support.h"
#include "textures/texture_table.h"

using namespace forge;
using namespace forge_test;

namespace {

// Pixels of a sheet that are not fully black (or, on Targa sheets, not
// fully transparent black) and lie outside every rectangle.
int StrayPixels(const Image8& img, const std::vector<Rect>& rects) {
    int stray = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const uint8_t* p = &img.rgba[(size_t(y) * img.w + x) * 4];
            bool black = p[0] == 0 && p[1] == 0 && p[2] == 0 && (p[3] == 0 || p[3] == 255);
            if (black) continue;
            bool inside = false;
            for (const Rect& r : rects)
                inside = inside || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
            if (!inside) ++stray;
        }
    return stray;
}

// Share of a rectangle's pixels that carry light: every label has ink.
float InkShare(const Image8& img, const Rect& r) {
    int ink = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const uint8_t* p = &img.rgba[(size_t(y) * img.w + x) * 4];
            if (p[0] + p[1] + p[2] > 150) ++ink;
        }
    return float(ink) / float((r.x1 - r.x0) * (r.y1 - r.y0));
}

void CheckPicture(const PackEntry& e, const Bytes& b) {
    Image8 img;
    std::string err;
    ASSERT_TRUE(DecodePictureFile(b, &img, &err)) << e.name << ": " << err;
    EXPECT_EQ(img.w, e.width) << e.name;
    EXPECT_EQ(img.h, e.height) << e.name;
    std::map<std::string, const std::vector<Rect>*> sheets = {{"collect1.png", &CaptionRects()},
                                                              {"credits.tga", &CreditRects()},
                                                              {"greets.tga", &GreetRects()},
                                                              {"icons.gif", &IconRects()}};
    auto sheet = sheets.find(e.name);
    if (sheet != sheets.end()) {
        EXPECT_EQ(StrayPixels(img, *sheet->second), 0)
            << e.name << " has light outside its rectangles";
        for (const Rect& r : *sheet->second)
            EXPECT_GT(InkShare(img, r), 0.04f)
                << e.name << " rectangle at " << r.x0 << "," << r.y0 << " is empty";
    }
    if (e.kind == FileKind::Tga) {
        // Alpha-cut pictures: both clear and solid pixels.
        int clear = 0, solid = 0;
        for (size_t i = 3; i < img.rgba.size(); i += 4) {
            clear += img.rgba[i] == 0;
            solid += img.rgba[i] >= 250;
        }
        EXPECT_GT(clear, 0) << e.name;
        EXPECT_GT(solid, 0) << e.name;
    }
}

// The demo's own parser over a mesh file: the objects it holds, read back
// as buffer vertices of the layout's size.
struct ParsedMeshes {
    std::vector<MeshData> meshes;
    std::vector<int32_t> slots;  // textured objects: each object's texture slot
    uint32_t vertexSize = 0;
};

bool ParseMeshFile(const PackEntry& e, const Bytes& b, ParsedMeshes* out, std::string* fault) {
    switch (e.kind) {
    case FileKind::ColouredMesh:
    case FileKind::BareMesh: {
        MeshData m;
        const bool coloured = e.kind == FileKind::ColouredMesh;
        if (!(coloured ? ParseColouredMesh(b.data(), b.size(), &m, fault)
                       : ParseBareMesh(b.data(), b.size(), &m, fault)))
            return false;
        out->meshes.push_back(std::move(m));
        out->vertexSize = coloured ? kColouredVertexSize : kBareVertexSize;
        return true;
    }
    case FileKind::TexturedObjects: {
        std::vector<TexturedObjectData> list;
        if (!ParseTexturedObjectList(b.data(), b.size(), &list, fault)) return false;
        for (TexturedObjectData& o : list) {
            out->slots.push_back(o.textureSlot);
            out->meshes.push_back(std::move(o.mesh));
        }
        out->vertexSize = kTexturedVertexSize;
        return true;
    }
    case FileKind::PlainObjects:
        out->vertexSize = kPlainVertexSize;
        return ParsePlainObjectList(b.data(), b.size(), &out->meshes, fault);
    default: *fault = "not a mesh file"; return false;
    }
}

float VertexFloat(const MeshData& m, uint32_t vertexSize, uint32_t i, uint32_t offset) {
    float f = 0.0f;
    std::memcpy(&f, &m.vertices[size_t(i) * vertexSize + offset], 4);
    return f;
}

void CheckMesh(const PackEntry& e, const Bytes& b) {
    ParsedMeshes parsed;
    std::string fault;
    ASSERT_TRUE(ParseMeshFile(e, b, &parsed, &fault)) << e.name << ": " << fault;
    int strips = 0, lists = 0, untextured = 0;
    for (const int32_t slot : parsed.slots) {
        untextured += slot == -1;
        EXPECT_TRUE(slot == -1 || (slot >= kSlotMetal01 && slot <= kSlotConcrete))
            << e.name << ": texture slot " << slot << " outside the set's slots";
    }
    for (const MeshData& m : parsed.meshes) {
        EXPECT_GT(m.vertexCount, 0u) << e.name;
        for (const ::DrawRange& d : m.drawList) (d.type == kPtTriangleStrip ? strips : lists)++;
        if (e.kind == FileKind::ColouredMesh || e.kind == FileKind::PlainObjects) {
            // Normals follow the position in both layouts.
            for (uint32_t i = 0; i < m.vertexCount; ++i) {
                const float nx = VertexFloat(m, parsed.vertexSize, i, 12);
                const float ny = VertexFloat(m, parsed.vertexSize, i, 16);
                const float nz = VertexFloat(m, parsed.vertexSize, i, 20);
                ASSERT_NEAR(nx * nx + ny * ny + nz * nz, 1.0f, 1e-3f)
                    << e.name << ": normal not of unit length";
            }
        }
    }
    if (e.objects > 0) {
        EXPECT_EQ(int(parsed.meshes.size()), e.objects) << e.name;
    }
    if (e.kind == FileKind::TexturedObjects) {
        EXPECT_GE(parsed.meshes.size(), 5u) << "the set has several objects";
        EXPECT_GT(strips, 0) << "fusion uses triangle strips";
        EXPECT_GT(lists, 0) << "fusion uses triangle lists";
        EXPECT_GT(untextured, 0) << "fusion has an object with no texture";
    }
}

void CheckTrack(const PackEntry& e, const Bytes& b) {
    std::string fault;
    KeyframeTrack track;
    ASSERT_TRUE(ParseKeyframeTrack(b.data(), b.size(), &track, &fault)) << e.name << ": " << fault;
    ASSERT_EQ(b.size(), 4 + track.keys.size() * sizeof(::Key))
        << e.name << ": bytes after the keys";
    ASSERT_EQ(int(track.keys.size()), e.keys) << e.name;
    for (size_t i = 0; i < track.keys.size(); ++i) {
        const ::Key& q = track.keys[i];
        ASSERT_NEAR(q.qx * q.qx + q.qy * q.qy + q.qz * q.qz + q.qw * q.qw, 1.0f, 1e-5f)
            << e.name << " key " << i;
        if (i == 0) continue;
        const ::Key& p = track.keys[i - 1];
        // Neighbouring keys close together: interpolation stays smooth.
        ASSERT_GT(p.qx * q.qx + p.qy * q.qy + p.qz * q.qz + p.qw * q.qw, 0.995f)
            << e.name << " key " << i;
        const float dx = q.px - p.px, dy = q.py - p.py, dz = q.pz - p.pz;
        ASSERT_LT(dx * dx + dy * dy + dz * dz, 20.0f * 20.0f) << e.name << " key " << i;
    }
}

void CheckNothingMore(const PackEntry&, const Bytes&) {}

struct PackCheck {
    FileKind kind;
    const char* what;
    std::function<void(const PackEntry&, const Bytes&)> run;
};

const std::vector<PackCheck>& Checks() {
    static const std::vector<PackCheck> checks = {
        {FileKind::Jpeg, "decodes in the demo, size", CheckPicture},
        {FileKind::Png, "decodes in the demo, size, sheet rectangles", CheckPicture},
        {FileKind::Gif, "decodes in the demo, size, icon rectangles", CheckPicture},
        {FileKind::Tga, "decodes in the demo, size, alpha, label rectangles", CheckPicture},
        {FileKind::ColouredMesh, "parses in the demo, unit normals", CheckMesh},
        {FileKind::BareMesh, "parses in the demo", CheckMesh},
        {FileKind::TexturedObjects, "parses in the demo, the set's slots, strips and lists",
         CheckMesh},
        {FileKind::PlainObjects, "parses in the demo, three objects, unit normals", CheckMesh},
        {FileKind::Track, "parses in the demo, unit quaternions, smooth", CheckTrack},
        {FileKind::Mp3, "checked by the music tests", CheckNothingMore},
    };
    return checks;
}

class PackFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (PackDir().empty()) GTEST_SKIP() << "no generated pack (run through ctest)";
    }
};

}  // namespace

TEST_F(PackFiles, EveryFilePassesTheChecksOfItsKind) {
    ASSERT_EQ(PackEntries().size(), 48u);
    int pictures = 0;
    for (const PackEntry& e : PackEntries()) {
        SCOPED_TRACE(e.name);
        Bytes b = ReadFile(PackDir() + "/pr0n/" + e.name);
        ASSERT_FALSE(b.empty()) << e.name << " missing or empty";
        pictures += e.kind == FileKind::Jpeg || e.kind == FileKind::Png ||
                    e.kind == FileKind::Gif || e.kind == FileKind::Tga;
        for (const PackCheck& c : Checks())
            if (c.kind == e.kind) c.run(e, b);
    }
    EXPECT_EQ(pictures, kPictureCount);
}

TEST_F(PackFiles, TheDirectoryHoldsExactlyThePacksFiles) {
    int count = 0;
    for (const auto& f : std::filesystem::directory_iterator(PackDir() + "/pr0n")) {
        std::string name = f.path().filename().string();
        if (name == ".complete") continue;
        bool known = false;
        for (const PackEntry& e : PackEntries()) known = known || name == e.name;
        EXPECT_TRUE(known) << name;
        ++count;
    }
    EXPECT_EQ(count, 48);
}

// A second run of the tool must write the same bytes, file for file.
TEST_F(PackFiles, ASecondRunWritesIdenticalFiles) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/forge-rerun-" +
                      std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::string cmd = std::string(FORGE_BINARY) + " --out " + dir + " 2> " + dir + ".log";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string log(reinterpret_cast<const char*>(ReadFile(dir + ".log").data()),
                    ReadFile(dir + ".log").size());
    EXPECT_NE(log.find("velloran-forge: wrote"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one progress line: " << log;
    std::vector<std::string> names;
    for (const PackEntry& e : PackEntries()) names.push_back(std::string("pr0n/") + e.name);
    names.push_back("contact-sheet.png");
    for (const std::string& n : names) {
        Bytes a = ReadFile(PackDir() + "/" + n), b = ReadFile(dir + "/" + n);
        ASSERT_FALSE(a.empty()) << n;
        // FNV-1a over the bytes, reported so that a difference names the file.
        auto fnv = [](const Bytes& v) {
            uint64_t h = 1469598103934665603ull;
            for (uint8_t c : v) h = (h ^ c) * 1099511628211ull;
            return h;
        };
        EXPECT_EQ(fnv(a), fnv(b)) << n << " differs between runs";
        EXPECT_TRUE(a == b) << n << " differs between runs";
    }
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir + ".log");
}

TEST(ForgeCommandLine, HelpAndBadArguments) {
    std::string bin = FORGE_BINARY;
    EXPECT_EQ(std::system((bin + " --help > /dev/null").c_str()), 0);
    EXPECT_NE(std::system((bin + " --bogus 2> /dev/null").c_str()), 0);
    EXPECT_NE(std::system((bin + " 2> /dev/null").c_str()), 0);
}
