// A capture spread over processes: the range is split into consecutive
// segments, and the tool runs itself once per segment (--segment I/N), each
// process seeking to its segment's first frame without drawing the frames
// before it. The processes share the rasterizer's threads between them. PNG
// frames go straight to the output folder under the numbers of the whole
// range; for a video they go to a scratch folder, from which they are fed
// in order into one encoder, so the video is the one a single process makes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/virtual_clock.h"

struct JobSegment {
    std::vector<std::string> args;  // the tool's arguments for this segment (no program name)
    uint64_t first = 0;             // the output number of its first frame
    uint64_t count = 0;             // its frames
};

struct JobPlan {
    std::string program;  // the tool itself
    std::vector<JobSegment> segments;
    std::string framesDir;  // where the processes write frame-NNNNNN.png
    // A video: the frames of framesDir (a scratch folder) are fed in order
    // into ffmpeg, with the music of [from, from + length) after `lead`
    // seconds of silence, and removed once fed.
    std::string video;
    std::string music;
    uint32_t fps = kShowFrameRate;
    double from = 0.0, length = 0.0, lead = 0.0;
};

struct JobsResult {
    int exitCode = 0;     // 0; a failed process's own code; 130/143 when interrupted; 2
    std::string message;  // what went wrong, as the failed process (or this one) said it
    uint64_t written = 0;
    std::string music;       // the music in the video, "" for none
    std::string musicFault;  // why the music file is not in it (VideoPipe)
};

// The processor cores this process may run on (what `nproc` says).
unsigned CoresAvailable();
// The rasterizer threads each of `jobs` processes gets on `cores` cores.
unsigned ThreadsPerJob(unsigned cores, unsigned jobs);

// Runs every segment's process at once and waits for them all. `progress`
// is told the frames written so far. The first signal (platform/interrupt.h)
// is passed on to every process, which stops after its frame in flight; a
// process that fails stops the others, and its message is the result's. The
// processes end with this one, whatever ends it.
JobsResult RunJobs(const JobPlan& plan, const std::function<void(uint64_t)>& progress);

// In a process started by RunJobs: it ends when its parent does (as if sent
// SIGTERM). Does nothing in a process started otherwise.
void FollowParentJob();
