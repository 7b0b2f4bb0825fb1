// Hostile and careless data folders, each run through the capture tool as a
// process of its own: the forge's pack with one file replaced by something
// that is not what it should be. Every case must end on its own within the
// time limit, with its message naming the file and the right exit code, and
// without a word from the sanitizers (in the sanitizer build the tool is
// instrumented too and inherits their settings).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "hostile_folder.h"
#include "hostile_pictures.h"
#include "textures/picture_encode.h"

using hostile::PackFolder;
using hostile::RunResult;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
constexpr int kTimeLimit = 60;  // seconds before a run counts as hung
constexpr int kNobody = 65534;

enum class Run { Frame, Video };

struct HostileCase {
    const char* name;
    std::function<void(PackFolder&)> spoil;
    int exitCode;                       // 0: plays; 2: the tool's failure exit
    std::vector<std::string> messages;  // each must appear in the output
    Run run = Run::Frame;
    bool asNobody = false;  // permission bits do not stop root
};

// A JPEG of the pack whose frame header claims another size.
std::vector<uint8_t> JpegClaiming(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header in the JPEG";
    return jpeg;
}

// A PNG of the pack whose header chunk claims another size.
std::vector<uint8_t> PngClaiming(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    EXPECT_GE(png.size(), 24u);
    EXPECT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
    auto put = [&png](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) png[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    put(16, width);
    put(20, height);
    // The chunk's checksum over its type and data, so only the size is wrong.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return png;
}

std::vector<uint8_t> Noise(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

void PutU32(std::vector<uint8_t>* bytes, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A single mesh (V, records, N, indices) of the pack with its draw list
// replaced by `count` copies of `range` (type, start vertex, primitives).
std::vector<uint8_t> MeshWithRanges(std::vector<uint8_t> mesh, size_t recordSize, uint32_t count,
                                    const uint32_t (&range)[3]) {
    auto u32 = [&mesh](size_t at) {
        return uint32_t(mesh[at]) | uint32_t(mesh[at + 1]) << 8 | uint32_t(mesh[at + 2]) << 16 |
               uint32_t(mesh[at + 3]) << 24;
    };
    const size_t n = 4 + recordSize * u32(0);
    const size_t r = n + 4 + 2 * size_t(u32(n));
    mesh.resize(r);
    PutU32(&mesh, count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t v : range) PutU32(&mesh, v);
    return mesh;
}

// A bare mesh of one vertex named by `indices` indices, drawn as one point list.
std::vector<uint8_t> BareMeshOfIndices(uint32_t indices) {
    std::vector<uint8_t> mesh;
    PutU32(&mesh, 1);
    mesh.resize(mesh.size() + 12, 0);
    PutU32(&mesh, indices);
    mesh.resize(mesh.size() + 2 * size_t(indices), 0);
    PutU32(&mesh, 1);
    for (uint32_t v : {1u, 0u, indices}) PutU32(&mesh, v);
    return mesh;
}

// The plain object list with its first object repeated `count` times.
std::vector<uint8_t> ObjectListOf(const std::vector<uint8_t>& list, uint32_t count) {
    auto u32 = [&list](size_t at) {
        return uint32_t(list[at]) | uint32_t(list[at + 1]) << 8 | uint32_t(list[at + 2]) << 16 |
               uint32_t(list[at + 3]) << 24;
    };
    const size_t n = 4 + 24 * size_t(u32(0));
    const size_t r = n + 4 + 2 * size_t(u32(n));
    const size_t size = r + 4 + 12 * size_t(u32(r));
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; ++i)
        out.insert(out.end(), list.begin(), list.begin() + long(size));
    return out;
}

// A progressive 64 x 64 grey JPEG whose first scan (the DC one, which reads
// the same however often it comes) is repeated until the file has `scans`
// scans: libjpeg only warns about the repeats.
std::vector<uint8_t> JpegOfScans(int scans) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 64;
    c.image_height = 64;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) row[size_t(x)] = static_cast<uint8_t>(x * 4 ^ y * 2);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&c);
    // The first scan: its SOS marker, its header, then entropy data up to
    // the next marker (0xFF not followed by a stuffed 0 or a restart).
    size_t first = 2;
    int have = 0;
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            if (have++ == 0) first = i;
        }
    size_t end = first + 2 + ((size_t(jpeg[first + 2]) << 8) | jpeg[first + 3]);
    while (end + 1 < jpeg.size() &&
           !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
        ++end;
    const std::vector<uint8_t> scan(jpeg.begin() + long(first), jpeg.begin() + long(end));
    for (; have < scans; ++have) jpeg.insert(jpeg.begin() + long(end), scan.begin(), scan.end());
    return jpeg;
}

// A 256 x 256 GIF whose image data is `bytes` bytes of clear codes only
// (2-bit minimum code size: clear is 4, written in 3 bits), which give no
// pixels.
std::vector<uint8_t> GifOfClearCodes(size_t bytes) {
    std::vector<uint8_t> gif = {'G',  'I', 'F', '8', '9', 'a', 0,   1,   0,  1,
                                0x80, 0,   0,   0,   0,   0,   255, 255, 255};
    const uint8_t image[] = {0x2C, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2};
    gif.insert(gif.end(), image, image + sizeof image);
    std::vector<uint8_t> data(bytes, 0);
    for (size_t bit = 0; bit + 3 <= bytes * 8; bit += 3)
        data[(bit + 2) / 8] |= static_cast<uint8_t>(1u << ((bit + 2) % 8));
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        gif.push_back(static_cast<uint8_t>(n));
        gif.insert(gif.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    gif.push_back(0);
    gif.push_back(0x3B);
    return gif;
}

// A valid 4096 x 2048 black PNG (small on disk, 32 MiB decoded).
std::vector<uint8_t> LargestPng() {
    const std::vector<uint8_t> rgb(size_t(4096) * 2048 * 3, 0);
    return EncodePngBytes(rgb.data(), 4096, 2048, false, 9);
}

// The capture tool's note on music the demo would not play.
std::string PlaysWithout(const std::string& why) {
    return "marzipo.mp3: " + why + " (the demo would play without music)";
}

const std::vector<HostileCase>& Cases() {
    static const std::vector<HostileCase> cases = {
        // What is not a plain file where a data file should be.
        {"DirectoryAsPicture",
         [](PackFolder& f) { f.Directory("tx_03.jpg"); },
         2,
         {"Opening pr0n\\tx_03.jpg failed: the file is a directory"}},
        {"HugeSparseMesh",
         [](PackFolder& f) { f.Sparse("star0.q3d", 100 * kGiB); },
         2,
         {"pr0n\\star0.q3d: the file is 100 GiB, more than a mesh may have (at most 16 MiB)"}},
        {"HugeSparsePicture",
         [](PackFolder& f) { f.Sparse("panorama1.jpg", 100 * kGiB); },
         2,
         {"Opening pr0n\\panorama1.jpg failed: the file is 100 GiB, more than a picture may have "
          "(at most 64 MiB)"}},
        {"DevZeroAsPicture",
         [](PackFolder& f) { f.Link("sand.jpg", "/dev/zero"); },
         2,
         {"Opening pr0n\\sand.jpg failed: the file is a character device, not a regular file"}},
        {"FifoAsMesh",
         [](PackFolder& f) { f.Fifo("fusion.q3d"); },
         2,
         {"pr0n\\fusion.q3d: the file is a FIFO, not a regular file"}},
        {"FifoAsPicture",
         [](PackFolder& f) { f.Fifo("grid.png"); },
         2,
         {"Opening pr0n\\grid.png failed: the file is a FIFO, not a regular file"}},
        {"FifoAsMusic",
         [](PackFolder& f) { f.Fifo("marzipo.mp3"); },
         0,
         {PlaysWithout("the file is a FIFO, not a regular file")}},
        // Music the demo would play without is not in a video either.
        {"FifoAsMusicForVideo",
         [](PackFolder& f) { f.Fifo("marzipo.mp3"); },
         0,
         {"marzipo.mp3: the file is a FIFO, not a regular file; the video has no sound"},
         Run::Video},
        {"GarbageMusicForVideo",
         [](PackFolder& f) { f.Write("marzipo.mp3", Noise(300000)); },
         0,
         {"marzipo.mp3: the file is not mp3 audio (", "); the video has no sound"},
         Run::Video},
        {"DanglingLinkAsKeyframes",
         [](PackFolder& f) { f.Link("camera3.q3k", "/nonexistent/camera3.q3k"); },
         2,
         {"pr0n\\camera3.q3k: the file does not exist"}},
        // Missing files.
        {"MissingPicture",
         [](PackFolder& f) { f.Remove("icons.gif"); },
         2,
         {"Opening pr0n\\icons.gif failed: the file does not exist"}},
        {"MissingMesh",
         [](PackFolder& f) { f.Remove("cubes.q3d"); },
         2,
         {"pr0n\\cubes.q3d: the file does not exist"}},
        {"MissingKeyframes",
         [](PackFolder& f) { f.Remove("camera2.q3k"); },
         2,
         {"pr0n\\camera2.q3k: the file does not exist"}},
        {"MissingMusic",
         [](PackFolder& f) { f.Remove("marzipo.mp3"); },
         0,
         {PlaysWithout("the file does not exist")}},
        // Empty files; an empty object list is a list without objects.
        {"EmptyPicture",
         [](PackFolder& f) { f.Write("credits.tga", {}); },
         2,
         {"Opening pr0n\\credits.tga failed: the file is empty"}},
        {"EmptyMesh",
         [](PackFolder& f) { f.Write("torus1.q3d", {}); },
         2,
         {"pr0n\\torus1.q3d: the file is empty"}},
        {"EmptyObjectList",
         [](PackFolder& f) { f.Write("cubes.q3d", {}); },
         2,
         {"pr0n\\cubes.q3d: holds 0 objects, expected 3"}},
        {"EmptyKeyframes",
         [](PackFolder& f) { f.Write("box1.q3k", {}); },
         2,
         {"pr0n\\box1.q3k: the file is empty"}},
        {"EmptyMusic",
         [](PackFolder& f) { f.Write("marzipo.mp3", {}); },
         0,
         {PlaysWithout("the file is empty")}},
        // Unreadable; as root the tool runs as nobody, whom the bits stop.
        {"UnreadablePicture",
         [](PackFolder& f) { f.Unreadable("metal01.jpg"); },
         2,
         {"Opening pr0n\\metal01.jpg failed: the file cannot be read (permission denied)"},
         Run::Frame,
         true},
        // Names in another case still play.
        {"WrongCaseNames", [](PackFolder& f) { f.UpperCaseNames(); }, 0, {}},
        // The message gives the file as found on disk beside the name asked for.
        {"WrongCaseNamesAndACutMesh",
         [](PackFolder& f) {
             f.Cut("torus0.q3d", 10000);
             f.UpperCaseNames();
         },
         2,
         {"pr0n\\torus0.q3d (found as ",
          "/PR0N/TORUS0.Q3D): ", "past the end of the file (10000 bytes)"}},
        {"WrongCaseNamesAndAFolderAsPicture",
         [](PackFolder& f) {
             f.Directory("sand.jpg");
             f.UpperCaseNames();
         },
         2,
         {"Opening pr0n\\sand.jpg (found as ", "/PR0N/SAND.JPG) failed: the file is a directory"}},
        // Files cut short.
        {"TruncatedPicture",
         [](PackFolder& f) { f.Cut("quillon-1.jpg", 5000); },
         2,
         {"Truncated JPEG file (pr0n\\quillon-1.jpg)"}},
        {"TruncatedMesh",
         [](PackFolder& f) { f.Cut("torus0.q3d", 10000); },
         2,
         {"pr0n\\torus0.q3d: ", "past the end of the file (10000 bytes)"}},
        {"TruncatedKeyframes",
         [](PackFolder& f) { f.Cut("camera1.q3k", 1000); },
         2,
         {"pr0n\\camera1.q3k: ", "1000 bytes"}},
        {"TruncatedMusic", [](PackFolder& f) { f.Cut("marzipo.mp3", 100000); }, 0, {}},
        // Files one byte over their kind's limit.
        {"OversizedPicture",
         [](PackFolder& f) { f.Sparse("velloran_logo.tga", 64 * kMiB + 1); },
         2,
         {"Opening pr0n\\velloran_logo.tga failed: the file is 64.1 MiB, more than a picture may "
          "have (at most 64 MiB)"}},
        {"OversizedMesh",
         [](PackFolder& f) { f.Sparse("star1.q3d", 16 * kMiB + 1); },
         2,
         {"pr0n\\star1.q3d: the file is 16.1 MiB, more than a mesh may have (at most 16 MiB)"}},
        {"OversizedKeyframes",
         [](PackFolder& f) { f.Sparse("box2.q3k", 16 * kMiB + 1); },
         2,
         {"pr0n\\box2.q3k: the file is 16.1 MiB, more than a keyframe track may have (at most 16 "
          "MiB)"}},
        {"OversizedMusic",
         [](PackFolder& f) { f.Sparse("marzipo.mp3", 128 * kMiB + 1); },
         0,
         {PlaysWithout(
             "the file is 128.1 MiB, more than a music file may have (at most 128 MiB)")}},
        // Pictures that ask for more work than their size needs.
        // A 1 x 1 picture whose stream inflates on for 63 GiB after its row
        // (it took libpng 2.5 s a GiB): read in a moment.
        {"PngStreamGoingOnForGigabytes",
         [](PackFolder& f) {
             f.Write("grid.png", hostile_pictures::PngInflatingPastItsRows(63ull << 30));
         },
         0,
         {}},
        {"PngOfEmptyDeflateBlocks",
         [](PackFolder& f) {
             f.Write("star.png", hostile_pictures::PngFile(
                                     1, 1, 8, 0, false,
                                     hostile_pictures::ZlibStoredAfterEmptyBlocks({0, 0}, 1000)));
         },
         2,
         {"Corrupt PNG file: the image data takes more than 66 deflate blocks",
          "(pr0n\\star.png)"}},
        {"GifOfClearCodes",
         [](PackFolder& f) {
             f.Write("icons.gif", hostile_pictures::GifOfClearCodes(1024, 512, 1, 0));
         },
         2,
         {"Corrupt GIF file: more clear codes than one per 8 pixels (pr0n\\icons.gif)"}},
        {"JpegOfTooManyRefinements",
         [](PackFolder& f) {
             f.Write("tx_01.jpg",
                     hostile_pictures::NoiseJpeg(64, 64, 3, hostile_pictures::RefiningScans(3, 6)));
         },
         2,
         {"Corrupt JPEG file: its scans go over each coefficient more than 4 times "
          "(pr0n\\tx_01.jpg)"}},
        {"ArithmeticCodedJpeg",
         [](PackFolder& f) {
             f.Write("doors.jpg", hostile_pictures::NoiseJpeg(64, 64, 3, {}, true));
         },
         2,
         {"Unsupported JPEG file (arithmetic coding) (pr0n\\doors.jpg)"}},
        // Pictures whose headers claim more pixels than a picture may have.
        {"JpegClaimingHugeSize",
         [](PackFolder& f) {
             f.Write("top_bar.jpg", JpegClaiming(f.Original("top_bar.jpg"), 16384, 4096));
         },
         2,
         {"Picture too large (16384 x 4096, ", "(pr0n\\top_bar.jpg)"}},
        {"PngClaimingHugeSize",
         [](PackFolder& f) {
             f.Write("collect1.png", PngClaiming(f.Original("collect1.png"), 20000, 20000));
         },
         2,
         {"Picture too large (20000 x 20000, ", "(pr0n\\collect1.png)"}},
        // Work a small file could demand: refused at once, not after minutes.
        {"MeshOfManyDrawRanges",
         [](PackFolder& f) {
             f.Write("star0.q3d", MeshWithRanges(f.Original("star0.q3d"), 28, 100000, {4, 0, 1}));
         },
         2,
         {"pr0n\\star0.q3d: 100000 draw ranges make more than 1024 in the file"}},
        {"MeshDrawingItsVerticesManyTimes",
         [](PackFolder& f) {
             f.Write("torus1.q3d",
                     MeshWithRanges(f.Original("torus1.q3d"), 12, 1000, {4, 0, 1440}));
         },
         2,
         {"pr0n\\torus1.q3d: draw range ", "more than a mesh may draw"}},
        {"MeshOfManyIndices",
         [](PackFolder& f) { f.Write("star1.q3d", BareMeshOfIndices(300000)); },
         2,
         {"pr0n\\star1.q3d: 300000 indices make more than 262144 vertices"}},
        {"ObjectListOfManyObjects",
         [](PackFolder& f) { f.Write("cubes.q3d", ObjectListOf(f.Original("cubes.q3d"), 300)); },
         2,
         {"pr0n\\cubes.q3d: object 256 ", "more than 256 objects"}},
        {"JpegOfManyScans",
         [](PackFolder& f) { f.Write("doors.jpg", JpegOfScans(2000)); },
         2,
         {"Corrupt JPEG file: more than 32 scans", "pr0n\\doors.jpg"}},
        {"GifOfClearCodesOnly",
         [](PackFolder& f) { f.Write("icons.gif", GifOfClearCodes(8 * kMiB)); },
         2,
         {"Corrupt GIF file: a row takes more than 2 bytes of image data a pixel",
          "pr0n\\icons.gif"}},
        // Memory: pictures each within the limits, too many of them together.
        {"LargestPicturesEverywhere",
         [](PackFolder& f) {
             const std::vector<uint8_t> png = LargestPng();
             for (const char* name : {"smoke_green.jpg", "01-yellow.jpg", "tx_01.jpg",
                                      "cartoon.png", "metal01.jpg", "sand.jpg"})
                 f.Write(name, png);
         },
         2,
         {"failed: the pictures prepared so far take ",
          "more than the 256 MiB all pictures may take together"}},
    };
    return cases;
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

bool MentionsSanitizer(const std::string& output) {
    return output.find("Sanitizer") != std::string::npos ||
           output.find("runtime error") != std::string::npos;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HostileDataFolder : public ::testing::TestWithParam<HostileCase> {};

}  // namespace

TEST_P(HostileDataFolder, EndsPromptlyWithAMessageNamingTheFile) {
    const HostileCase& c = GetParam();
    PackFolder folder(VELLORAN_TEST_DATA_DIR);
    c.spoil(folder);

    int uid = -1;
    if (c.asNobody && ::geteuid() == 0) uid = kNobody;
    const std::string out =
        (folder.Root() / (c.run == Run::Video ? "capture.mp4" : "frame.png")).string();
    std::vector<std::string> argv = {
        VELLORAN_CAPTURE_BINARY, "--data", folder.Root().string(), "--quiet", "--fps", "10"};
    if (c.run == Run::Video) {
        argv.insert(argv.end(), {"--video", out, "--to", "0.5"});
    } else {
        // As another user nothing can be written into the folder.
        argv.insert(argv.end(), {"--frame", "0", "--out", uid >= 0 ? "/dev/null" : out});
    }
    const RunResult r = hostile::RunProcess(argv, kTimeLimit, uid);
    if (uid >= 0 && r.exitCode == 127)
        GTEST_SKIP() << "running as root, and the capture tool cannot run as nobody here: "
                     << r.output;

    EXPECT_NE(r.exitCode, 124) << "still running after " << kTimeLimit << " s";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    for (const std::string& m : c.messages)
        EXPECT_NE(r.output.find(m), std::string::npos) << "wanted: " << m << "\ngot: " << r.output;
    EXPECT_FALSE(MentionsSanitizer(r.output)) << r.output;
    // One line at most about the music, whatever the decoder thinks of it.
    EXPECT_LE(Count(r.output, "without music"), 1u) << r.output;
    // A video says what it holds of the music itself, not what the demo
    // would play.
    if (c.run == Run::Video) {
        EXPECT_EQ(Count(r.output, "would play without music"), 0u) << r.output;
    }
    if (c.exitCode == 0 && c.run == Run::Frame) {
        EXPECT_TRUE(std::filesystem::exists(out)) << r.output;
    }
    if (c.exitCode == 0 && c.messages.empty()) {
        EXPECT_EQ(r.output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileDataFolder, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& p) {
                             return std::string(p.param.name);
                         });

namespace {

// The demo's data check, run where no window and no sound device can open:
// it must not try.
RunResult CheckData(const std::string& folder, int uid = -1) {
    return hostile::RunProcess(
        {"env", "SDL_VIDEODRIVER=no-such-driver", "SDL_AUDIODRIVER=no-such-driver",
         VELLORAN_DEMO_BINARY, "--check-data", folder},
        kTimeLimit, uid);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The capture tool says of music the demo plays without "(the demo would
// play without music)"; the demo itself, and the data check with it, say
// "; playing without music".
std::string AsTheDemoSaysIt(const std::string& message) {
    const std::string capture = " (the demo would play without music)";
    if (!message.ends_with(capture)) return message;
    return message.substr(0, message.size() - capture.size()) + "; playing without music";
}

}  // namespace

// The data check over the same folders gives the demo's message for the
// spoilt file, and exit code 1 exactly when the demo would stop.
TEST_P(HostileDataFolder, CheckDataGivesTheDemosMessage) {
    const HostileCase& c = GetParam();
    if (c.run == Run::Video) GTEST_SKIP() << "the capture tool's own case";
    PackFolder folder(VELLORAN_TEST_DATA_DIR);
    c.spoil(folder);
    int uid = -1;
    if (c.asNobody && ::geteuid() == 0) uid = kNobody;
    const RunResult r = CheckData(folder.Root().string(), uid);
    if (uid >= 0 && r.exitCode == 127)
        GTEST_SKIP() << "running as root, and the demo cannot run as nobody here: " << r.output;

    EXPECT_EQ(r.exitCode, c.exitCode == 0 ? 0 : 1) << r.output;
    for (const std::string& m : c.messages)
        EXPECT_NE(r.output.find(AsTheDemoSaysIt(m)), std::string::npos)
            << "wanted: " << AsTheDemoSaysIt(m) << "\ngot: " << r.output;
    EXPECT_FALSE(MentionsSanitizer(r.output)) << r.output;
    const std::vector<std::string> lines = Lines(r.output);
    EXPECT_EQ(lines.size(), 49u) << r.output;  // one per file, then the verdict
    if (c.messages.empty()) {
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(lines[i].ends_with(" OK")) << lines[i];
    }
}

TEST(CheckData, GeneratedPackIsOkFileByFile) {
    const RunResult r = CheckData((std::filesystem::path(VELLORAN_TEST_DATA_DIR)).string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> lines = Lines(r.output);
    ASSERT_EQ(lines.size(), 49u) << r.output;
    for (size_t i = 0; i < 48; ++i) {
        EXPECT_TRUE(lines[i].ends_with(" OK")) << lines[i];
        EXPECT_EQ(lines[i].find("case differs"), std::string::npos) << lines[i];
    }
    // The verdict names the folder checked.
    EXPECT_EQ(lines[48], "48 files checked in " +
                             (std::filesystem::path(VELLORAN_TEST_DATA_DIR) / "pr0n").string() +
                             ": the show can play");
    // What each kind decodes to.
    EXPECT_NE(r.output.find("draw range"), std::string::npos);
    EXPECT_NE(r.output.find(" keys"), std::string::npos);
    EXPECT_NE(r.output.find(" Hz, stereo"), std::string::npos);
}

TEST(CheckData, NamesInAnotherCaseAreShown) {
    PackFolder folder(VELLORAN_TEST_DATA_DIR);
    folder.UpperCaseNames();
    const RunResult r = CheckData(folder.Root().string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("as PR0N/MARZIPO.MP3 (case differs)"), std::string::npos) << r.output;
}
