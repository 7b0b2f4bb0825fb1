#include "app/run_state.h"

#include "app/demo_state.h"
#include "app/frame_clock.h"
#include "app/lifecycle.h"
#include "app/loading.h"
#include "app/messages.h"
#include "app/seek.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "render/math.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

// The application's records and those of the engines below it. The scenes
// list their own (scenes/scene_order.cpp) and are appended in RunStateRecords.
const StateRecord* const kEngineRecords[] = {
    &kFrameClockRecord,    &kVirtualClockRecord, &kMessagesRecord,
    &kTimelineRecord,      &kLoadingRecord,      &kLifecycleRecord,
    &kLifecycleRunRecord,  &kRandomRecord,       &kTextureTableRecord,
    &kTextureResidencyRecord, &kSeekRecord,
};
constexpr size_t kEngineRecordCount = sizeof kEngineRecords / sizeof kEngineRecords[0];

// Built once: the engine's records, then the scenes'.
struct RecordTable {
    const StateRecord* all[kEngineRecordCount + 64];
    size_t count = 0;
    RecordTable() {
        for (const StateRecord* r : kEngineRecords) all[count++] = r;
        for (size_t i = 0; i < kSceneRecordCount && count < std::size(all); ++i)
            all[count++] = kSceneRecords[i];
    }
};

const RecordTable& Table() {
    static const RecordTable table;
    return table;
}

constexpr ProcessHandle kHandles[] = {
    {"gDevice", "the one graphics device of the process, made and released by the display layer"},
    {"gPlatform", "the window and the video subsystem: one per process"},
    {"gGlContext", "the window's OpenGL context"},
    {"gAudio", "the audio output and the music stream: one per process"},
    {"gDataRoot", "where the data folder is: the process's setting"},
    {"gFatal", "the handler a fatal error goes to, installed around each run"},
    {"gRecorderObjects", "the test recorder's registry of live objects per recorder"},
    {"gTotals", "the OpenGL call counts since the process started, for benchmarks"},
};

// The slot whose texture `t` is, or -1 (none, or not the table's).
int SlotOf(const Texture* t) {
    if (!t) return -1;
    for (int slot = 0; slot < kTextureSlots; ++slot)
        if (gTextures[slot].texture == t) return slot;
    return -1;
}

}  // namespace

std::span<const StateRecord* const> RunStateRecords() {
    const RecordTable& t = Table();
    return {t.all, t.count};
}

std::span<const ProcessHandle> ProcessHandles() { return kHandles; }

void ResetRunState() {
    for (const StateRecord* r : RunStateRecords()) r->reset();
}

RunSnapshot SaveRunState(const RunSnapshot* previous) {
    const std::span<const StateRecord* const> records = RunStateRecords();
    RunSnapshot s;
    s.records.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const StateRecord& r = *records[i];
        if (r.kind != RecordKind::Run) continue;
        if (previous && i < previous->records.size() && previous->records[i] &&
            r.matches(previous->records[i].get())) {
            s.records[i] = previous->records[i];
        } else {
            s.records[i] = r.save();
            s.bytes += r.bytes;
        }
    }
    gDevice->CaptureStateBlock(&s.device);
    for (uint32_t stage = 0; stage < DeviceStateBlock::kStages; ++stage) {
        s.textureSlots[stage] = SlotOf(s.device.textures[stage]);
        s.device.textures[stage] = nullptr;
    }
    s.bytes += sizeof s;
    s.demoTime = DemoTime();
    return s;
}

void RestoreRunState(const RunSnapshot& s) {
    const std::span<const StateRecord* const> records = RunStateRecords();
    for (size_t i = 0; i < records.size() && i < s.records.size(); ++i) {
        if (s.records[i]) records[i]->restore(s.records[i].get());
    }
    BringTexturesResident();
    DeviceStateBlock device = s.device;
    for (uint32_t stage = 0; stage < DeviceStateBlock::kStages; ++stage) {
        const int slot = s.textureSlots[stage];
        device.textures[stage] = slot >= 0 ? gTextures[slot].texture : nullptr;
    }
    gDevice->ApplyStateBlock(device);
}
