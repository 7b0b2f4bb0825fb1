// The data pack's files beyond the pictures of the texture table
// (textures/texture_table.h): the meshes and keyframe tracks the scenes
// load, and the music. Each is named once, here; the scenes, the data
// folder check (--check-data) and the data generator (tools/forge) take
// their names from this table.
#pragma once

enum DataFile : int {
    kFileStarShaded,     // star and torus: the star, shaded
    kFileStarOutline,    // and its black outline
    kFileTorusShaded,    // the torus, shaded
    kFileTorusOutline,   // and its black outline
    kFileFusionObjects,  // the fusion fly-through's textured objects
    kFileGreetsBoxes,    // the greets' three boxes
    kFileCamera1,        // the fusion's three camera paths
    kFileCamera2,
    kFileCamera3,
    kFileCamera4,  // the greets' camera path
    kFileBox1,     // and its three boxes' paths
    kFileBox2,
    kFileBox3,
    kFileMusic,
    kDataFiles,
};

// How a file is laid out, as its reader takes it (assets/mesh.h,
// assets/keyframes.h; the music: platform/audio.h).
enum class DataLayout { ColouredMesh, BareMesh, TexturedObjects, PlainObjects, Keyframes, Music };

struct DataFileRecord {
    const char* name;  // the compiled-in data name, "pr0n\\star0.q3d"
    DataLayout layout;
    int objects;  // object lists: how many the scene needs; -1: any
};

// The record of `file`, and its data name.
const DataFileRecord& DataFileRecordOf(DataFile file);
inline const char* DataFileName(DataFile file) { return DataFileRecordOf(file).name; }
// A data name's part after the folder: "star0.q3d" for "pr0n\\star0.q3d".
const char* DataFileBaseName(const char* dataName);
