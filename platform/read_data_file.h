// The one way every data file is read: pictures, meshes, keyframe tracks and
// the music.
//
// A data folder can come from anywhere, so nothing is taken on trust before a
// byte is read: the file is opened without blocking (a FIFO or a device never
// stalls the start-up), it must be a regular file once links are followed,
// and it must not be larger than its kind may be. Then exactly that many
// bytes are read; a file that changes size meanwhile is refused. Every
// refusal is a short text that says why, meant to follow the file's name:
// "the file is a directory", "the file does not exist", "the file is
// 100 GiB, more than a picture may have (at most 64 MiB)".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class DataKind {
    Picture,     // JPEG, PNG, GIF, Targa
    Mesh,        // a single coloured or bare mesh
    ObjectList,  // a list of mesh objects; an empty file is an empty list
    Keyframes,   // a keyframe track
    Music,       // the mp3
};

// The largest file of each kind that is read. The limits lie far above what
// a real pack holds and far below what a machine can spare:
//   picture      64 MiB   (the largest real picture is a 0.5 MiB Targa; a
//                          2048 x 2048 uncompressed 32-bit Targa is 16 MiB)
//   mesh, list   16 MiB   (real ones are under 70 KiB; the vertex buffers
//                          built from a mesh can be 18 times its size)
//   keyframes    16 MiB   (real tracks are 33 KiB: 1200 keys of 28 bytes)
//   music       128 MiB   (the real 287 s piece is 7 MiB; even 320 kbit/s
//                          would be 11 MiB)
uint64_t DataFileLimit(DataKind kind);
// "picture", "mesh", ... as the messages name the kinds.
const char* DataKindNoun(DataKind kind);

struct DataFileBytes {
    std::vector<uint8_t> bytes;  // the whole file when `error` is empty
    std::string error;           // why not, e.g. "the file is a directory"
    bool ok() const { return error.empty(); }
};

// Reads the whole file at `path` (a resolved path, not a data name).
DataFileBytes ReadDataFileBytes(const std::string& path, DataKind kind);

// The checks of ReadDataFileBytes without the read: opens the file without
// blocking, checks its type and size, and closes it. Empty when the file
// would be read. For handing a data file to another program.
std::string CheckDataFile(const std::string& path, DataKind kind);

// A size for people: "100 GiB", "64 MiB", "1.5 KiB", "17 bytes"; tenths
// rounded up, so that a size just over a limit reads over it ("16.1 MiB"
// for 16 MiB and a byte).
std::string DescribeSize(uint64_t bytes);
