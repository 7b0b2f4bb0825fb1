// velloran-forge: generates the demo's complete data pack (pictures, meshes,
// camera and object tracks, music) from code, identical on every run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/data_files.h"
#include "codecs.h"

namespace forge {

enum class FileKind {
    Jpeg,
    Png,
    Gif,
    Tga,
    ColouredMesh,     // position, normal, colour; one mesh
    BareMesh,         // position; one mesh
    TexturedObjects,  // world matrix, vertices with two colours and u, v, texture slot
    PlainObjects,     // position and normal; a list of objects
    Track,            // keyframes
    Mp3,
};

// One file of the pack and what it must hold. For pictures width x height;
// for tracks, keys is the key count; for object lists, objects is the count.
struct PackEntry {
    std::string name;  // inside pr0n/
    FileKind kind;
    int width = 0;
    int height = 0;
    int keys = 0;
    int objects = 0;
    DataFile file = kDataFiles;  // the meshes, tracks and music: which (assets/data_files.h)
};

// Every file of the pack, named as the demo names them: the 34 pictures of
// the texture table in slot order, then the meshes, the tracks and the
// music of the demo's data-file table.
const std::vector<PackEntry>& PackEntries();
constexpr int kPictureCount = 34;

// Half-open pixel rectangle [x0, x1) x [y0, y1).
struct Rect {
    int x0, y0, x1, y1;
};
// Where the demo cuts its labels from the sheets; everything outside these
// stays black (and transparent on the Targa sheets).
const std::vector<Rect>& CaptionRects();  // collect1.png, 1024 x 512
const std::vector<Rect>& CreditRects();   // credits.tga, 512 x 256
const std::vector<Rect>& GreetRects();    // greets.tga, 512 x 256
const std::vector<Rect>& IconRects();     // icons.gif, 256 x 256

struct PackFile {
    std::string name;
    Bytes data;
};

using Progress = std::function<void(const std::string& step, int done, int total)>;

// Builds the whole pack in memory, in PackEntries() order.
// With pcm, also hands back the music before encoding.
std::vector<PackFile> BuildPack(const Progress& progress, std::vector<int16_t>* pcm = nullptr);
// A picture of everything in the pack, for people to look at: the pictures,
// previews of the meshes along their tracks, and the music's level.
Bytes BuildContactSheet(const std::vector<PackFile>& pack, const std::vector<int16_t>& pcm);
// Writes outDir/pr0n/<files> and outDir/contact-sheet.png. False with a
// message on failure.
bool WritePack(const std::string& outDir, const Progress& progress, std::string* error);

// Parts, exposed for the checks.
Bytes MakePictureFile(int slot);
// The picture of a slot as painted, before its file is encoded (for the
// icon sheet, the palette colour of every index).
Image8 MakePictureImage(int slot);
Bytes MakeMeshFile(DataFile file);
Bytes MakeTrackFile(DataFile file);
// The music as interleaved 16-bit stereo at 44.1 kHz, and its mp3.
std::vector<int16_t> SynthesizeMusic();
Bytes EncodeMusic(const std::vector<int16_t>& pcm);

// The program's icon as a square RGBA PNG of size x size pixels, the same
// picture at every size. Throws std::runtime_error for a size out of range.
constexpr int kMinIconSize = 16;
constexpr int kMaxIconSize = 1024;
Bytes MakeIcon(int size);

constexpr int kSampleRate = 44100;
constexpr float kMusicSeconds = 287.0f;
// Seconds at which the demo changes scene; the music changes section there.
const std::vector<float>& SectionTimes();

}  // namespace forge
