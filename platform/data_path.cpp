// Resolution of the compiled-in data names ("pr0n\\name") to files.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Read afresh by each ResolveDataPath call, so paths resolved before SetDataRoot stay relative to
// the old root.
std::string gDataRoot;  // "" = working directory

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `part` without regard to case, or
// `part` itself when there is none (the later open then reports the file).
std::string MatchEntry(const std::string& dir, const std::string& part) {
    // The exact spelling wins, so with both "Music" and "music" present the one asked for is
    // taken. The folder is scanned only on a miss, and then the first match in readdir order is
    // used.
    if (Exists(dir + "/" + part)) return part;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return part;
    std::string found = part;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Where the install puts the data pack, relative to the folder of the
// installed program.
#ifndef VELLORAN_DATA_FROM_BIN
#define VELLORAN_DATA_FROM_BIN "../share/velloran"
#endif

bool HasDataPack(const std::string& dir) {
    // Without the "." an empty root would make the path "/pr0n", at the top of the file system.
    const std::string root = dir.empty() ? "." : dir;
    return IsFolder(root + "/" + MatchEntry(root, "pr0n"));
}

std::string InstalledDataRoot(const std::string& exePath) {
    const size_t slash = exePath.rfind('/');
    if (slash == std::string::npos) return "";
    // The slash stays in the folder part, so "/usr/bin/demo" gives "/usr/bin/../share/velloran",
    // normalised to "/usr/share/velloran". This works on the text alone and follows no symbolic
    // links.
    const std::string root =
        std::filesystem::path(exePath.substr(0, slash + 1) + VELLORAN_DATA_FROM_BIN)
            .lexically_normal()
            .string();
    return HasDataPack(root) ? root : "";
}

// The order is the priority, since FindDataRoot takes the first root with a pack: the working
// directory, "data" beside the program, then the installed place.
std::vector<std::string> DataRootCandidates(const std::string& exePath) {
    std::vector<std::string> roots = {""};
    const size_t slash = exePath.rfind('/');
    if (slash == std::string::npos) return roots;
    const std::string folder = exePath.substr(0, slash + 1);
    for (const char* beside : {"data", VELLORAN_DATA_FROM_BIN})
        roots.push_back(std::filesystem::path(folder + beside).lexically_normal().string());
    return roots;
}

bool FindDataRoot(const std::string& exePath, std::string* root, std::string* tried) {
    const std::vector<std::string> roots = DataRootCandidates(exePath);
    for (const std::string& r : roots) {
        // An empty root can be the one found, so callers must go by the returned bool and not by
        // whether `*root` is empty.
        if (!HasDataPack(r)) continue;
        *root = r;
        return true;
    }
    if (tried) {
        tried->clear();
        for (const std::string& r : roots) {
            if (!tried->empty()) *tried += ", ";
            // With an error code current_path does not throw when the working directory is gone.
            std::error_code ec;
            *tried += r.empty()
                          ? std::filesystem::current_path(ec).string() + " (the working directory)"
                          : r;
        }
    }
    return false;
}

std::string ExecutablePath() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error, so a result that fills the buffer counts as a
    // failure.
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
    path.resize(static_cast<size_t>(n));
    return path;
}

void SetDataRoot(const std::string& dir) { gDataRoot = dir; }

std::string ResolveDataPath(const char* name) {
    // Split at either separator; the compiled-in names use a backslash.
    std::vector<std::string> parts(1);
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            // Repeated separators add no empty parts; a trailing one leaves an empty last part,
            // skipped below.
            if (!parts.back().empty()) parts.emplace_back();
        } else {
            parts.back() += *p;
        }
    }
    std::string dir = gDataRoot.empty() ? "." : gDataRoot;
    std::string rel;
    for (const std::string& part : parts) {
        // Dropping ".." keeps a name from climbing above the root: "..\pr0n\x" resolves like
        // "pr0n\x".
        if (part.empty() || part == "." || part == "..") continue;
        // Each part is looked up in the folder matched so far, so a corrected folder name carries
        // on to the parts below it.
        const std::string entry = MatchEntry(dir, part);
        dir += "/" + entry;
        rel += (rel.empty() ? "" : "/") + entry;
    }
    return gDataRoot.empty() ? rel : gDataRoot + "/" + rel;
}

std::string DataNameForMessage(const char* name) {
    const std::string path = ResolveDataPath(name);
    // The path's tail spelt as the name spells it.
    std::string asked;
    for (const char* p = name; *p; ++p) asked += *p == '\\' ? '/' : *p;
    const bool sameSpelling = path.size() >= asked.size() &&
                              path.compare(path.size() - asked.size(), asked.size(), asked) == 0;
    // Only a file that exists under another spelling gets the longer text, for example when
    // "pr0n\a.mp3" is found as "pr0n/A.mp3".
    if (sameSpelling || !Exists(path)) return name;
    return std::string(name) + " (found as " + path + ")";
}
