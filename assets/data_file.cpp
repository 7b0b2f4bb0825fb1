// Data file reading and the bounds-checked reader.
#include "assets/data_file.h"

#include <cstring>
#include <utility>

#include "platform/fatal_error.h"
#include "platform/platform.h"

namespace {

struct HeldFile {
    std::string name;  // the data name
    std::vector<uint8_t> bytes;
    bool operator==(const HeldFile&) const = default;
};

// Written by HoldDataFile and ReleaseDataFiles alone; empty but while the
// scenes are built again from checked files.
struct HeldDataFiles {
    std::vector<HeldFile> files;
    bool operator==(const HeldDataFiles&) const = default;
};

HeldDataFiles gHeldFiles;

}  // namespace

const StateRecord kHeldDataFilesRecord =
    DescribeRecord<&gHeldFiles>("gHeldFiles", RecordKind::Control);

// Keeps at most one entry for a name: a second hold replaces the bytes, so ReadDataFile can take
// its first match. The name is copied into a std::string, so the caller's pointer need not stay
// valid.
void HoldDataFile(const char* name, std::vector<uint8_t> bytes) {
    for (HeldFile& f : gHeldFiles.files) {
        if (f.name == name) {
            f.bytes = std::move(bytes);
            return;
        }
    }
    gHeldFiles.files.push_back({name, std::move(bytes)});
}

void ReleaseDataFiles() { gHeldFiles = HeldDataFiles{}; }

std::vector<uint8_t> ReadDataFile(const char* name, DataKind kind) {
    // Returns a copy, so a held file can be read again until ReleaseDataFiles; neither the disk
    // nor `kind` is consulted for it.
    for (const HeldFile& f : gHeldFiles.files)
        if (f.name == name) return f.bytes;
    DataFileBytes file = ReadDataFileBytes(ResolveDataPath(name), kind);
    if (!file.ok()) DataFileFault(name, file.error);
    return std::move(file.bytes);
}

std::string DataFileMessage(const char* name, const std::string& fault) {
    return DataNameForMessage(name) + ": " + fault;
}

void DataFileFault(const char* name, const std::string& fault) {
    FatalError(DataFileMessage(name, fault).c_str());
}

const uint8_t* ByteReader::Take(uint64_t count, uint64_t itemSize, const char* what) {
    if (Failed()) return nullptr;
    // Counts come from the file: compare without forming products that
    // could wrap.
    const uint64_t left = size_ - offset_;
    // With 100 bytes, offset 40 and 28-byte items, 60 / 28 gives 2: three items fail, two pass and
    // move the offset to 96. Passing also means count * itemSize is at most `left`, so the product
    // below cannot wrap. An item size of 0 skips the division and moves nothing.
    if (itemSize != 0 && count > left / itemSize) {
        Fail(std::string(what) + " at offset " + std::to_string(offset_) + " (" +
             std::to_string(count) + " x " + std::to_string(itemSize) +
             " bytes) run past the end of the file (" + std::to_string(size_) + " bytes)");
        return nullptr;
    }
    const uint8_t* p = data_ + offset_;
    offset_ += static_cast<size_t>(count * itemSize);
    return p;
}

bool ByteReader::U32(uint32_t* out, const char* what) {
    if (Failed()) return false;
    // offset_ never exceeds size_, so this subtraction cannot wrap, where offset_ + 4 could.
    if (size_ - offset_ < 4) {
        Fail(std::string(what) + " at offset " + std::to_string(offset_) +
             " runs past the end of the file (" + std::to_string(size_) + " bytes)");
        return false;
    }
    *out = LoadU32(data_ + offset_);
    offset_ += 4;
    return true;
}

bool ByteReader::I32(int32_t* out, const char* what) {
    uint32_t u = 0;
    if (!U32(&u, what)) return false;
    std::memcpy(out, &u, 4);
    return true;
}

uint32_t LoadU32(const uint8_t* p) {
    // Built byte by byte, so p needs no alignment and the host's byte order doesn't matter: 78 56
    // 34 12 gives 0x12345678. Without the casts, p[3] << 24 could shift an int into its sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
