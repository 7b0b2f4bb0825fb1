// The run's state in one table: every module's record (platform/run_record.h)
// with its reset, save and restore, so that a run starts from one reset,
// and a snapshot of a run is one copy of its records.
//
// A snapshot also holds the device's state record (render states carry from
// frame to frame and from scene to scene) with its textures named by slot,
// since a texture released and uploaded again is a new object. GPU
// resources are not in it: restoring one brings the texture residency back
// to what the snapshot's time needs, uploading again what is missing from
// the prepared pictures the texture table keeps for the whole run.
//
// A snapshot belongs to the run it was taken in: the Held records (buffers,
// meshes, tables) are the same objects from loading to shutdown and are
// not copied.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "device/device.h"
#include "platform/run_record.h"

// Every record of the show: the application's, then render's, textures',
// and the scenes' in the scene table's order. The controller's records (how
// the show is driven) are not among them: a snapshot is the show's alone.
std::vector<const StateRecord*> RunStateRecords();

// File-scope state that is not a run's: it belongs to the process (the
// device, the window, the audio output, the fatal-error handler, tables
// worked out once). The tests' check of the engine's writable symbols
// accepts these names beside the records'.
struct ProcessState {
    const char* name;  // the variable, as the object file names it
    const char* why;   // why it is not run state
};
std::span<const ProcessState> ProcessStates();

// Every record back to its default-made value: what a run starts from.
void ResetRunState();

struct RunSnapshot {
    // One copy per record of the table, in its order; null for Held records.
    std::vector<std::shared_ptr<const void>> records;
    DeviceState device{};
    int textureSlots[DeviceState::kStages]{};  // slot bound on each stage, -1: none
    float demoTime = 0.0f;                     // the time of the last frame run
    size_t bytes = 0;                          // memory the copies new to it take
    bool operator==(const RunSnapshot&) const = default;
};

// Copies every Run record and the device state. Copies that equal those
// of `previous` are shared with it instead of made again.
RunSnapshot SaveRunState(const RunSnapshot* previous = nullptr);

// Puts every Run record back, makes the texture residency match and
// applies the device state.
void RestoreRunState(const RunSnapshot& snapshot);
