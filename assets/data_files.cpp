/*
 * Looks up a data file's name, layout and object count by using its DataFile value as the index
 * into one constant table, and cuts the folder off a data name.
 */
#include "assets/data_files.h"

#include <cstring>

namespace {

constexpr int kGreetsBoxes = 3;  // one for each box path

// Rows must stand in the order of DataFile. A row left out would still compile and leave the last
// entry with a null name.
constexpr DataFileRecord kDataFileTable[kDataFiles] = {
    {"pr0n\\star0.q3d", DataLayout::ColouredMesh, -1},
    {"pr0n\\star1.q3d", DataLayout::BareMesh, -1},
    {"pr0n\\torus0.q3d", DataLayout::ColouredMesh, -1},
    {"pr0n\\torus1.q3d", DataLayout::BareMesh, -1},
    {"pr0n\\fusion.q3d", DataLayout::TexturedObjects, -1},
    {"pr0n\\cubes.q3d", DataLayout::PlainObjects, kGreetsBoxes},
    {"pr0n\\camera1.q3k", DataLayout::Keyframes, -1},
    {"pr0n\\camera2.q3k", DataLayout::Keyframes, -1},
    {"pr0n\\camera3.q3k", DataLayout::Keyframes, -1},
    {"pr0n\\camera4.q3k", DataLayout::Keyframes, -1},
    {"pr0n\\box1.q3k", DataLayout::Keyframes, -1},
    {"pr0n\\box2.q3k", DataLayout::Keyframes, -1},
    {"pr0n\\box3.q3k", DataLayout::Keyframes, -1},
    {"pr0n\\marzipo.mp3", DataLayout::Music, -1},
};
// The box paths are consecutive, 10 to 12, so 12 - 10 + 1 = 3.
static_assert(kFileBox3 - kFileBox1 + 1 == kGreetsBoxes);

}  // namespace

const DataFileRecord& DataFileRecordOf(DataFile file) { return kDataFileTable[file]; }

const char* DataFileBaseName(const char* dataName) {
    const char* slash = std::strrchr(dataName, '\\');
    return slash ? slash + 1 : dataName;
}
