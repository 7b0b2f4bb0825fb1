// A folder chosen in the page (a file input, a dropped folder, the File
// System Access API), which the page mounts in the program's file system
// (platform/web/library_chosen_folder.js): where its pack is, which files
// the pack needs, and the data check of --check-data over it, as JSON for
// the page's table. Names are the program's: the page writes none of them
// itself. Paths are relative to the mount point, so that they read as the
// user's own ("mine/pr0n/sand.jpg").
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/check_data.h"
#include "app/data_reload.h"
#include "app/player.h"
#include "platform/platform.h"
#include "platform/read_data_file.h"
#include "platform/web/web_page.h"

namespace {

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The answer handed to the page, which frees it (velloran_free).
char* Answer(const std::string& text) { return ::strdup(text.c_str()); }

constexpr const char* kNoPack = "it holds no pr0n folder and is none itself: nothing to play there";

// For the length of one answer, the chosen folder's mount point is the
// working directory and the data root is free; the run's own come back
// after it.
class InChosenFolder {
public:
    InChosenFolder() : root_(DataRoot()) {
        char here[1024];
        if (::getcwd(here, sizeof here)) previous_ = here;
        if (::chdir(WebChosenFolderMountPoint()) != 0) previous_.clear();
    }
    ~InChosenFolder() {
        if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) std::perror("velloran: chdir");
        SetDataRoot(root_);
    }
    InChosenFolder(const InChosenFolder&) = delete;
    InChosenFolder& operator=(const InChosenFolder&) = delete;

private:
    std::string previous_;
    std::string root_;
};

}  // namespace

extern "C" {

// Frees an answer of the functions below.
EMSCRIPTEN_KEEPALIVE void velloran_free(char* answer) { std::free(answer); }

// Where the pack of the chosen folder `folder` (the one folder at the mount
// point) is, as the desktop finds it with --data: {"root", "pack"},
// root the folder that holds pr0n (in any case) and pack the pr0n folder;
// when the chosen folder holds none but is pr0n itself, root is "" (the
// working directory). {"problem"} when it is neither.
EMSCRIPTEN_KEEPALIVE char* velloran_folder_root(const char* folder) {
    const InChosenFolder here;
    const std::string name = folder;
    // The mount point holds the chosen folder alone: a pack there is it.
    std::string root;
    if (HasDataPack(name)) {
        root = name;
    } else if (!HasDataPack("")) {
        return Answer("{\"problem\":" + Quoted(kNoPack) + "}");
    }
    SetDataRoot(root);
    const std::string pack = ResolveDataPath("pr0n");
    return Answer("{\"root\":" + Quoted(root) + ",\"pack\":" + Quoted(pack) + "}");
}

// The files the pack needs under `root`: [{"path", "limit"}...], each path
// as the demo resolves it and the most it reads of such a file (larger
// ones are refused unread, so the page need not read them).
EMSCRIPTEN_KEEPALIVE char* velloran_folder_files(const char* root) {
    const InChosenFolder here;
    SetDataRoot(root);
    std::string json = "[";
    for (const DataCheckFile& f : DataCheckFiles()) {
        if (json.size() > 1) json += ",";
        json += "{\"path\":" + Quoted(ResolveDataPath(f.name.c_str())) +
                ",\"limit\":" + std::to_string(DataFileLimit(f.kind)) + "}";
    }
    return Answer(json + "]");
}

// The data check of `root`: {"rows": [{"name", "path", "found", "type",
// "size", "decoded", "message", "music"}...], "verdict", "playable",
// "music"}, a row's message "" when the demo takes the file.
EMSCRIPTEN_KEEPALIVE char* velloran_check_folder(const char* root) {
    const InChosenFolder here;
    const DataCheck check = CheckData(root);
    std::string json = "{\"rows\":[";
    for (const DataCheckRow& r : check.rows) {
        if (json.back() != '[') json += ",";
        json += "{\"name\":" + Quoted(r.name) + ",\"path\":" + Quoted(r.path) +
                ",\"found\":" + Quoted(r.found) + ",\"type\":" + Quoted(r.type) +
                ",\"size\":" + Quoted(r.size) + ",\"decoded\":" + Quoted(r.decoded) +
                ",\"message\":" + Quoted(r.message) + ",\"music\":" + (r.music ? "true" : "false") +
                "}";
    }
    json += "],\"verdict\":" + Quoted(check.verdict) +
            ",\"playable\":" + (check.playable ? "true" : "false") +
            ",\"music\":" + (check.music ? "true" : "false") + "}";
    return Answer(json);
}

// Files of the chosen folder the page read again and found changed
// (["mine/pr0n/sand.jpg", ...], paths as velloran_folder_files gives them):
// taken into the show as --watch takes them on the desktop, the overlay
// naming those that will not do.
EMSCRIPTEN_KEEPALIVE void velloran_reload_data(const char* paths) {
    std::vector<std::string> names;
    std::string text = paths;
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
        std::string path;
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\' && at + 1 < text.size()) ++at;
            path += text[at];
        }
        const std::string name = DataNameAtPath(path);
        if (!name.empty()) names.push_back(name);
    }
    if (names.empty()) return;
    ReloadDataFiles(names);
    PlayerSetNotice(DataFaultLines());
}
}
