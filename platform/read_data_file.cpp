// Opening, checking and reading data files; see read_data_file.h.
#include "platform/read_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

struct KindInfo {
    const char* noun;
    uint64_t limit;
    bool emptyAllowed;
};

KindInfo Info(DataKind kind) {
    switch (kind) {
    case DataKind::Picture: return {"picture", 64 * kMiB, false};
    case DataKind::Mesh: return {"mesh", 16 * kMiB, false};
    case DataKind::ObjectList: return {"mesh", 16 * kMiB, true};
    case DataKind::Keyframes: return {"keyframe track", 16 * kMiB, false};
    case DataKind::Music: return {"music file", 128 * kMiB, false};
    }
    return {"data file", 16 * kMiB, false};
}

std::string OpenFault(int error) {
    switch (error) {
    case ENOENT: return "the file does not exist";
    case ENOTDIR: return "the file does not exist (a part of its path is not a folder)";
    case EACCES:
    case EPERM: return "the file cannot be read (permission denied)";
    case ELOOP: return "the file is a loop of links";
    case ENXIO: return "the file is a socket, not a regular file";
    case ENAMETOOLONG: return "the file's path is too long";
    default: return std::string("the file cannot be opened (") + std::strerror(error) + ")";
    }
}

std::string TypeFault(mode_t mode) {
    if (S_ISDIR(mode)) return "the file is a directory";
    const char* what = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "something else";
    return std::string("the file is ") + what + ", not a regular file";
}

// An open, checked file: its descriptor and size, or why it is refused.
struct Opened {
    int fd = -1;
    uint64_t size = 0;
    std::string error;
};

Opened OpenChecked(const std::string& path, DataKind kind) {
    Opened o;
    // Non-blocking: opening a FIFO for reading would otherwise wait for a
    // writer. It changes nothing for the regular files that are read.
    o.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (o.fd < 0) {
        o.error = OpenFault(errno);
        return o;
    }
    struct stat st;
    if (::fstat(o.fd, &st) != 0) {
        o.error = std::string("the file cannot be examined (") + std::strerror(errno) + ")";
    } else if (!S_ISREG(st.st_mode)) {
        o.error = TypeFault(st.st_mode);
    } else {
        const KindInfo info = Info(kind);
        o.size = static_cast<uint64_t>(st.st_size);
        if (o.size == 0 && !info.emptyAllowed) {
            o.error = "the file is empty";
        } else if (o.size > info.limit) {
            o.error = "the file is " + DescribeSize(o.size) + ", more than a " + info.noun +
                      " may have (at most " + DescribeSize(info.limit) + ")";
        }
    }
    if (!o.error.empty()) {
        ::close(o.fd);
        o.fd = -1;
    }
    return o;
}

}  // namespace

uint64_t DataFileLimit(DataKind kind) { return Info(kind).limit; }
const char* DataKindNoun(DataKind kind) { return Info(kind).noun; }

std::string DescribeSize(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    int unit = 0;
    uint64_t whole = 1024;  // bytes in the unit
    while (unit < 5 && bytes / whole >= 1024) {
        whole *= 1024;
        ++unit;
    }
    char text[32];
    // Whole numbers without a fraction: "100 GiB", not "100.0 GiB".
    if (bytes % whole == 0) {
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes / whole),
                      kUnits[unit]);
        return text;
    }
    // Tenths rounded up, as ls -h does, so that a size over a limit never
    // reads as the limit: 16 MiB and a byte is "16.1 MiB".
    auto tenthsOf = [&](uint64_t unitBytes) {  // unitBytes at most 2^60: no overflow
        const uint64_t rest = bytes % unitBytes;
        return bytes / unitBytes * 10 + (rest * 10 + unitBytes - 1) / unitBytes;
    };
    uint64_t tenths = tenthsOf(whole);
    if (tenths >= 10240 && unit < 5) {  // past 1023.9 KiB: 1.0 MiB
        tenths = tenthsOf(whole * 1024);
        ++unit;
    }
    std::snprintf(text, sizeof text, "%llu.%llu %s", static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10), kUnits[unit]);
    return text;
}

std::string CheckDataFile(const std::string& path, DataKind kind) {
    Opened o = OpenChecked(path, kind);
    if (o.fd >= 0) ::close(o.fd);
    return o.error;
}

DataFileBytes ReadDataFileBytes(const std::string& path, DataKind kind) {
    DataFileBytes result;
    Opened o = OpenChecked(path, kind);
    if (o.fd < 0) {
        result.error = o.error;
        return result;
    }
    try {
        result.bytes.resize(static_cast<size_t>(o.size));
    } catch (const std::bad_alloc&) {
        ::close(o.fd);
        result.bytes = {};
        result.error = "the file is " + DescribeSize(o.size) + ", more than there is memory for";
        return result;
    }
    size_t done = 0;
    while (done < result.bytes.size()) {
        const ssize_t n = ::read(o.fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = std::string("the file cannot be read (") + std::strerror(errno) + ")";
            break;
        }
        if (n == 0) {
            result.error = "the file changed size while it was read (it ended after " +
                           std::to_string(done) + " of " + std::to_string(o.size) + " bytes)";
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Exactly the size first seen, no byte more: a file still growing is
    // refused rather than read in part.
    struct stat st;
    if (result.error.empty() &&
        (::fstat(o.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != o.size)) {
        result.error = "the file changed size while it was read";
    }
    ::close(o.fd);
    if (!result.error.empty()) result.bytes = {};
    return result;
}
