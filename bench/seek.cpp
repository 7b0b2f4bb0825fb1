// bench_seek: how long a seek takes from a playing run, to every timeline
// window's start and to 20 fixed pseudo-random times, forward and backward,
// beside the straight play of the same stretch (the run replayed from the
// show's start without snapshots, as the capture tool did before it had
// the seek engine). The seek is timed alone, and with the frame drawn after
// it and read back, as a viewer would feel it.
//
//   bench_seek --data DIR [--spacing S] [--targets N]
//
// Headless: SDL's offscreen driver, Mesa's software rasterizer.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/demo_state.h"
#include "app/environment.h"
#include "app/seek.h"
#include "app/show.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "device/gl_device.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string data;
    float spacing = kSnapshotSpacing;
    int randomTargets = 20;
};

Settings gSettings;
GlDeviceControl* gControl = nullptr;

double Millis(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// One frame drawn and read back: what a viewer sees after a seek.
void DrawOneFrame() {
    static std::vector<uint8_t> rgb;
    ShowFrame(kSceneDrawn);
    ShowPresent();
    gControl->ReadBack(&rgb);
}

// Plays `seconds` of the show from where the run is, every frame drawn.
void Play(float seconds) {
    const float until = DemoTime() + seconds;
    while (DemoTime() < until) {
        DrawOneFrame();
        SeekNoteFrame();
    }
}

struct Target {
    float t;
    const char* what;
};

void RunBench() {
    // The show's start again, with the spacing asked for.
    SeekBegin(gSettings.spacing);

    // A run that has been playing for a few seconds builds its snapshots
    // ahead in spare time.
    Play(3.0f);
    const Clock::time_point build = Clock::now();
    BuildSnapshots(kDemoEnd);
    const double buildMs = Millis(build);
    std::printf(
        "snapshots: %zu every %.1f s and at window starts, %.0f KB, built ahead in %.0f ms\n",
        SnapshotCount(), static_cast<double>(gSettings.spacing),
        static_cast<double>(SnapshotBytes()) / 1024.0, buildMs);

    std::vector<Target> targets;
    for (int i = 0; i < kTimelineWindows; ++i)
        targets.push_back({TimelineWindowStart(i), "window"});
    uint32_t seed = 20261215u;
    for (int i = 0; i < gSettings.randomTargets; ++i) {
        seed = seed * 1664525u + 1013904223u;
        targets.push_back({static_cast<float>(seed >> 8) / 16777216.0f * kDemoEnd, "random"});
    }

    std::printf("%9s %-7s %-8s %9s %14s %12s\n", "target s", "kind", "from", "seek ms",
                "+ frame ms", "straight ms");
    double worst = 0.0, worstFelt = 0.0, sum = 0.0, straightSum = 0.0;
    float worstAt = 0.0f;
    int seeks = 0;
    for (const Target& target : targets) {
        // Forward from 20 s before, backward from 20 s after (or the ends).
        const float froms[2] = {std::max(0.0f, target.t - 20.0f),
                                std::min(kDemoEnd - 0.5f, target.t + 20.0f)};
        for (int direction = 0; direction < 2; ++direction) {
            ShowSeek(froms[direction]);
            Play(0.25f);  // playing when the seek comes
            Clock::time_point start = Clock::now();
            ShowSeek(target.t);
            const double seekMs = Millis(start);
            DrawOneFrame();
            const double felt = Millis(start);

            ShowSeek(froms[direction]);
            Play(0.25f);
            start = Clock::now();
            SeekTo(target.t, SeekFrom::ShowStart);
            const double straightMs = Millis(start);
            DrawOneFrame();

            std::printf("%9.3f %-7s %-8s %9.1f %14.1f %12.1f\n", static_cast<double>(target.t),
                        target.what, direction == 0 ? "behind" : "ahead", seekMs, felt, straightMs);
            worstFelt = std::max(worstFelt, felt);
            if (seekMs > worst) {
                worst = seekMs;
                worstAt = target.t;
            }
            sum += seekMs;
            straightSum += straightMs;
            ++seeks;
        }
    }
    std::printf("mean seek: %.1f ms, mean straight play: %.1f ms (%.0fx)\n", sum / seeks,
                straightSum / seeks, sum > 0 ? straightSum / sum : 0.0);
    std::printf("worst seek: %.1f ms (to %.3f s); with the frame after it: %.1f ms\n", worst,
                static_cast<double>(worstAt), worstFelt);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);
}

void ShowMessage(const char* text) {
    std::fprintf(stderr, "bench_seek: the demo stopped: %s\n", text);
}
[[noreturn]] void End(int) { std::exit(1); }

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bench_seek: %s wants a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--data") {
            gSettings.data = value();
        } else if (a == "--spacing") {
            gSettings.spacing = std::strtof(value().c_str(), nullptr);
        } else if (a == "--targets") {
            gSettings.randomTargets = std::atoi(value().c_str());
        } else {
            std::fprintf(stderr, "usage: bench_seek --data DIR [--spacing S] [--targets N]\n");
            return 2;
        }
    }
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);

    DemoEnvironment environment = VirtualClockEnvironment(kShowFrameRate);
    environment.showMessage = ShowMessage;
    environment.exitProcess = End;
    environment.dataRoot = gSettings.data;
    gControl = ShowOpen(environment);
    // Loading is not measured: its frames are not drawn.
    for (LoadingStep step; (step = ShowLoadingStep(kSceneStateOnly)) != LoadingStep::Done;)
        if (step == LoadingStep::Interrupted) return ShowClose();
    ShowStart();
    RunBench();
    return ShowClose();
}
