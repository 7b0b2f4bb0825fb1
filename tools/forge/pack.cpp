// The pack as a whole: its file list, the mesh and track file layouts, the
// contact sheet, and writing everything to disk.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

#include "forge.h"
#include "platform/output_file.h"
#include "textures/texture_table.h"
#include "geometry.h"
#include "preview.h"
#include "text.h"

namespace forge {

namespace {

// Appends values to b byte by byte, lowest byte first, so the files come out the same on a machine
// of either byte order. Nothing pads or aligns: a field starts wherever the one before it ended.
struct Writer {
    Bytes b;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // The low byte goes first: 0x1234 is stored as 34 12.
    void U16(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    // The float's bit pattern is copied into an integer and goes through U32, so no rounding
    // happens and it gets the same byte order as the integers. A pointer cast in place of memcpy
    // would break the aliasing rules.
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // The count comes first because the list has no end mark. Indices take 16 bits each, so a mesh
    // can address at most 65536 vertices, and an odd count leaves the next field off a four-byte
    // boundary.
    void Indices(const Mesh& m) {
        U32(uint32_t(m.indices.size()));
        for (uint16_t i : m.indices) U16(i);
    }
    // A count, then 12 bytes a range: type, start, count. A mesh without ranges still writes its
    // zero count, so a reader finds the next object where it expects it.
    void Ranges(const Mesh& m) {
        U32(uint32_t(m.ranges.size()));
        for (const DrawRange& r : m.ranges) {
            U32(r.type);
            U32(r.start);
            U32(r.count);
        }
    }
};

// Layout: vertex count, then position, normal and diffuse colour for each vertex, then indices and
// ranges. The order of the writes is the file format, so a reader has to change along with it.
Bytes ColouredMeshFile(const Mesh& m) {
    Writer w;
    w.U32(uint32_t(m.vertices.size()));
    for (const MeshVertex& v : m.vertices) {
        for (float f : v.p) w.F32(f);
        for (float f : v.n) w.F32(f);
        w.U32(v.diffuse);
    }
    w.Indices(m);
    w.Ranges(m);
    return w.b;
}

// The layout of ColouredMeshFile with the normals and colours left out, which is enough for an
// outline drawn in one flat colour.
Bytes BareMeshFile(const Mesh& m) {
    Writer w;
    w.U32(uint32_t(m.vertices.size()));
    for (const MeshVertex& v : m.vertices)
        for (float f : v.p) w.F32(f);
    w.Indices(m);
    w.Ranges(m);
    return w.b;
}

// Objects follow one another with no count in front, so a reader has to know their number or read
// to the end of the file. Each one starts with its world matrix, and its texture slot sits between
// the indices and the ranges.
Bytes TexturedObjectsFile(const std::vector<Mesh>& objects) {
    Writer w;
    for (const Mesh& m : objects) {
        for (float f : m.world) w.F32(f);
        for (int i = 0; i < 16; ++i) w.b.push_back(0);  // reserved
        w.U32(uint32_t(m.vertices.size()));
        for (const MeshVertex& v : m.vertices) {
            for (float f : v.p) w.F32(f);
            w.U32(v.diffuse);
            w.U32(v.specular);
            w.F32(v.u);
            w.F32(v.v);
        }
        w.Indices(m);
        w.I32(m.slot);
        w.Ranges(m);
    }
    return w.b;
}

// Like TexturedObjectsFile, this writes no object count. The objects carry no matrix either:
// GreetsPreview places the same boxes from their key tracks.
Bytes PlainObjectsFile(const std::vector<Mesh>& objects) {
    Writer w;
    for (const Mesh& m : objects) {
        w.U32(uint32_t(m.vertices.size()));
        for (const MeshVertex& v : m.vertices) {
            for (float f : v.p) w.F32(f);
            for (float f : v.n) w.F32(f);
        }
        w.Indices(m);
        w.Ranges(m);
    }
    return w.b;
}

// ---------------------------------------------------------------------------
// Contact sheet

constexpr int kSheetW = 1200;
// Six columns of 200 fill the 1200-pixel sheet exactly. The row of previews uses the same columns,
// so a change to one of these numbers moves both.
constexpr int kCellW = 200, kCellH = 150, kColumns = 6;
constexpr int kPreviewH = 113;
constexpr int kWaveH = 90;

// Fits the picture into maxW x maxH, keeping its proportions, and centres it on (cx, cy). In a box
// of 188 x 118 a 256 x 256 picture gets the scale 118/256 and becomes 118 x 118; a 64 x 64 one is
// enlarged to the same size.
void Blit(Picture& sheet, const Image8& img, int cx, int cy, int maxW, int maxH) {
    float s = std::min(float(maxW) / float(img.w), float(maxH) / float(img.h));
    // A very long or flat picture could scale to a side of zero, so each side keeps at least one
    // pixel.
    int w = std::max(1, int(float(img.w) * s)), h = std::max(1, int(float(img.h) * s));
    int ox = cx - w / 2, oy = cy - h / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Box average of the source pixels under this one.
            int sx0 = int(float(x) / s), sx1 = std::max(sx0 + 1, int(float(x + 1) / s));
            int sy0 = int(float(y) / s), sy1 = std::max(sy0 + 1, int(float(y + 1) / s));
            float acc[4] = {0, 0, 0, 0};
            int n = 0;
            for (int yy = sy0; yy < std::min(sy1, img.h); ++yy)
                for (int xx = sx0; xx < std::min(sx1, img.w); ++xx, ++n)
                    for (int c = 0; c < 4; ++c)
                        acc[c] += float(img.rgba[(size_t(yy) * img.w + xx) * 4 + c]);
            // Rounding in the division by s can put the source box past the picture's edge, where
            // no pixel is counted. Skipping it avoids a division by zero below.
            if (n == 0) continue;
            float a = acc[3] / (255.0f * float(n));
            // The squares are counted in sheet coordinates, six pixels each, so the pattern does
            // not depend on the picture's size. It shows through where the averaged alpha is below
            // one.
            bool check = (((ox + x) / 6 + (oy + y) / 6) & 1) != 0;
            Rgb under = check ? Rgb{0.22f, 0.22f, 0.26f} : Rgb{0.14f, 0.14f, 0.17f};
            Rgb c{acc[0] / (255.0f * float(n)), acc[1] / (255.0f * float(n)),
                  acc[2] / (255.0f * float(n))};
            sheet.Set(ox + x, oy + y, Mix(under, c, a));
        }
}

// cx is the middle of the text but y is its top edge. The mask value at each pixel is the weight
// with which the colour is laid over the sheet.
void Label(Picture& sheet, const Font& font, const std::string& text, int cx, int y, Rgb colour) {
    Mask m = font.Render(text, 12);
    int ox = cx - m.w / 2;
    for (int yy = 0; yy < m.h; ++yy)
        for (int xx = 0; xx < m.w; ++xx) sheet.Over(ox + xx, y + yy, colour, m.At(xx, yy));
}

// The top byte, alpha, is dropped. 0xff804020 gives about 0.50, 0.25, 0.13.
Rgb Unpack(uint32_t argb) {
    return {float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
            float(argb & 255) / 255.0f};
}

// Rotates about x by a, then y by b, then z by c, written for row vectors: the translation stands
// in the last four values, with z left at 0. Swapping rows and columns would reverse the rotation.
Matrix Euler(float a, float b, float c, float x, float y) {
    float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    float sc = std::sin(c), cc = std::cos(c);
    float ccsb = cc * sb, scsb = sc * sb;
    return {cc * cb,
            sc * cb,
            -sb,
            0,
            ccsb * sa - sc * ca,
            scsb * sa + cc * ca,
            cb * sa,
            0,
            ccsb * ca + sc * sa,
            scsb * ca - cc * sa,
            cb * ca,
            0,
            x,
            y,
            0,
            1};
}

// Copies pixel for pixel without scaling or blending, so the target has to be rendered at the size
// it takes on the sheet.
void PutTarget(Picture& sheet, const Target& t, int ox, int oy) {
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) sheet.Set(ox + x, oy + y, t.colour[size_t(y) * t.w + x]);
}

// Blends the two keys around the fractional index f: 2.25 takes three quarters of key 2 and one
// quarter of key 3. An f before the start gives the first key and one past the end the last. The
// track must hold at least one key, and the q values are blended one by one without being
// normalised here.
Key TrackKeyAt(const std::vector<Key>& track, float f) {
    int k = std::clamp(int(f), 0, int(track.size()) - 1);
    int k1 = std::min(k + 1, int(track.size()) - 1);
    float m = std::clamp(f - float(k), 0.0f, 1.0f);
    Key out;
    for (int i = 0; i < 3; ++i)
        out.p[size_t(i)] = track[size_t(k)].p[size_t(i)] +
                           (track[size_t(k1)].p[size_t(i)] - track[size_t(k)].p[size_t(i)]) * m;
    for (int i = 0; i < 4; ++i)
        out.q[size_t(i)] = track[size_t(k)].q[size_t(i)] +
                           (track[size_t(k1)].q[size_t(i)] - track[size_t(k)].q[size_t(i)]) * m;
    return out;
}

// t is the time in seconds that drives both the three angles and the vertical swing. Shaded mesh
// and outline are drawn with one world matrix, so they stay registered on each other.
Target StarTorusPreview(bool torus, float t) {
    Target target(kCellW, kPreviewH);
    std::fill(target.colour.begin(), target.colour.end(), Rgb{0.35f, 0.15f, 0.3f});
    Mesh shaded = BuildMeshes(torus ? "torus" : "star")[0];
    Mesh outline = BuildMeshes(torus ? "torus-outline" : "star-outline")[0];
    float a = 1.7f * (std::sin(0.22f * t) + 1.0f), b = 1.9f * std::sin(0.52f * t),
          c = 2.1f * std::sin(0.42f * t);
    Matrix world = Euler(a, b, c, 0.0f, 100.0f * std::cos(t));
    Shade cel = [](const MeshVertex& v, const Vec3& n) {
        float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Dividing by the normal's length makes d depend on direction alone, so a scaled or
        // interpolated normal lands in the same band.
        float d = (-0.5f * n[0] + 0.62f * n[1] - 0.6f * n[2]) / (l * 0.9939f);
        // Four flat steps instead of a smooth ramp: d = 0.6 gives 0.8, and a side turned from the
        // light keeps 0.3. A zero normal makes d not a number, which fails each comparison and
        // also ends at 0.3.
        float band = d > 0.9f ? 1.0f : (d > 0.5f ? 0.8f : (d > 0.05f ? 0.55f : 0.3f));
        return Unpack(v.diffuse) * band;
    };
    Shade black = [](const MeshVertex&, const Vec3&) { return Rgb{}; };
    DrawMesh(target, shaded, world, StarTorusView(), StarTorusProjection(), Cull::Clockwise, cel);
    DrawMesh(target, outline, world, StarTorusView(), StarTorusProjection(), Cull::Clockwise,
             black);
    return target;
}

// seconds counts from the start of the fly-through at beat 198, or 99 s: the caption "108 s" goes
// with 9.0. The camera tracks are read at 30 keys a second, so 9 s is key 270.
Target FusionPreview(DataFile camera, float seconds, bool wide) {
    Target target(kCellW, kPreviewH);
    std::vector<Key> track = BuildTrack(camera);
    Matrix view = CameraMatrix(TrackKeyAt(track, seconds * 30.0f));
    static const Rgb kSlotTint[6] = {Hex(0x808a96), Hex(0xcfa870), Hex(0x545a62),
                                     Hex(0xa03a20), Hex(0x6a4028), Hex(0x8a867e)};
    for (const Mesh& m : BuildMeshes("fusion")) {
        // No texture is sampled here; a flat tint takes its place for slots 16 to 21. The range
        // test guards the array index, and objects with another slot stay white, which leaves
        // their vertex colours as they are.
        Rgb tint = m.slot >= 16 && m.slot <= 21 ? kSlotTint[m.slot - 16] : Rgb{1, 1, 1};
        Shade shade = [tint](const MeshVertex& v, const Vec3&) {
            // The tint multiplies the diffuse part alone. Specular is added afterwards, so
            // highlights keep their own colour.
            return Unpack(v.diffuse) * 1.2f * tint + Unpack(v.specular) * 1.2f;
        };
        DrawMesh(target, m, m.world, view, FusionProjection(wide), Cull::Clockwise, shade);
    }
    return target;
}

// seconds counts from the start of the greets at beat 450, or 225 s, so 8.0 is the 233 s of the
// caption.
Target GreetsPreview(float seconds) {
    Target target(kCellW, kPreviewH);
    // The whole track is spread over 16 seconds whatever its number of keys, so 8 s lands halfway.
    // FusionPreview uses a fixed key rate instead.
    float f = seconds * float(kTrackKeys) / 16.0f;
    Matrix view = CameraMatrix(TrackKeyAt(BuildTrack(kFileCamera4), f));
    std::vector<Mesh> boxes = BuildMeshes("cubes");
    // Box i takes its motion from track kFileBox1 + i, so the three box values must stay
    // consecutive in DataFile and in the order of the meshes from BuildMeshes.
    for (size_t i = 0; i < 3; ++i) {
        Matrix world =
            ObjectMatrix(TrackKeyAt(BuildTrack(static_cast<DataFile>(kFileBox1 + int(i))), f));
        Shade shade = [](const MeshVertex&, const Vec3& n) {
            float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Sides facing away from the light are held at zero and keep the 0.35 ambient share.
            // With a zero normal the quotient is not a number, and std::max with 0.0f as its first
            // argument then returns 0.
            float d = std::max(0.0f, (0.3f * n[0] + 0.5f * n[1] - 0.8f * n[2]) / l);
            return Rgb{0.9f, 0.6f, 0.3f} * (0.35f + 0.65f * d);
        };
        DrawMesh(target, boxes[i], world, view, GreetsProjection(), Cull::Clockwise, shade);
    }
    return target;
}

// The size of each slot's picture, in texture-slot order; its kind follows
// from the name the texture table gives it.
struct PictureSize {
    int width, height;
};
// The index is the texture slot, so an entry moved here gives two pictures the wrong size. Too
// many entries fail to compile, but too few would quietly leave the last slots at 0 x 0.
constexpr PictureSize kPictureSizes[kPictureCount] = {
    {640, 360},  {415, 109}, {256, 256}, {512, 360}, {512, 360}, {512, 360}, {512, 360},
    {512, 360},  {64, 64},   {256, 256}, {640, 360}, {256, 256}, {256, 256}, {640, 360},
    {1024, 512}, {256, 256}, {256, 256}, {256, 256}, {256, 256}, {256, 256}, {256, 256},
    {256, 256},  {256, 256}, {64, 64},   {640, 360}, {256, 256}, {512, 256}, {640, 800},
    {512, 256},  {64, 64},   {640, 360}, {640, 360}, {640, 60},  {640, 60},
};

// The comparison is case-sensitive. For a name without a dot, rfind returns npos and adding one
// wraps to 0, so the whole name is compared and, matching nothing, ends in the exception.
FileKind PictureKind(const std::string& name) {
    const std::string ext = name.substr(name.rfind('.') + 1);
    if (ext == "jpg") return FileKind::Jpeg;
    if (ext == "png") return FileKind::Png;
    if (ext == "gif") return FileKind::Gif;
    if (ext == "tga") return FileKind::Tga;
    throw std::runtime_error("no picture kind for " + name);
}

// Turns a data file's record into a pack entry. The enum value is kept in e.file because
// MakeMeshFile and MakeTrackFile are later called with it; the layout decides which of the two.
PackEntry DataFileEntry(DataFile file) {
    const DataFileRecord& r = DataFileRecordOf(file);
    PackEntry e{DataFileBaseName(r.name), FileKind::Mp3};
    e.file = file;
    switch (r.layout) {
    case DataLayout::ColouredMesh: e.kind = FileKind::ColouredMesh, e.objects = 1; break;
    case DataLayout::BareMesh: e.kind = FileKind::BareMesh, e.objects = 1; break;
    // The object count is not set for this layout and stays at PackEntry's default.
    case DataLayout::TexturedObjects: e.kind = FileKind::TexturedObjects; break;
    case DataLayout::PlainObjects: e.kind = FileKind::PlainObjects, e.objects = r.objects; break;
    case DataLayout::Keyframes: e.kind = FileKind::Track, e.keys = kTrackKeys; break;
    case DataLayout::Music: e.kind = FileKind::Mp3; break;
    }
    return e;
}

}  // namespace

// Built on the first call and shared from then on; the language makes that first call safe from
// several threads. Pictures come first, so an entry's index is also its texture slot, and data
// file f sits at kPictureCount + f. BuildAllButMusic and BuildContactSheet both index by this
// order.
const std::vector<PackEntry>& PackEntries() {
    static const std::vector<PackEntry> entries = [] {
        std::vector<PackEntry> list;
        const TextureTable table;
        for (int slot = 0; slot < kPictureCount; ++slot) {
            const std::string name = DataFileBaseName(table[slot].fileName);
            list.push_back(
                {name, PictureKind(name), kPictureSizes[slot].width, kPictureSizes[slot].height});
        }
        for (int f = 0; f < kDataFiles; ++f)
            list.push_back(DataFileEntry(static_cast<DataFile>(f)));
        return list;
    }();
    return entries;
}

// The files with a single mesh take element 0 of what BuildMeshes returns, the multi-object files
// the whole list. A file that is not a mesh throws, with its name in the message.
Bytes MakeMeshFile(DataFile file) {
    switch (file) {
    case kFileStarShaded: return ColouredMeshFile(BuildMeshes("star")[0]);
    case kFileStarOutline: return BareMeshFile(BuildMeshes("star-outline")[0]);
    case kFileTorusShaded: return ColouredMeshFile(BuildMeshes("torus")[0]);
    case kFileTorusOutline: return BareMeshFile(BuildMeshes("torus-outline")[0]);
    case kFileFusionObjects: return TexturedObjectsFile(BuildMeshes("fusion"));
    case kFileGreetsBoxes: return PlainObjectsFile(BuildMeshes("cubes"));
    default: throw std::runtime_error(std::string("no mesh file ") + DataFileName(file));
    }
}

// A key count, then for each key its p values followed by its q values, in track order. No times
// are stored: a key's place in the list is its time.
Bytes MakeTrackFile(DataFile file) {
    Writer w;
    std::vector<Key> keys = BuildTrack(file);
    w.U32(uint32_t(keys.size()));
    for (const Key& k : keys) {
        for (float f : k.p) w.F32(f);
        for (float f : k.q) w.F32(f);
    }
    return w.b;
}

namespace {

// The music takes most of the pack's time (the synthesis, then the mp3
// encoder, one after the other) and needs nothing else of it, so it is made
// on threads of its own while the rest is made in order on the caller's.
// The pictures stay on one thread: they share the fonts, and a FreeType face
// is not to be used from two threads at once.
struct MusicJob {
    // Shared because two sides read it: the encoder thread, and the caller for the contact sheet
    // or pcmOut. A plain future could be read once.
    std::shared_future<std::vector<int16_t>> pcm;  // the music before encoding
    std::future<Bytes> mp3;
};

// The second task starts at once but waits in pcm.get() until the synthesis is done. It holds its
// own copy of the shared future, so the samples outlive the job. If the synthesis throws, the
// exception passes through the encoder task and comes out of mp3.get() too.
MusicJob StartMusic() {
    MusicJob job;
    job.pcm = std::async(std::launch::async, SynthesizeMusic).share();
    job.mp3 = std::async(std::launch::async, [pcm = job.pcm] { return EncodeMusic(pcm.get()); });
    return job;
}

// Every file of the pack but the music, in PackEntries() order; the music's
// place is left empty.
std::vector<PackFile> BuildAllButMusic(const Progress& progress) {
    const auto& entries = PackEntries();
    std::vector<PackFile> files;
    int total = int(entries.size());
    for (int i = 0; i < total; ++i) {
        const PackEntry& e = entries[size_t(i)];
        // progress may be empty. The music is passed over here and reported by AddMusic when its
        // turn comes, so the reported index can jump back at the end.
        if (progress && e.kind != FileKind::Mp3) progress(e.name, i, total);
        PackFile f{e.name, {}};
        switch (e.kind) {
        case FileKind::Jpeg:
        case FileKind::Png:
        case FileKind::Gif:
        // The loop index is handed over as the texture slot, which holds because PackEntries()
        // lists the pictures first.
        case FileKind::Tga: f.data = MakePictureFile(i); break;
        case FileKind::ColouredMesh:
        case FileKind::BareMesh:
        case FileKind::TexturedObjects:
        case FileKind::PlainObjects: f.data = MakeMeshFile(e.file); break;
        case FileKind::Track: f.data = MakeTrackFile(e.file); break;
        case FileKind::Mp3: break;
        }
        // An empty result counts as a failed encoding. The music is exempt, since its data is
        // still to come.
        if (f.data.empty() && e.kind != FileKind::Mp3)
            throw std::runtime_error("encoding " + f.name + " failed");
        files.push_back(std::move(f));
    }
    return files;
}

// Waits for the music and puts it in its place.
void AddMusic(std::vector<PackFile>* files, MusicJob* music, const Progress& progress) {
    const auto& entries = PackEntries();
    const int total = int(entries.size());
    for (int i = 0; i < total; ++i) {
        if (entries[size_t(i)].kind != FileKind::Mp3) continue;
        if (progress) progress(entries[size_t(i)].name, i, total);
        (*files)[size_t(i)].data = music->mp3.get();
        if ((*files)[size_t(i)].data.empty())
            throw std::runtime_error(std::string("encoding ") + entries[size_t(i)].name +
                                     " failed");
    }
}

}  // namespace

// The music starts first so that it runs beside the pictures and meshes. By the time pcmOut is
// filled the encoder has already read the samples, so that get() does not wait; it copies them, as
// the shared future keeps its own.
std::vector<PackFile> BuildPack(const Progress& progress, std::vector<int16_t>* pcmOut) {
    MusicJob music = StartMusic();
    std::vector<PackFile> files = BuildAllButMusic(progress);
    AddMusic(&files, &music, progress);
    if (pcmOut) *pcmOut = music.pcm.get();
    if (progress) progress("writing the files", int(files.size()), int(files.size()));
    return files;
}

// Expects pack in PackEntries() order but reads just the pictures from it, so the music's place
// may still be empty. pcm is interleaved stereo.
Bytes BuildContactSheet(const std::vector<PackFile>& pack, const std::vector<int16_t>& pcm) {
    // Rounds up, so a last row that is not full still gets its space: 34 pictures give (34 + 5) /
    // 6 = 6 rows. The previews then start at 910 and the waveform at 1053.
    const int rows = (kPictureCount + kColumns - 1) / kColumns;
    const int previewTop = rows * kCellH + 10;
    const int waveTop = previewTop + kPreviewH + 30;
    Picture sheet(kSheetW, waveTop + kWaveH + 30);
    for (int y = 0; y < sheet.h; ++y)
        for (int x = 0; x < sheet.w; ++x) sheet.Set(x, y, Rgb{0.06f, 0.06f, 0.08f});
    Font font("DejaVuSans.ttf");
    const auto& entries = PackEntries();
    for (int i = 0; i < kPictureCount; ++i) {
        const PackEntry& e = entries[size_t(i)];
        Image8 img;
        std::string err;
        // The picture is decoded from the encoded bytes, so the sheet shows what the file really
        // holds, compression included, and a file that does not decode stops the build.
        if (!DecodePictureFile(pack[size_t(i)].data, &img, &err))
            throw std::runtime_error(std::string("contact sheet: ") + e.name + ": " + err);
        // cx is the middle of the cell but cy its top. Picture 7 is in column 1, row 1: cx = 300,
        // cy = 150. The picture fills at most rows 5 to 123 of the cell, which leaves the label at
        // 128 clear of it.
        int cx = (i % kColumns) * kCellW + kCellW / 2, cy = (i / kColumns) * kCellH;
        Blit(sheet, img, cx, cy + 64, kCellW - 12, kCellH - 32);
        Label(sheet, font, std::to_string(i) + "  " + e.name, cx, cy + kCellH - 22, Hex(0xc8d0e0));
    }
    // Rendered previews of the meshes along their tracks.
    struct Preview {
        Target t;
        const char* caption;
    };
    std::vector<Preview> previews;
    previews.push_back({StarTorusPreview(false, 73.0f), "star0 + star1 (outline)"});
    previews.push_back({StarTorusPreview(true, 88.0f), "torus0 + torus1 (outline)"});
    previews.push_back({FusionPreview(kFileCamera1, 9.0f, false), "fusion, camera1 at 108 s"});
    previews.push_back({FusionPreview(kFileCamera2, 27.0f, true), "fusion, camera2 at 126 s"});
    previews.push_back({FusionPreview(kFileCamera3, 35.0f, true), "fusion, camera3 at 134 s"});
    previews.push_back({GreetsPreview(8.0f), "cubes, camera4 at 233 s"});
    for (size_t i = 0; i < previews.size(); ++i) {
        PutTarget(sheet, previews[i].t, int(i) * kCellW, previewTop);
        Label(sheet, font, previews[i].caption, int(i) * kCellW + kCellW / 2,
              previewTop + kPreviewH + 4, Hex(0xc8d0e0));
    }
    // The music: peak level per column, the scene changes marked.
    const int frames = int(pcm.size() / 2);
    const int mid = waveTop + kWaveH / 2;
    for (int x = 0; x < kSheetW && frames > 0; ++x) {
        // The product is taken in 64 bits, as frames times 1200 passes the 32-bit range from about
        // 1.8 million frames. One column's end is the next one's start, so no frame is skipped or
        // counted twice.
        int a = int(int64_t(frames) * x / kSheetW), b = int(int64_t(frames) * (x + 1) / kSheetW);
        int peak = 0;
        for (int i = a; i < b; ++i)
            peak = std::max(
                {peak, std::abs(int(pcm[size_t(i) * 2])), std::abs(int(pcm[size_t(i) * 2 + 1]))});
        // Full scale reaches 45 rows to each side of the middle; a peak of 16384 reaches 23.
        // Silence still draws one row, so the line does not break.
        int h = int(std::lrintf(float(peak) / 32767.0f * float(kWaveH / 2)));
        for (int y = mid - h; y <= mid + h; ++y) sheet.Set(x, y, Hex(0x4aa0ff));
    }
    for (float t : SectionTimes()) {
        // Seconds are scaled to the sheet's width: the fly-through at 99 s of 287 falls on column
        // 414. The marks are drawn after the waveform so that they lie on top of it.
        int x = int(std::lrintf(t / kMusicSeconds * float(kSheetW)));
        for (int y = waveTop; y < waveTop + kWaveH; ++y) sheet.Set(x, y, Hex(0xff5050));
    }
    Label(sheet, font, "marzipo.mp3: 287 s, scene changes in red", kSheetW / 2,
          waveTop + kWaveH + 6, Hex(0xc8d0e0));
    return EncodePng(Quantise(sheet), false);
}

// Returns false with the message in *error if a step throws, so error must point to a string. It
// is left untouched on success.
bool WritePack(const std::string& outDir, const Progress& progress, std::string* error) {
    try {
        namespace fs = std::filesystem;
        fs::path dir = fs::path(outDir) / "pr0n";
        fs::create_directories(dir);
        // Each file under a scratch name until whole, then renamed.
        auto write = [](const fs::path& p, const Bytes& data) {
            // An empty string means success; other text is the reason, passed on as an exception
            // to the handler below.
            const std::string why = WriteOutputFile(p.string(), data.data(), data.size());
            if (!why.empty()) throw std::runtime_error(why);
        };
        // If a later step throws, leaving the block destroys these futures, and a future from
        // std::async waits for its task. The error is then reported only after the synthesis and
        // the encoder have ended.
        MusicJob music = StartMusic();
        std::vector<PackFile> files = BuildAllButMusic(progress);
        // The contact sheet needs the music's samples, not its mp3: it is
        // drawn while the encoder still runs.
        const Bytes sheet = BuildContactSheet(files, music.pcm.get());
        AddMusic(&files, &music, progress);
        if (progress) progress("writing the files", int(files.size()), int(files.size()));
        // Writing starts once the whole pack and the sheet exist in memory, so a failure while
        // making them leaves no new file behind. A failure while writing leaves the files already
        // written in place.
        for (const PackFile& f : files) write(dir / f.name, f.data);
        // The sheet goes beside the pack's directory, not into it.
        write(fs::path(outDir) / "contact-sheet.png", sheet);
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

}  // namespace forge
