/*
 * Gathers the show's state records into one list and walks that list to reset, save or restore a
 * run. Saving and restoring match records by their index alone, so the list must come out in the
 * same order at both calls. Saved copies are shared between snapshots and never written through,
 * which lets a record that has not changed cost no new copy. Textures go through a snapshot as
 * slot numbers: saving turns the device's pointers into slots, and restoring looks the pointers up
 * again once the textures are resident.
 */
#include "app/run_state.h"

#include <vector>

#include "app/bars.h"
#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "render/math.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {}  // namespace

std::vector<const StateRecord*> RunStateRecords() {
    std::vector<const StateRecord*> records = {
        &kFrameClockRecord, &kVirtualClockRecord, &kTimelineRecord,         &kBarsRecord,
        &kRandomRecord,     &kTextureTableRecord, &kTextureResidencyRecord,
    };
    // A scene may have a held record, a run record, both or neither; null ones take no place in
    // the list.
    for (const Scene* scene : SceneTable()) {
        if (scene->held) records.push_back(scene->held);
        if (scene->run) records.push_back(scene->run);
    }
    return records;
}

namespace {

constexpr ProcessState kProcessState[] = {
    {"gDevice", "the one graphics device of the process, made and released by the display layer"},
    {"gPlatform", "the window and the video subsystem: one per process"},
    {"gGlContext", "the window's OpenGL context"},
    {"gAudio", "the audio output and the music stream: one per process"},
    {"gDataRoot", "where the data folder is: the process's setting"},
    {"gFatal", "the handler a fatal error goes to, installed around each run"},
    {"gInterrupt", "the signal caught (Ctrl-C, SIGTERM) and what its handler does"},
    {"gScratchNumber", "the count that keeps the process's scratch file names apart"},
    {"gRecorderObjects", "the test recorder's registry of live objects per recorder"},
    {"gTotals", "the OpenGL call counts since the process started, for benchmarks"},
    {"gVirtualRate", "the virtual clock's rate, chosen before a run by whoever runs on it"},
    {"tables", "the colour conversion tables, worked out on first use, the same for every run"},
    {"gOutput",
     "where the capture tool's frames go, finished by the exit a start-up failure takes"},
    // The browser build's platform layer and page (platform/web/, app/web/).
    {"gPage", "the page's run between animation frames: loading or playing, the frames asked for"},
    {"gWindowOpen", "the page's canvas, standing for the one window"},
    {"gEvents", "the page's input events waiting for the loop, as the window's queue"},
    {"gLastError", "the web platform's last failure, for its message"},
    {"gContext", "the canvas's WebGL context"},
    {"gError", "the WebGL context's last failure, for its message"},
    {"gSettings", "the web audio output's settings for the run, as the desktop's"},
    {"gOpen", "whether the page's WebAudio output is open: one per page"},
    {"gInitialised", "whether the web audio output was initialised: one per page"},
    {"gStream", "the page's one music stream"},
    {"gPlaying", "the music stream the page plays, if any"},
};

// The slot whose texture `t` is, or -1 (none, or not the table's).
int SlotOf(const Texture* t) {
    // Without this test a null pointer would match the first slot that has no texture, and an
    // unbound stage would be saved as that slot instead of -1.
    if (!t) return -1;
    for (int slot = 0; slot < kTextureSlots; ++slot)
        if (gTextures[slot].texture == t) return slot;
    return -1;
}

}  // namespace

std::span<const ProcessState> ProcessStates() { return kProcessState; }

void ResetRunState() {
    // Held records are reset too, although saving and restoring pass over them.
    for (const StateRecord* r : RunStateRecords()) r->reset();
}

RunSnapshot SaveRunState(const RunSnapshot* previous) {
    const std::vector<const StateRecord*> records = RunStateRecords();
    RunSnapshot s;
    s.records.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const StateRecord& r = *records[i];
        // The entry stays null but keeps its place, so later records still line up by index.
        if (r.kind != RecordKind::Run) continue;
        if (previous && i < previous->records.size() && previous->records[i] &&
            r.matches(previous->records[i].get())) {
            s.records[i] = previous->records[i];
        } else {
            // Only fresh copies count: if one record of 100 bytes changed since `previous`, the
            // records add 100 to `bytes`, however many others are shared.
            s.records[i] = r.save();
            s.bytes += r.bytes;
        }
    }
    if (gDevice) gDevice->CaptureStateBlock(&s.device);
    for (uint32_t stage = 0; stage < DeviceState::kStages; ++stage) {
        s.textureSlots[stage] = SlotOf(s.device.textures[stage]);
        // The pointer would go stale once the texture is released, so the snapshot keeps only the
        // slot.
        s.device.textures[stage] = nullptr;
    }
    s.bytes += sizeof s;
    s.demoTime = DemoTime();
    return s;
}

void RestoreRunState(const RunSnapshot& s) {
    const std::vector<const StateRecord*> records = RunStateRecords();
    for (size_t i = 0; i < records.size() && i < s.records.size(); ++i) {
        if (s.records[i]) records[i]->restore(s.records[i].get());
    }
    // Must follow the records' restore, which says what should be resident, and precede the lookup
    // below, since an upload can put a new object in a slot.
    BringTexturesResident();
    // The pointers are filled in on a copy, so the snapshot stays as it was and can be restored
    // again.
    DeviceState device = s.device;
    for (uint32_t stage = 0; stage < DeviceState::kStages; ++stage) {
        const int slot = s.textureSlots[stage];
        device.textures[stage] = slot >= 0 ? gTextures[slot].texture : nullptr;
    }
    if (gDevice) gDevice->ApplyStateBlock(device);
}
