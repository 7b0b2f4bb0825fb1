// The data folder check: every file of the pack through the reader and the
// decoder the demo uses for it, so a file passes here exactly when the demo
// would take it.
#include "app/check_data.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/data_file.h"
#include "assets/data_files.h"
#include "assets/keyframes.h"
#include "assets/mesh.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/read_data_file.h"
#include "textures/picture_decode.h"
#include "textures/texture_table.h"

namespace {

enum class Layout { Picture, Coloured, Bare, TexturedList, PlainList, Keyframes, Music };

struct PackFile {
    std::string name;  // the compiled-in data name, "pr0n\\..."
    Layout layout;
    int objects = -1;  // object lists: the count the scene needs
};

Layout LayoutOf(DataLayout layout) {
    switch (layout) {
    case DataLayout::ColouredMesh: return Layout::Coloured;
    case DataLayout::BareMesh: return Layout::Bare;
    case DataLayout::TexturedObjects: return Layout::TexturedList;
    case DataLayout::PlainObjects: return Layout::PlainList;
    case DataLayout::Keyframes: return Layout::Keyframes;
    case DataLayout::Music: return Layout::Music;
    }
    return Layout::Picture;
}

// The 34 pictures of the texture table, then the geometry the scenes load
// and the music (assets/data_files.h).
std::vector<PackFile> PackFiles() {
    std::vector<PackFile> files;
    for (const TextureRecord& r : gTextures) files.push_back({r.fileName, Layout::Picture});
    for (int f = 0; f < kDataFiles; ++f) {
        const DataFileRecord& r = DataFileRecordOf(static_cast<DataFile>(f));
        files.push_back({r.name, LayoutOf(r.layout), r.objects});
    }
    return files;
}

DataKind KindOf(Layout layout) {
    switch (layout) {
    case Layout::Picture: return DataKind::Picture;
    case Layout::Coloured:
    case Layout::Bare: return DataKind::Mesh;
    case Layout::TexturedList:
    case Layout::PlainList: return DataKind::ObjectList;
    case Layout::Keyframes: return DataKind::Keyframes;
    case Layout::Music: return DataKind::Music;
    }
    return DataKind::Picture;
}

// What the first bytes say the file is; meshes and tracks have no mark.
std::string TypeByContent(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return "empty";
    switch (RecogniseType(bytes.data(), bytes.size())) {
    case PictureType::Jpeg: return "JPEG";
    case PictureType::Png: return "PNG";
    case PictureType::Gif: return "GIF";
    case PictureType::Targa: return "Targa";
    case PictureType::Unknown: break;
    }
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "ID3", 3) == 0) return "MP3 (ID3)";
    if (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0) return "MP3";
    return "binary";
}

// What lies at `path` when it cannot be read, from its status alone.
std::string TypeByStatus(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "-";
    if (S_ISDIR(st.st_mode)) return "directory";
    if (S_ISFIFO(st.st_mode)) return "FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "device";
    return "unreadable";
}

std::string SizeOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "-";
    return DescribeSize(static_cast<uint64_t>(st.st_size));
}

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string MeshFacts(const MeshData& m) {
    return Plural(m.vertexCount, "vertex", "vertices") + ", " +
           Plural(m.drawList.size(), "draw range", "draw ranges");
}

struct Verdict {
    std::string type;     // by content
    std::string decoded;  // what the file decodes to, "" when it does not
    std::string message;  // "" when the demo takes the file
};

Verdict CheckFile(const PackFile& f, const std::string& path) {
    Verdict v;
    const char* name = f.name.c_str();
    if (f.layout == Layout::Music) {
        MusicFileFacts facts;
        const std::string why = AudioCheckMusicFile(path.c_str(), &facts);
        const DataFileBytes bytes = ReadDataFileBytes(path, DataKind::Music);
        v.type = bytes.ok() ? TypeByContent(bytes.bytes) : TypeByStatus(path);
        if (!why.empty()) {
            v.message = DataFileMessage(name, why) + "; playing without music";
            return v;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.1f s, %ld Hz, %s", static_cast<double>(facts.seconds),
                      facts.rate, facts.channels == 1 ? "mono" : "stereo");
        v.decoded = text;
        return v;
    }
    const DataFileBytes file = ReadDataFileBytes(path, KindOf(f.layout));
    v.type = file.ok() ? TypeByContent(file.bytes) : TypeByStatus(path);
    if (f.layout == Layout::Picture) {
        // Read again by the texture table's own loader, for its verdict.
        Picture picture;
        if (LoadPictureFile(name, &picture, &v.message))
            v.decoded = std::to_string(picture.width) + " x " + std::to_string(picture.height);
        return v;
    }
    if (!file.ok()) {
        v.message = DataFileMessage(name, file.error);
        return v;
    }
    const uint8_t* data = file.bytes.data();
    const size_t size = file.bytes.size();
    std::string fault;
    switch (f.layout) {
    case Layout::Picture: break;
    case Layout::Coloured:
    case Layout::Bare: {
        MeshData mesh;
        const bool ok = f.layout == Layout::Coloured ? ParseColouredMesh(data, size, &mesh, &fault)
                                                     : ParseBareMesh(data, size, &mesh, &fault);
        if (ok) v.decoded = MeshFacts(mesh);
        break;
    }
    case Layout::TexturedList: {
        std::vector<TexturedObjectData> objects;
        if (ParseTexturedObjectList(data, size, &objects, &fault)) {
            size_t vertices = 0, ranges = 0;
            for (const TexturedObjectData& o : objects) {
                vertices += o.mesh.vertexCount;
                ranges += o.mesh.drawList.size();
            }
            v.decoded = Plural(objects.size(), "object", "objects") + ", " +
                        Plural(vertices, "vertex", "vertices") + ", " +
                        Plural(ranges, "draw range", "draw ranges");
        }
        break;
    }
    case Layout::PlainList: {
        std::vector<MeshData> objects;
        if (ParsePlainObjectList(data, size, &objects, &fault)) {
            size_t vertices = 0, ranges = 0;
            for (const MeshData& o : objects) {
                vertices += o.vertexCount;
                ranges += o.drawList.size();
            }
            v.decoded = Plural(objects.size(), "object", "objects") + ", " +
                        Plural(vertices, "vertex", "vertices") + ", " +
                        Plural(ranges, "draw range", "draw ranges");
            if (f.objects >= 0 && objects.size() != static_cast<size_t>(f.objects))
                fault = "holds " + std::to_string(objects.size()) + " objects, expected " +
                        std::to_string(f.objects);
        }
        break;
    }
    case Layout::Keyframes: {
        KeyframeTrack track;
        if (ParseKeyframeTrack(data, size, &track, &fault))
            v.decoded = Plural(track.keys.size(), "key", "keys");
        break;
    }
    case Layout::Music: break;
    }
    if (!fault.empty()) v.message = DataFileMessage(name, fault);
    return v;
}

// The data name as a path ("pr0n/x.jpg") to compare with the name found.
std::string AsPath(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// The picture, if any, that takes the prepared pictures past their budget,
// counted in the order loading prepares them, as the demo counts; with its
// message. Textures are taken as at least 4096 a side, the most a picture
// may have, so that no picture is halved to fit.
std::pair<int, std::string> PictureOverBudget() {
    uint64_t taken = 0;
    for (int slot : kPreparationOrder) {
        Picture picture;
        std::string ignored;
        if (!LoadPictureFile(gTextures[slot].fileName, &picture, &ignored)) return {-1, ""};
        const uint64_t wanted = PreparedBytesOf(slot, picture.width, picture.height, 4096);
        const std::string fault = PictureBudgetFault(slot, taken, wanted);
        if (!fault.empty()) return {slot, fault};
        taken += wanted;
    }
    return {-1, ""};
}

}  // namespace

int CheckDataFolder(const std::string& root, std::FILE* out) {
    SetDataRoot(root);
    const std::vector<PackFile> files = PackFiles();
    const auto [overBudget, budgetFault] = PictureOverBudget();
    int broken = 0;
    bool music = true;
    for (const PackFile& f : files) {
        const std::string path = ResolveDataPath(f.name.c_str());
        const std::string relative = root.empty() ? path : path.substr(root.size() + 1);
        struct stat st;
        const bool present = ::lstat(path.c_str(), &st) == 0;
        std::string found = "missing";
        if (present) {
            found = "as " + relative;
            if (relative != AsPath(f.name)) found += " (case differs)";
        }
        Verdict v = CheckFile(f, path);
        const int slot = static_cast<int>(&f - files.data());
        if (v.message.empty() && slot == overBudget) v.message = budgetFault;
        std::fprintf(out, "%-28s %-36s %-10s %-10s %-40s %s\n", f.name.c_str(), found.c_str(),
                     v.type.c_str(), SizeOf(path).c_str(),
                     v.decoded.empty() ? "-" : v.decoded.c_str(),
                     v.message.empty() ? "OK" : v.message.c_str());
        if (v.message.empty()) continue;
        if (f.layout == Layout::Music) {
            music = false;
        } else {
            ++broken;
        }
    }
    // The verdict names the folder checked, whichever way it was chosen.
    std::error_code ec;
    std::string folder = std::filesystem::absolute(ResolveDataPath("pr0n"), ec).lexically_normal();
    if (ec) folder = ResolveDataPath("pr0n");
    if (broken > 0) {
        std::fprintf(out, "%d of %zu files in %s would stop the demo: the show cannot play\n",
                     broken, files.size(), folder.c_str());
        return 1;
    }
    std::fprintf(out, "%zu files checked in %s: the show can play%s\n", files.size(),
                 folder.c_str(), music ? "" : ", without music");
    return 0;
}
