// Data files taken again while the show runs; see data_reload.h.
#include "app/data_reload.h"

#include <strings.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/check_data.h"
#include "app/player.h"
#include "app/show.h"
#include "assets/data_file.h"
#include "platform/platform.h"
#include "textures/texture_table.h"

namespace {

// What the reloads of a run leave standing: the faults, by data name, and
// the good files a fault elsewhere held back, to be taken with the next.
struct DataReloadControl {
    std::vector<DataFault> faults;
    std::vector<std::string> heldBack;
    bool operator==(const DataReloadControl&) const = default;
};

DataReloadControl gReload;

bool SamePath(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

int SlotOf(const std::string& name) {
    for (int slot = 0; slot < kTextureSlots; ++slot)
        if (name == gTextures[slot].fileName) return slot;
    return -1;
}

void SetFault(const std::string& name, const std::string& message) {
    auto& faults = gReload.faults;
    faults.erase(std::remove_if(faults.begin(), faults.end(),
                                [&](const DataFault& f) { return f.name == name; }),
                 faults.end());
    if (!message.empty()) faults.push_back({name, message});
}

// A mesh or a track, and the bytes its check read.
struct CheckedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A picture prepared again and waiting to be put in its slot.
struct NewPicture {
    int slot;
    PreparedImage image;
    bool resized;  // its picture or texture size differs: the scenes' extents change
};

}  // namespace

const StateRecord kDataReloadRecord = DescribeRecord<&gReload>("gReload", RecordKind::Control);

std::string DataNameAtPath(const std::string& path) {
    for (const DataCheckFile& f : DataCheckFiles())
        if (SamePath(ResolveDataPath(f.name.c_str()), path)) return f.name;
    return "";
}

std::vector<std::string> DataNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const DataCheckFile& f : DataCheckFiles())
        if (SamePath(FolderOf(ResolveDataPath(f.name.c_str())), folder)) names.push_back(f.name);
    return names;
}

bool ReloadDataFiles(const std::vector<std::string>& asked) {
    const std::vector<DataCheckFile> pack = DataCheckFiles();
    // The files to take, in the pack's order, each once.
    std::vector<DataCheckFile> files;
    for (const DataCheckFile& f : pack) {
        const auto named = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), f.name) != list.end();
        };
        if (named(asked) || named(gReload.heldBack)) files.push_back(f);
    }
    gReload.heldBack.clear();

    std::vector<NewPicture> pictures;
    std::vector<CheckedFile> geometry;  // good meshes and tracks, as checked
    bool music = false;
    for (const DataCheckFile& f : files) {
        std::string message;
        if (f.kind == DataKind::Picture) {
            const int slot = SlotOf(f.name);
            PreparedImage image;
            if (PrepareTextureAgain(slot, &image, &message)) {
                const TextureRecord& r = gTextures[slot];
                const bool resized = image.width != r.width || image.height != r.height ||
                                     image.p2Width != r.p2Width || image.p2Height != r.p2Height;
                pictures.push_back({slot, std::move(image), resized});
            }
        } else {
            std::vector<uint8_t> bytes;
            message = CheckPackFile(f.name, &bytes);
            if (message.empty()) {
                if (f.kind == DataKind::Music) {
                    music = true;
                } else {
                    geometry.push_back({f.name, std::move(bytes)});
                }
            }
        }
        SetFault(f.name, message);
    }

    // Building the scenes again reads every mesh and track: all must do.
    std::vector<CheckedFile> others;  // the meshes and tracks that did not change
    bool rebuild = !geometry.empty() || std::any_of(pictures.begin(), pictures.end(),
                                                    [](const NewPicture& p) { return p.resized; });
    if (rebuild) {
        for (const DataCheckFile& f : pack) {
            if (f.kind == DataKind::Picture || f.kind == DataKind::Music) continue;
            if (std::any_of(geometry.begin(), geometry.end(),
                            [&](const CheckedFile& g) { return g.name == f.name; }))
                continue;
            std::vector<uint8_t> bytes;
            const std::string message = CheckPackFile(f.name, &bytes);
            if (!message.empty()) SetFault(f.name, message);
            others.push_back({f.name, std::move(bytes)});
        }
        const bool blocked =
            std::any_of(gReload.faults.begin(), gReload.faults.end(), [&](const DataFault& fault) {
                for (const DataCheckFile& f : pack)
                    if (f.name == fault.name)
                        return f.kind != DataKind::Picture && f.kind != DataKind::Music;
                return false;
            });
        if (blocked) {
            // Held back until the mesh or track at fault is put right.
            rebuild = false;
            for (const CheckedFile& g : geometry) gReload.heldBack.push_back(g.name);
            geometry.clear();
            auto resized = std::stable_partition(pictures.begin(), pictures.end(),
                                                 [](const NewPicture& p) { return !p.resized; });
            for (auto p = resized; p != pictures.end(); ++p)
                gReload.heldBack.push_back(gTextures[p->slot].fileName);
            pictures.erase(resized, pictures.end());
        }
    }
    if (pictures.empty() && !rebuild && !music) return false;

    // Where the player is: the time its last seek asked for while that
    // frame is shown, else the frame's own.
    const float shown = PlayerPosition();
    for (NewPicture& p : pictures) ReplaceTexture(p.slot, std::move(p.image));
    // The scenes are built from the bytes checked above, whatever is saved
    // on disk meanwhile (a later save is the watch's next change).
    if (rebuild) {
        for (CheckedFile& g : geometry) HoldDataFile(g.name.c_str(), std::move(g.bytes));
        for (CheckedFile& g : others) HoldDataFile(g.name.c_str(), std::move(g.bytes));
    }
    ShowDataChanged(rebuild, music);
    ReleaseDataFiles();
    PlayerSeek(shown);
    return true;
}

std::vector<DataFault> DataFaults() {
    std::vector<DataFault> faults;
    for (const DataCheckFile& f : DataCheckFiles())
        for (const DataFault& fault : gReload.faults)
            if (fault.name == f.name) faults.push_back(fault);
    return faults;
}

std::vector<std::string> DataFilesWaiting() { return gReload.heldBack; }

std::vector<std::string> DataFaultLines() {
    std::vector<std::string> lines;
    for (const DataFault& f : DataFaults()) {
        if (lines.empty()) lines.push_back("Not taken (the show goes on with what it had):");
        lines.push_back(f.message);
    }
    if (!lines.empty() && !gReload.heldBack.empty()) {
        std::string waiting = "Waiting for the scenes to be built again:";
        for (const std::string& name : gReload.heldBack) waiting += " " + name;
        lines.push_back(waiting);
    }
    return lines;
}

void ReloadEnd() { gReload = DataReloadControl{}; }
