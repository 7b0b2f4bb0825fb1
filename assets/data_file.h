// Reading the demo's binary data files (meshes, keyframe tracks) and
// reporting a bad one. Every file is named by its compiled-in data name,
// for example "pr0n\\star0.q3d", which is also the name messages give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/read_data_file.h"
#include "platform/run_record.h"

// The whole file, read through the checked reader with the limits of its
// kind, or FatalError with "<name>: <why>" ("pr0n\\star0.q3d: the file is a
// directory") when it can't be read.
// While the file is held (HoldDataFile), its held bytes instead.
std::vector<uint8_t> ReadDataFile(const char* name, DataKind kind);

// Bytes that stand in for a file on disk for a while: the scenes are built
// again (a data file changed while the show runs) from exactly the bytes
// that were checked, so that a save landing meanwhile cannot put a file
// into the show that nobody checked. Held until ReleaseDataFiles.
extern const StateRecord kHeldDataFilesRecord;
void HoldDataFile(const char* name, std::vector<uint8_t> bytes);
void ReleaseDataFiles();

// Ends the program through FatalError with DataFileMessage(name, fault).
[[noreturn]] void DataFileFault(const char* name, const std::string& fault);
// The message of a bad data file: "<name>: <fault>".
std::string DataFileMessage(const char* name, const std::string& fault);

// A cursor over a file image that never reads outside it. Each read names
// the field it reads; the first read that would run past the end records
// a fault naming that field, and the reader stays failed.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Offset() const { return offset_; }
    size_t Size() const { return size_; }
    bool Failed() const { return !fault_.empty(); }
    const std::string& Fault() const { return fault_; }
    void Fail(const std::string& fault) {
        if (fault_.empty()) fault_ = fault;
    }

    // `count` items of `itemSize` bytes named `what`: a pointer to them in
    // the image, or null (and a fault) when they do not fit.
    const uint8_t* Take(uint64_t count, uint64_t itemSize, const char* what);
    bool U32(uint32_t* out, const char* what);
    bool I32(int32_t* out, const char* what);

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
    std::string fault_;
};

// Little-endian fields of a file image.
uint32_t LoadU32(const uint8_t* p);
uint16_t LoadU16(const uint8_t* p);
