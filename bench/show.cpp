// The whole show as a benchmark: plays the demo through the capture session
// (its own start-up, loading, timeline and shutdown on the virtual clock, at
// a fixed rate of demo time, headless, nothing written) and times every
// presented frame on the wall clock. Prints, per timeline window, the mean
// and worst frame time, the frame rate they give, and the GL calls, state
// calls and draws of the OpenGL back end per frame; then the whole show as a
// multiple of real time.
//
//   bench_show [--data DIR] [--fps N] [--digests FILE]
//
// With --digests, every frame is also read back and a 64-bit digest of its
// pixels written to FILE, one line per frame (index, demo time, digest):
// two runs whose files match drew the same pixels throughout. The read-back
// slows the frames, so such a run is not one to time.
// DIR holds the data folder pr0n/ (default: the working directory). A
// frame's time runs from one Present to the next, so it holds the scene's
// drawing, the clear, the present and the clock: what one pass of the frame
// loop costs. The first frame after loading also carries the audio start
// and is left out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/capture_session.h"
#include "app/timeline.h"
#include "device/gl_device.h"
#include "platform/platform.h"

namespace {

// What each timeline window shows, in timeline order.
const char* const kWindowNames[kTimelineWindows] = {
    "logo intro",       "smoke warp",  "panorama",     "metaballs I",      "metaballs II",
    "star and torus",   "picture 1",   "fusion",       "tunnel and stars", "comet trails",
    "credits",          "picture 2",   "greets",       "comet echoes",     "picture 3",
};

struct WindowFigures {
    uint64_t frames = 0;
    double seconds = 0.0;      // wall time of its frames
    double worst = 0.0;        // longest frame
    GlCallCounts gl{0, 0, 0};  // summed over its frames
};

[[noreturn]] void BadArguments(const char* text) {
    std::fprintf(stderr, "bench_show: %s\nusage: bench_show [--data DIR] [--fps N] [--digests FILE]\n",
                 text);
    std::exit(2);
}

// FNV-1a over the bytes.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data, digests;
    uint32_t fps = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (a == "--fps" && i + 1 < argc) {
            const long v = std::strtol(argv[++i], nullptr, 10);
            if (v < 1 || v > 1000) BadArguments("--fps wants 1 to 1000");
            fps = static_cast<uint32_t>(v);
        } else if (a == "--digests" && i + 1 < argc) {
            digests = argv[++i];
        } else {
            BadArguments(("unknown argument " + a).c_str());
        }
    }
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("DISPLAY");
    if (!data.empty()) SetDataRoot(data);
    std::FILE* digestFile = nullptr;
    if (!digests.empty()) {
        digestFile = std::fopen(digests.c_str(), "w");
        if (!digestFile) BadArguments(("cannot write " + digests).c_str());
    }
    std::vector<uint8_t> rgb;

    using Clock = std::chrono::steady_clock;
    std::vector<WindowFigures> windows(kTimelineWindows);
    const Clock::time_point start = Clock::now();
    Clock::time_point previous = start, loadingEnd{};
    GlCallCounts previousGl{0, 0, 0};
    bool inDemo = false;
    double loadAtStart[3] = {0, 0, 0}, loadAtEnd[3] = {0, 0, 0};
    getloadavg(loadAtStart, 3);

    std::string message;
    const int rc = RunCapture(CaptureSettings{fps, 1}, [&](const PresentedFrame& f) {
        const Clock::time_point now = Clock::now();
        const GlCallCounts gl = GlCallTotals();
        const int w = TimelineLastWindow();
        if (!f.loading && inDemo && w >= 0) {
            WindowFigures& fig = windows[static_cast<size_t>(w)];
            const double dt = std::chrono::duration<double>(now - previous).count();
            ++fig.frames;
            fig.seconds += dt;
            if (dt > fig.worst) fig.worst = dt;
            fig.gl.calls += gl.calls - previousGl.calls;
            fig.gl.stateCalls += gl.stateCalls - previousGl.stateCalls;
            fig.gl.draws += gl.draws - previousGl.draws;
        }
        if (digestFile) {
            rgb.clear();
            f.read(&rgb);
            std::fprintf(digestFile, "%llu %.6f %016llx\n", static_cast<unsigned long long>(f.index),
                         static_cast<double>(f.demoTime), static_cast<unsigned long long>(Digest(rgb)));
        }
        if (!f.loading && !inDemo) {
            inDemo = true;
            loadingEnd = now;
        }
        previous = now;
        previousGl = gl;
        return SinkAnswer::Continue;
    }, &message);
    getloadavg(loadAtEnd, 3);
    if (digestFile) std::fclose(digestFile);
    if (rc != 0) {
        std::fprintf(stderr, "bench_show: the demo stopped: %s\n", message.c_str());
        return 1;
    }

    std::printf("whole show at %u fps of demo time, headless, 640 x 480\n", fps);
    std::printf("load average %.2f at the start, %.2f at the end (1 minute)\n\n", loadAtStart[0],
                loadAtEnd[0]);
    std::printf("%-17s %13s %6s %9s %9s %7s %9s %9s %7s\n", "window", "seconds", "frames",
                "mean ms", "worst ms", "fps", "GL/frame", "state/fr", "draws/fr");
    double total = 0.0, plainest = 1e30, costliest = 0.0;
    uint64_t frames = 0;
    int plainestAt = 0, costliestAt = 0;
    for (int i = 0; i < kTimelineWindows; ++i) {
        const WindowFigures& fig = windows[static_cast<size_t>(i)];
        if (fig.frames == 0) continue;
        const double n = static_cast<double>(fig.frames);
        const double mean = fig.seconds / n;
        char range[32];
        std::snprintf(range, sizeof range, "%.1f-%.1f", static_cast<double>(TimelineWindowStart(i)),
                      static_cast<double>(TimelineWindowEnd(i)));
        std::printf("%-17s %13s %6llu %9.2f %9.2f %7.1f %9.0f %9.0f %7.0f\n", kWindowNames[i], range,
                    static_cast<unsigned long long>(fig.frames), mean * 1e3, fig.worst * 1e3,
                    1.0 / mean, static_cast<double>(fig.gl.calls) / n,
                    static_cast<double>(fig.gl.stateCalls) / n, static_cast<double>(fig.gl.draws) / n);
        total += fig.seconds;
        frames += fig.frames;
        if (mean < plainest) {
            plainest = mean;
            plainestAt = i;
        }
        if (mean > costliest) {
            costliest = mean;
            costliestAt = i;
        }
    }
    if (frames == 0) return 1;
    const double demoSeconds = static_cast<double>(frames) / fps;
    std::printf("\nloading: %.2f s\n",
                std::chrono::duration<double>(loadingEnd - start).count());
    std::printf("whole show: %llu frames in %.2f s, %.2f ms a frame, %.2f x real time\n",
                static_cast<unsigned long long>(frames), total, total / static_cast<double>(frames) * 1e3,
                demoSeconds / total);
    std::printf("costliest window (%s) / plainest (%s): %.2f\n", kWindowNames[costliestAt],
                kWindowNames[plainestAt], costliest / plainest);
    return 0;
}
