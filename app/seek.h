// Seeking: puts a run anywhere in the show, exactly as a straight play on
// the virtual clock (app/virtual_clock.h) would have it, without drawing
// the frames in between.
//
// The target of a demo time t is the state just before the first frame
// whose demo time reaches t: the next frame drawn is the one the capture
// tool writes for t. A seek restores the nearest snapshot at or before t
// (or goes on from the current state when that is nearer) and runs the
// frames up to the target for their state alone (state-only frames, whose
// draws the device leaves out).
//
// Snapshots are taken at the show's start, at the start of every timeline
// window and every kSnapshotSpacing seconds of demo time, whenever a seek
// or SeekNoteFrame passes one of those points, or all at once by
// BuildSnapshots. They belong to the run: a new run starts without any.
#pragma once

#include <cstddef>

#include "platform/run_record.h"

// Seconds of demo time between snapshots. A seek replays at most this much
// of the show; each snapshot costs a few kilobytes (more in the comet
// windows, whose trails are state).
constexpr float kSnapshotSpacing = 2.0f;

// The seek engine's snapshots (held for the run, not themselves saved).
extern const StateRecord kSeekRecord;

// At the show's start, on the virtual clock: takes the first snapshot.
// `spacing`: seconds of demo time between snapshots (benchmarks try others).
void SeekBegin(float spacing = kSnapshotSpacing);
// After a frame of the show run outside the seek engine: takes the snapshot
// of a point the frame has just reached, if due.
void SeekNoteFrame();
// Where a seek may start from: the nearest snapshot or the current state,
// or (to measure what snapshots save) the show's start alone.
enum class SeekFrom { Nearest, ShowStart };
// Puts the run at the target state of demo time t (clamped to the show).
// Needs SeekBegin at the show's start of this run.
void SeekTo(float t, SeekFrom from = SeekFrom::Nearest);
// The run has gone on off the virtual clock (frames on the machine's
// counter): the next seek starts from a snapshot, never from the state as
// it is, and takes no snapshot of it.
void SeekOffPath();
// Takes every snapshot up to demo time `until` ahead of time, then puts the
// run back where it was.
void BuildSnapshots(float until);

// The demo time of the frame the next one would be on the virtual clock.
float NextFrameDemoTime();

size_t SnapshotCount();
// Memory the snapshots' copies take, in bytes.
size_t SnapshotBytes();
