#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/interrupt.h"

namespace {

std::atomic<unsigned> gScratchNumber{0};

// ".NAME.part-PID-N" beside `path`: hidden, and unique in this process;
// with `keepExtension`, ".STEM.part-PID-N.EXT".
std::string ScratchName(const std::string& path, bool keepExtension = false) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string extension;
    const size_t dot = name.rfind('.');
    if (keepExtension && dot != std::string::npos && dot > 0) {
        extension = name.substr(dot);
        name.resize(dot);
    }
    char tail[48];
    std::snprintf(tail, sizeof tail, ".part-%ld-%u", static_cast<long>(::getpid()),
                  gScratchNumber.fetch_add(1));
    return dir + "." + name + tail + extension;
}

// The file a target names: the target, or the file its link names.
std::string RealTarget(const std::string& target) {
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            std::string path = real;
            std::free(real);
            return path;
        }
    }
    return target;
}

// A device or a pipe (/dev/null, /dev/stdout) is written as it is: it
// cannot be replaced, and must not be.
bool WrittenInPlace(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Writes straight into what `fd` is open on.
std::string WriteAll(int fd, const std::string& path, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return "cannot write " + path + ": " + std::strerror(error);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    return "";
}

}  // namespace

std::string WriteOutputFile(const std::string& target, const void* data, size_t size) {
    const std::string path = RealTarget(target);
    if (WrittenInPlace(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return "cannot write " + target + ": " + std::strerror(errno);
        return WriteAll(fd, target, data, size);
    }
    const std::string scratch = ScratchName(path);
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return "cannot write " + target + ": " + std::strerror(errno);
    const int ticket = RememberScratchPath(scratch.c_str(), false);
    std::string error = WriteAll(fd, target, data, size);
    if (error.empty() && ::rename(scratch.c_str(), path.c_str()) != 0)
        error = "cannot write " + target + ": " + std::strerror(errno);
    ForgetScratchPath(ticket);
    if (!error.empty()) ::unlink(scratch.c_str());
    return error;
}

std::string PlanOutputFile(const std::string& target, OutputFilePlan* plan) {
    plan->path = RealTarget(target);
    plan->scratch.clear();
    if (WrittenInPlace(plan->path)) return "";
    plan->scratch = ScratchName(plan->path, true);
    const int fd = ::open(plan->scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        plan->scratch.clear();
        return "cannot write " + target + ": " + std::strerror(error);
    }
    ::close(fd);
    return "";
}

std::string CommitOutputFile(const OutputFilePlan& plan, const std::string& target) {
    if (plan.scratch.empty()) return "";
    if (::rename(plan.scratch.c_str(), plan.path.c_str()) == 0) return "";
    const int error = errno;
    ::unlink(plan.scratch.c_str());
    return "cannot write " + target + ": " + std::strerror(error);
}

void DiscardOutputFile(const OutputFilePlan& plan) {
    if (!plan.scratch.empty()) ::unlink(plan.scratch.c_str());
}
