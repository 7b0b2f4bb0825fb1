// Builders for small mesh and keyframe files, written field by field in the
// files' little-endian layouts, and a scratch data folder to load them from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace asset_files {

// Builds binary test files in memory and puts them on disk for loaders to read. A chainable byte
// buffer takes fixed-width fields, and the mesh and object builders write a record count and the
// records, then append one shared index-and-range tail. Keyframe files have no tail. Counts come
// from the vectors' sizes, but indices and ranges are not checked against the records, so a test
// can also describe inconsistent data. The folder class writes a finished buffer under a temporary
// root that lasts as long as the object.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& U32(uint32_t v) {
        // Shifting puts the low byte first whatever the host's byte order: 0x01020304 becomes 04
        // 03 02 01.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Bytes& U16(uint16_t v) {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& F(float f) {
        uint32_t u;
        // Copies the bit pattern rather than converting the value, so 1.0f is stored as 00 00 80
        // 3F.
        std::memcpy(&u, &f, 4);
        return U32(u);
    }
    // `other` must be a different buffer, because a vector cannot insert a range of its own
    // elements.
    Bytes& Append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    Bytes& Zeros(size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
};

struct Range {
    uint32_t type, start, count;
};

// The index list and the draw list, each with its count in front; the
// texture slot (textured layout only) between them when `slot` is given.
inline Bytes IndicesAndRanges(const std::vector<uint16_t>& indices,
                              const std::vector<Range>& ranges, const int32_t* slot = nullptr) {
    Bytes b;
    b.U32(static_cast<uint32_t>(indices.size()));
    // No padding follows an odd number of indices: three take 6 bytes, and the next field starts
    // right after them.
    for (uint16_t i : indices) b.U16(i);
    // The pointer decides whether the field exists, so a slot of 0 or -1 is still written.
    if (slot) b.I32(*slot);
    b.U32(static_cast<uint32_t>(ranges.size()));
    for (const Range& r : ranges) b.U32(r.type).U32(r.start).U32(r.count);
    return b;
}

// Coloured record: position, normal, colour.
struct ColouredRecord {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
};

inline Bytes ColouredMeshFile(const std::vector<ColouredRecord>& records,
                              const std::vector<uint16_t>& indices,
                              const std::vector<Range>& ranges) {
    Bytes b;
    b.U32(static_cast<uint32_t>(records.size()));
    for (const auto& r : records) b.F(r.x).F(r.y).F(r.z).F(r.nx).F(r.ny).F(r.nz).U32(r.colour);
    return b.Append(IndicesAndRanges(indices, ranges));
}

struct Point {
    float x, y, z;
};

inline Bytes BareMeshFile(const std::vector<Point>& records, const std::vector<uint16_t>& indices,
                          const std::vector<Range>& ranges) {
    Bytes b;
    b.U32(static_cast<uint32_t>(records.size()));
    for (const auto& r : records) b.F(r.x).F(r.y).F(r.z);
    return b.Append(IndicesAndRanges(indices, ranges));
}

// Textured record: position, diffuse, specular, u, v.
struct TexturedRecord {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};

struct TexturedObjectSpec {
    float world[16];
    uint8_t reserved[16];
    std::vector<TexturedRecord> records;
    std::vector<uint16_t> indices;
    int32_t slot;
    std::vector<Range> ranges;
};

inline Bytes TexturedObjectRecord(const TexturedObjectSpec& o) {
    Bytes b;
    for (float f : o.world) b.F(f);
    // With the 64 bytes of matrix before it, this block puts the record count at offset 80.
    b.data.insert(b.data.end(), o.reserved, o.reserved + 16);
    b.U32(static_cast<uint32_t>(o.records.size()));
    for (const auto& r : o.records)
        b.F(r.x).F(r.y).F(r.z).U32(r.diffuse).U32(r.specular).F(r.u).F(r.v);
    return b.Append(IndicesAndRanges(o.indices, o.ranges, &o.slot));
}

// Plain record: position, normal.
struct PlainRecord {
    float x, y, z, nx, ny, nz;
};

inline Bytes PlainObjectRecord(const std::vector<PlainRecord>& records,
                               const std::vector<uint16_t>& indices,
                               const std::vector<Range>& ranges) {
    Bytes b;
    b.U32(static_cast<uint32_t>(records.size()));
    for (const auto& r : records) b.F(r.x).F(r.y).F(r.z).F(r.nx).F(r.ny).F(r.nz);
    return b.Append(IndicesAndRanges(indices, ranges));
}

struct KeySpec {
    float px, py, pz, qx, qy, qz, qw;
};

inline Bytes KeyframeFile(const std::vector<KeySpec>& keys) {
    Bytes b;
    b.U32(static_cast<uint32_t>(keys.size()));
    // Seven floats make 28 bytes a key, so a file of two keys is 4 + 56 = 60 bytes.
    for (const auto& k : keys) b.F(k.px).F(k.py).F(k.pz).F(k.qx).F(k.qy).F(k.qz).F(k.qw);
    return b;
}

// A fresh data folder with a pr0n subfolder, private to this process; files are written by their
// data names ("pr0n\\x.q3d").
class DataFolder {
public:
    explicit DataFolder(const std::string& tag) {
        // The process id separates concurrent test runs, and the object's address separates
        // folders alive together in one process.
        root_ = std::filesystem::temp_directory_path() /
                ("velloran-" + tag + "-" + std::to_string(::getpid()) + "-" +
                 std::to_string(reinterpret_cast<uintptr_t>(this)));
        // Process ids and addresses can recur, so anything left under the same name is cleared
        // first.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "pr0n");
    }
    ~DataFolder() {
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error, which would
        // end the process if it left a destructor.
        std::filesystem::remove_all(root_, ec);
    }
    std::string Root() const { return root_.string(); }
    // `name` is "pr0n\\file"; writes root/pr0n/file.
    void Write(const std::string& name, const Bytes& b) const {
        // Without a backslash, find gives npos, and adding 1 wraps to 0, so the whole name is
        // kept.
        const std::string file = name.substr(name.find('\\') + 1);
        std::FILE* f = std::fopen((root_ / "pr0n" / file).string().c_str(), "wb");
        // An empty buffer skips the write and leaves a zero-length file.
        if (!b.data.empty()) std::fwrite(b.data.data(), 1, b.data.size(), f);
        std::fclose(f);
    }

private:
    // The destructor deletes this path, so a copy of the object would take the folder away from
    // the original.
    std::filesystem::path root_;
};

}  // namespace asset_files
