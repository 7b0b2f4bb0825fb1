// velloran --check-data: the data folder checked file by file with the
// demo's own readers and decoders, without a window or a sound device. The
// page runs the same check on a folder chosen in the browser and shows its
// table (app/web/).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/read_data_file.h"

// One file of the pack, as the check reads it.
struct DataCheckFile {
    std::string name;  // the compiled-in data name, "pr0n\\..."
    DataKind kind;     // which reader takes it, and so its size limit
};
// Every file of the pack, in the check's order: the 34 pictures of the
// texture table, the meshes, the keyframe tracks, the music.
std::vector<DataCheckFile> DataCheckFiles();

// The message the demo would give for the pack's file `name` (a data name)
// as it is on disk now, "" when it takes it; under the data root as it is.
// A picture is decoded, not prepared: its share of the pictures' budget is
// the texture table's to judge. The music's message is its fault alone.
// For a mesh or a keyframe track the demo takes, `checked` (when given)
// receives the bytes the check read.
std::string CheckPackFile(const std::string& name, std::vector<uint8_t>* checked = nullptr);

// One line of the check.
struct DataCheckRow {
    std::string name;     // the data name
    std::string path;     // the path it resolves to under the data root
    std::string found;    // "as pr0n/x.jpg", with " (case differs)", or "missing"
    std::string type;     // by content: "JPEG", "MP3 (ID3)", "empty", "FIFO", "-"...
    std::string size;     // "1.5 KiB", or "-"
    std::string decoded;  // what it decodes to ("640 x 480", "12 keys"), "" when not
    std::string message;  // the message the demo would give, "" when it takes the file
    bool music = false;   // the music file: a fault only silences the show
};

struct DataCheck {
    std::vector<DataCheckRow> rows;
    int broken = 0;         // files that would stop the demo
    bool playable = false;  // the show can play
    bool music = false;     // ... with its music
    std::string verdict;    // the last line: "48 files checked: the show can play"
};

// Checks the pack under `root` (the folder that holds pr0n; "" = the
// working directory), which becomes the data root. The verdict names no
// folder (the page names the chosen one its own way).
DataCheck CheckData(const std::string& root);

// The check written to `out`: one line per file (the name the demo asks
// for, the name it was found under, its type by content, its size, what it
// decodes to, and "OK" or the message the demo would give), then a last
// line with the verdict, which names the pr0n folder checked (an absolute
// path). Returns 0 when the show can play (a music file that would not
// play only silences it), 1 otherwise.
int CheckDataFolder(const std::string& root, std::FILE* out);
