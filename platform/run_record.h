// A module's state as one plain record at file scope, described once so that
// the application's run-state table (app/run_state.h) can reset, save and
// restore every record of a run without knowing its type.
//
// Three kinds of record:
//   Run      what a module of the show carries from one frame to the next
//            (clocks, drifting quads, trail rings, the random sequence,
//            residency flags). Reset at the start of a run; copied into
//            every snapshot.
//   Held     what a module of the show acquires in its initialiser and
//            gives back in its cleanup (device buffers, meshes, keyframe
//            tracks, tables worked out once). Fixed while the show plays, so
//            snapshots leave it out; at its default before a run starts and
//            after its cleanup.
//   Control  how the show is driven (the show interface's own record, the
//            loading phase, the seek engine's snapshots, the player's
//            controls, a front end's loop). Reset when a run starts; never
//            part of a snapshot, so a seek restores the show and nothing
//            else.
//
// In a module:
//   namespace { CometsRun gComets; }
//   const StateRecord kCometsRecord = DescribeRecord<&gComets>("gComets", RecordKind::Run);
// The name is the variable's own: a build check matches it against the
// writable symbols of the engine's object files, so state that no record
// describes is found.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

enum class RecordKind { Run, Held, Control };

struct StateRecord {
    const char* name;  // the variable holding the record
    RecordKind kind;
    size_t bytes;  // sizeof the record (heap parts, such as vectors, not counted)
    // Puts the record back to its default-made value.
    void (*reset)();
    // A copy of the record as it is now.
    std::shared_ptr<const void> (*save)();
    // Puts a copy made by `save` back.
    void (*restore)(const void* saved);
    // Whether the record equals a copy made by `save` (snapshots share a
    // copy that has not changed since the one before).
    bool (*matches)(const void* saved);
    // Whether the record equals its default-made value.
    bool (*atDefault)();
};

template <auto* Record>
constexpr StateRecord DescribeRecord(const char* name, RecordKind kind) {
    using R = std::remove_pointer_t<decltype(Record)>;
    static_assert(std::is_default_constructible_v<R> && std::is_copy_assignable_v<R>);
    return StateRecord{
        name,
        kind,
        sizeof(R),
        [] { *Record = R{}; },
        []() -> std::shared_ptr<const void> { return std::make_shared<const R>(*Record); },
        [](const void* saved) { *Record = *static_cast<const R*>(saved); },
        [](const void* saved) { return *Record == *static_cast<const R*>(saved); },
        [] { return *Record == R{}; },
    };
}
