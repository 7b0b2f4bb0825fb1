// The data folder watched; see watch.h.
#include "app/watch.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/data_reload.h"
#include "app/player.h"
#include "platform/file_watch.h"
#include "platform/platform.h"

namespace {

// A change is taken once its file has had no other for this long (an
// editor's save is several steps) and the last one was complete; a write
// that is not closed (a program that keeps the file open) after a longer
// quiet.
constexpr double kQuietSeconds = 0.03;
constexpr double kStillSeconds = 0.3;

struct PendingChange {
    std::string name;   // the data name
    uint64_t last = 0;  // counter at its last change
    bool done = false;  // that change was complete
    bool operator==(const PendingChange&) const = default;
};

struct WatchControl {
    FileWatch watch;
    std::string root;       // the data root's folder ("." for the working directory)
    std::string pack;       // the pack's folder, as the data root resolves it
    bool packGone = false;  // the pack's folder was replaced: watched again once quiet
    uint64_t packChanged = 0;
    std::vector<PendingChange> pending;
    bool operator==(const WatchControl&) const = default;
};

WatchControl gWatch;

double SecondsSince(uint64_t count) {
    return static_cast<double>(CounterNow() - count) / static_cast<double>(CounterFrequency());
}

void Note(const std::string& name, bool done) {
    auto it = std::find_if(gWatch.pending.begin(), gWatch.pending.end(),
                           [&](const PendingChange& p) { return p.name == name; });
    if (it == gWatch.pending.end()) {
        gWatch.pending.push_back({name, 0, false});
        it = gWatch.pending.end() - 1;
    }
    it->last = CounterNow();
    it->done = done;
}

// The pack's folder as it is now, watched (again); every file of it counts
// as changed.
void WatchPack() {
    gWatch.pack = ResolveDataPath("pr0n");
    std::string error;
    FileWatchAdd(&gWatch.watch, gWatch.pack, &error);
    for (const std::string& name : DataNamesIn(gWatch.pack)) Note(name, true);
}

}  // namespace

const StateRecord kWatchRecord = DescribeRecord<&gWatch>("gWatch", RecordKind::Control);

bool WatchBegin(std::string* error) {
    gWatch = WatchControl{};
    if (!FileWatchOpen(&gWatch.watch, error)) return false;
    gWatch.root = DataRoot().empty() ? "." : DataRoot();
    gWatch.pack = ResolveDataPath("pr0n");
    if (!FileWatchAdd(&gWatch.watch, gWatch.root, error) ||
        !FileWatchAdd(&gWatch.watch, gWatch.pack, error)) {
        *error = gWatch.pack + ": " + *error;
        FileWatchClose(&gWatch.watch);
        return false;
    }
    return true;
}

void WatchPass() {
    if (gWatch.watch.fd < 0) return;
    for (const FileChange& c : FileWatchPoll(&gWatch.watch)) {
        const bool inRoot = c.folder == gWatch.root;
        if ((inRoot && ::strcasecmp(c.name.c_str(), "pr0n") == 0) || (!inRoot && c.name.empty())) {
            gWatch.packGone = true;
            gWatch.packChanged = CounterNow();
        } else if (!inRoot) {
            const std::string name = DataNameAtPath(c.folder + "/" + c.name);
            if (!name.empty()) Note(name, c.done);
        }
    }
    if (gWatch.packGone && SecondsSince(gWatch.packChanged) >= kQuietSeconds) {
        gWatch.packGone = false;
        WatchPack();
    }
    std::vector<std::string> due;
    for (auto it = gWatch.pending.begin(); it != gWatch.pending.end();) {
        const double quiet = SecondsSince(it->last);
        if (quiet >= kStillSeconds || (it->done && quiet >= kQuietSeconds)) {
            due.push_back(it->name);
            it = gWatch.pending.erase(it);
        } else {
            ++it;
        }
    }
    if (due.empty()) return;
    ReloadDataFiles(due);
    PlayerSetNotice(DataFaultLines());
    // And a line each on standard error, for the terminal the show was
    // started from.
    const std::vector<DataFault> faults = DataFaults();
    const std::vector<std::string> waiting = DataFilesWaiting();
    for (const std::string& name : due) {
        const auto fault = std::find_if(faults.begin(), faults.end(),
                                        [&](const DataFault& f) { return f.name == name; });
        if (fault != faults.end()) {
            std::fprintf(stderr, "velloran: %s (not taken: the show goes on with what it had)\n",
                         fault->message.c_str());
        } else if (std::find(waiting.begin(), waiting.end(), name) != waiting.end()) {
            std::fprintf(stderr, "velloran: %s: waits for the files at fault\n", name.c_str());
        } else {
            std::fprintf(stderr, "velloran: %s: taken\n", name.c_str());
        }
    }
}

void WatchEnd() {
    FileWatchClose(&gWatch.watch);
    gWatch = WatchControl{};
}
