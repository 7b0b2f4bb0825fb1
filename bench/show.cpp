// The whole show as a benchmark: plays the demo through the capture session
// (its own start-up, loading, timeline and shutdown on the virtual clock, at
// a fixed rate of demo time, headless, nothing written) and times every
// presented frame on the wall clock. Prints, per timeline window, the mean
// and worst frame time, the frame rate they give, and the GL calls, state
// calls and draws of the OpenGL back end per frame (and the device draws it
// left out because they change nothing); then the whole show as a multiple
// of real time.
//
//   bench_show [--data DIR] [--fps N] [--scale K] [--window WxH] [--digests FILE] [--fill]
//              [--windows I,J...] [--no-software-layer] [--no-batching]
//
// With --scale, the frames are rendered at K times 640 x 480 (as the
// player's --scale and the capture tool's), 1 to 8.
//
// With --window, the show's (hidden) window is a window of W x H pixels
// instead of the full screen (1024 x 768 under the offscreen driver): the
// frames as a player shows them in a drawable of that size.
//
// With --no-software-layer, the OpenGL device leaves out its speed-ups for
// software rasterizers (device/gl_software_layer.h: sprites trimmed to
// where their texture is not black); with --no-batching, it issues every
// draw on its own. The pixels are the same: the figures without either,
// for comparison in one session.
//
// With --windows, only the frames of the listed timeline windows (numbers
// 0 to 14 as printed) are drawn and counted; the rest of the show runs
// without drawing, as the capture tool seeks.
//
// DIR holds the data folder pr0n/ (default: the working directory). A
// frame's time runs from one Present to the next, so it holds the scene's
// drawing, the clear, the present and the clock: what one pass of the frame
// loop costs. The first frame after loading also carries the audio start
// and is left out.
//
// With --digests, every frame is also read back and a 64-bit digest of its
// pixels written to FILE, one line per frame (index, demo time, digest):
// two runs whose files match drew the same pixels throughout. The read-back
// slows the frames, so such a run is not one to time. FILE appears only
// once the run is whole; Ctrl-C or SIGTERM end the run at once (exit code
// 130 or 143) without it.
//
// The floor: after the timed run, empty frames (the clear, the present and,
// at the end, the wait for the rasterizer) in the same drawable as the
// show's (full screen: 1024 x 768 under the offscreen driver), and in
// 640 x 480 and 1920 x 1080 windows. Each window's "content" is its mean
// frame time less the floor in the show's drawable, and the costliest
// window over the plainest compares those.
//
// With --fill, a second pass counts the fragments every frame's draws fill,
// and a probe then measures the rasterizer's fill rate with the comet
// sprites' state (a 64 x 64 mipmapped 16-bit texture, linear filtering,
// clamped, added onto the target) on letterbox-sized quads. Per window the
// fill bound is the mean fragments of a frame at that rate: no frame can
// take less however lean everything else is; "x bound" is the window's
// content (its frame time less the empty frame's) over it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "device/device.h"
#include "device/gl_device.h"
#include "device/screen_geometry.h"
#include "platform/gl_context.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "tools/capture/capture_session.h"

namespace {

using Clock = std::chrono::steady_clock;

struct WindowFigures {
    uint64_t frames = 0;
    double seconds = 0.0;         // wall time of its frames
    double worst = 0.0;           // longest frame
    GlCallCounts gl{0, 0, 0, 0};  // summed over its frames
    uint64_t fragments = 0;       // summed over its frames (fill pass)
    uint64_t countedFrames = 0;   // frames of the fill pass
};

[[noreturn]] void BadArguments(const char* text) {
    std::fprintf(stderr,
                 "bench_show: %s\nusage: bench_show [--data DIR] [--fps N] [--scale K] [--window "
                 "WxH] [--digests FILE] [--fill] "
                 "[--windows I,J...] [--no-software-layer] [--no-batching]\n",
                 text);
    std::exit(2);
}

// FNV-1a over the bytes.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void SayStopped(const char* text) {
    std::fprintf(stderr, "bench_show: the demo stopped: %s\n", text);
}
[[noreturn]] void EndStopped(int) { std::exit(1); }

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

// Pixels a second the rasterizer fills with the comet sprites' state, on
// letterbox quads: the time of frames of 24 such quads, less that of empty
// frames, each frame finished by a read-back. 0 when no device can be made.
double MeasureFillRate() {
    if (!PlatformCreateWindow() || !GlContextCreate()) return 0.0;
    GlDeviceConfig config;
    config.refreshRate = 60;
    config.options.pacing = false;
    // Every pixel of the quads is filled: the rate, not fewer pixels.
    config.options.softwareLayer = false;
    GlDeviceControl* control = nullptr;
    Device* d = CreateGlDevice(config, &control);
    if (!d) return 0.0;
    Texture* sprite = nullptr;
    d->CreateTexture(64, 64, 0, 0, kFmtR5G6B5, kPoolManaged, &sprite);
    for (uint32_t level = 0; level < sprite->GetLevelCount(); ++level) {
        LockedRect r{};
        sprite->LockRect(level, &r, 0);
        const uint32_t size = 64u >> level;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 0.5f;
                const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 0.5f;
                const float f = std::max(0.0f, 1.0f - 2.2f * std::sqrt(dx * dx + dy * dy));
                const auto g = static_cast<uint16_t>(std::lrintf(f * 31.0f));
                const uint16_t texel = static_cast<uint16_t>(g << 11 | (g * 2) << 5 | g);
                std::memcpy(
                    static_cast<uint8_t*>(r.bits) + y * static_cast<uint32_t>(r.pitch) + x * 2,
                    &texel, 2);
            }
        sprite->UnlockRect(level);
    }
    const ScreenVertex quad[4] = {{0, 60, 1, 1, 0xFF808080u, 0, 0},
                                  {640, 60, 1, 1, 0xFF808080u, 1, 0},
                                  {0, 420, 1, 1, 0xFF808080u, 0, 1},
                                  {640, 420, 1, 1, 0xFF808080u, 1, 1}};
    constexpr int kQuads = 24, kFrames = 30;
    std::vector<uint8_t> rgb;
    auto frames = [&](int quads) {
        const Clock::time_point start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
            d->SetRenderState(kRsZEnable, 0);
            d->SetRenderState(kRsCullMode, kCullNone);
            d->SetRenderState(kRsLighting, 0);
            d->SetRenderState(kRsAlphaBlendEnable, 1);
            d->SetRenderState(kRsSrcBlend, kBlendOne);
            d->SetRenderState(kRsDestBlend, kBlendOne);
            d->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
            d->SetTextureStageState(0, kTssMinFilter, kTexfLinear);
            d->SetTextureStageState(0, kTssMipFilter, kTexfLinear);
            d->SetTextureStageState(0, kTssAddressU, kTaddressClamp);
            d->SetTextureStageState(0, kTssAddressV, kTaddressClamp);
            d->SetTexture(0, sprite);
            d->SetVertexShader(kFvfScreen);
            for (int q = 0; q < quads; ++q)
                d->DrawPrimitiveUP(kPtTriangleStrip, 2, quad, sizeof(ScreenVertex));
            control->ReadBack(&rgb);
        }
        return Seconds(Clock::now() - start) / kFrames;
    };
    frames(kQuads);  // warm-up: programs compiled, caches filled
    const double empty = frames(0);
    const double full = frames(kQuads);
    sprite->Release();
    d->Release();
    GlContextDestroy();
    PlatformDestroyWindow();
    const double pixels = static_cast<double>(kQuads) * 640.0 * 360.0;
    return full > empty ? pixels / (full - empty) : 0.0;
}

// The time of an empty frame: the target cleared, presented into a window
// of `mode`, as the show's frames are; the mean over a run of frames ended
// by a wait for the rasterizer. Also the drawable's size. 0 when no device
// can be made.
double MeasureEmptyFrame(const WindowMode& mode, const DeviceOptions& options, int* dw, int* dh) {
    PlatformSetWindowMode(mode);
    if (!PlatformCreateWindow() || !GlContextCreate()) return 0.0;
    GlDeviceConfig config;
    config.refreshRate = 60;
    config.options = options;
    config.options.pacing = false;
    config.options.showInWindow = true;
    GlDeviceControl* control = nullptr;
    Device* d = CreateGlDevice(config, &control);
    double seconds = 0.0;
    if (d) {
        GlContextDrawableSize(dw, dh);
        constexpr int kWarmUp = 10, kFrames = 200;
        const auto frames = [&](int n) {
            const Clock::time_point start = Clock::now();
            for (int f = 0; f < n; ++f) {
                d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
                d->Present();
            }
            control->Finish();
            return Seconds(Clock::now() - start) / n;
        };
        frames(kWarmUp);
        seconds = frames(kFrames);
        d->Release();
    }
    GlContextDestroy();
    PlatformDestroyWindow();
    PlatformSetWindowMode(WindowMode{});
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data, digests;
    uint32_t fps = kShowFrameRate;
    uint32_t scale = 1;
    bool fill = false;
    bool softwareLayer = true, batching = true;
    std::vector<bool> chosen(kTimelineWindows, true);
    WindowMode window;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (a == "--fps" && i + 1 < argc) {
            const long v = std::strtol(argv[++i], nullptr, 10);
            if (v < 1 || v > 1000) BadArguments("--fps wants 1 to 1000");
            fps = static_cast<uint32_t>(v);
        } else if (a == "--scale" && i + 1 < argc) {
            const long v = std::strtol(argv[++i], nullptr, 10);
            if (v < 1 || v > static_cast<long>(kMaxRenderScale))
                BadArguments("--scale wants 1 to 8");
            scale = static_cast<uint32_t>(v);
        } else if (a == "--window" && i + 1 < argc) {
            int w = 0, h = 0;
            char extra = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 ||
                w > 16384 || h > 16384)
                BadArguments("--window wants WxH, 1 to 16384 each");
            window = WindowMode{false, w, h};
        } else if (a == "--digests" && i + 1 < argc) {
            digests = argv[++i];
        } else if (a == "--fill") {
            fill = true;
        } else if (a == "--no-software-layer") {
            softwareLayer = false;
        } else if (a == "--no-batching") {
            batching = false;
        } else if (a == "--windows" && i + 1 < argc) {
            chosen.assign(kTimelineWindows, false);
            for (const char* p = argv[++i]; *p;) {
                char* end = nullptr;
                const long w = std::strtol(p, &end, 10);
                if (end == p || w < 0 || w >= kTimelineWindows)
                    BadArguments("--windows wants 0 to 14");
                chosen[static_cast<size_t>(w)] = true;
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            BadArguments(("unknown argument " + a).c_str());
        }
    }
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("DISPLAY");
    // Nothing of the run is worth keeping half-way: Ctrl-C or SIGTERM ends
    // it at once, the digests written so far removed.
    CatchInterrupts("bench_show", true);
    std::FILE* digestFile = nullptr;
    // The digests go to a scratch file beside FILE, renamed to FILE once
    // the run is whole.
    const std::string digestsPart = digests + ".part";
    int digestsTicket = -1;
    if (!digests.empty()) {
        digestFile = std::fopen(digestsPart.c_str(), "w");
        if (!digestFile) BadArguments(("cannot write " + digestsPart).c_str());
        digestsTicket = RememberScratchPath(digestsPart.c_str(), false);
    }
    std::vector<uint8_t> rgb;

    std::vector<WindowFigures> windows(kTimelineWindows);
    const Clock::time_point start = Clock::now();
    Clock::time_point previous = start, loadingEnd{};
    GlCallCounts previousGl{0, 0, 0, 0};
    bool inDemo = false, previousDrawn = false;
    double loadAtStart[3] = {0, 0, 0}, loadAtEnd[3] = {0, 0, 0};
    getloadavg(loadAtStart, 3);

    CaptureSettings settings;
    settings.fps = fps;
    settings.dataRoot = data;
    settings.device.scale = scale;
    settings.window = window;
    settings.device.showInWindow = true;  // the demo's own frame loop, present included
    settings.device.softwareLayer = softwareLayer;
    settings.device.batching = batching;
    settings.showMessage = SayStopped;
    settings.exitProcess = EndStopped;
    const bool all = std::find(chosen.begin(), chosen.end(), false) == chosen.end();
    if (!all) {
        settings.drawLoading = false;
        settings.drawFrame = [&](float t) {
            for (int w = 0; w < kTimelineWindows; ++w)
                if (chosen[static_cast<size_t>(w)] && t >= TimelineWindowStart(w) &&
                    t < TimelineWindowEnd(w))
                    return true;
            return false;
        };
    }
    RunCapture(settings, [&](const PresentedFrame& f) {
        const Clock::time_point now = Clock::now();
        const GlCallCounts gl = GlCallTotals();
        const int w = TimelineLastWindow();
        // A drawn frame right after an undrawn one carries no undrawn work.
        if (!f.loading && inDemo && w >= 0 && f.drawn && previousDrawn) {
            WindowFigures& fig = windows[static_cast<size_t>(w)];
            const double dt = Seconds(now - previous);
            ++fig.frames;
            fig.seconds += dt;
            if (dt > fig.worst) fig.worst = dt;
            fig.gl.calls += gl.calls - previousGl.calls;
            fig.gl.stateCalls += gl.stateCalls - previousGl.stateCalls;
            fig.gl.draws += gl.draws - previousGl.draws;
            fig.gl.invisibleDraws += gl.invisibleDraws - previousGl.invisibleDraws;
        }
        if (digestFile) {
            rgb.clear();
            f.read(&rgb);
            std::fprintf(digestFile, "%llu %.6f %016llx\n",
                         static_cast<unsigned long long>(f.index), static_cast<double>(f.demoTime),
                         static_cast<unsigned long long>(Digest(rgb)));
        }
        if (!f.loading && !inDemo) {
            inDemo = true;
            loadingEnd = now;
        }
        previous = now;
        previousGl = gl;
        previousDrawn = f.drawn;
        return SinkAnswer::Continue;
    });
    const Clock::time_point timedEnd = Clock::now();
    getloadavg(loadAtEnd, 3);
    if (digestFile) {
        const bool written = std::fclose(digestFile) == 0;
        if (!written || std::rename(digestsPart.c_str(), digests.c_str()) != 0) {
            std::fprintf(stderr, "bench_show: cannot write %s\n", digests.c_str());
            std::remove(digestsPart.c_str());
            return 1;
        }
        ForgetScratchPath(digestsTicket);
    }

    // The floor, in the show's drawable and in two windows.
    struct Floor {
        const char* name;
        WindowMode mode;
        double seconds = 0.0;
        int width = 0, height = 0;
    };
    Floor floors[] = {
        {window.fullscreen ? "the show's (full screen)" : "the show's (--window)", window},
        {"a 640 x 480 window", WindowMode{false, 640, 480}},
        {"a 1920 x 1080 window", WindowMode{false, 1920, 1080}}};
    for (Floor& f : floors)
        f.seconds = MeasureEmptyFrame(f.mode, settings.device, &f.width, &f.height);
    const double floor = floors[0].seconds;

    double fillRate = 0.0;
    if (fill) {
        settings.device.countFragments = true;
        bool started = false;
        RunCapture(settings, [&](const PresentedFrame& f) {
            const int w = TimelineLastWindow();
            // The count of the first demo frame began during loading.
            if (!f.loading && started && w >= 0 && f.drawn) {
                WindowFigures& fig = windows[static_cast<size_t>(w)];
                fig.fragments += f.fragments;
                ++fig.countedFrames;
            }
            if (!f.loading) started = true;
            return SinkAnswer::Continue;
        });
        settings.device.countFragments = false;
        fillRate = MeasureFillRate();
    }

    std::printf("whole show at %u fps of demo time, headless, 640 x 480\n", fps);
    std::printf("load average %.2f at the start, %.2f at the end of the timed run (1 minute)\n\n",
                loadAtStart[0], loadAtEnd[0]);
    std::printf("%-17s %13s %6s %8s %8s %8s %6s %8s %8s %7s %7s", "window", "seconds", "frames",
                "mean ms", "content", "worst ms", "fps", "GL/fr", "state/fr", "draws/fr",
                "left/fr");
    if (fill) std::printf(" %9s %9s %7s", "Mfrag/fr", "bound ms", "x bound");
    std::printf("\n");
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
        std::printf(
            "%-17s %13s %6llu %8.2f %8.2f %8.2f %6.1f %8.0f %8.0f %7.0f %7.0f",
            TimelineWindowName(i), range, static_cast<unsigned long long>(fig.frames), mean * 1e3,
            (mean - floor) * 1e3, fig.worst * 1e3, 1.0 / mean,
            static_cast<double>(fig.gl.calls) / n, static_cast<double>(fig.gl.stateCalls) / n,
            static_cast<double>(fig.gl.draws) / n, static_cast<double>(fig.gl.invisibleDraws) / n);
        if (fill && fig.countedFrames > 0 && fillRate > 0.0) {
            const double fragments =
                static_cast<double>(fig.fragments) / static_cast<double>(fig.countedFrames);
            const double bound = fragments / fillRate;
            std::printf(" %9.2f %9.2f %7.2f", fragments / 1e6, bound * 1e3, (mean - floor) / bound);
        }
        std::printf("\n");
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
    std::printf("\nloading: %.2f s; the timed run took %.1f s\n", Seconds(loadingEnd - start),
                Seconds(timedEnd - start));
    std::printf("whole show: %llu frames in %.2f s, %.2f ms a frame, %.2f x real time\n",
                static_cast<unsigned long long>(frames), total,
                total / static_cast<double>(frames) * 1e3, demoSeconds / total);
    for (const Floor& f : floors)
        std::printf("empty frame (clear, present, finish) in %s, %d x %d: %.2f ms\n", f.name,
                    f.width, f.height, f.seconds * 1e3);
    std::printf(
        "costliest window (%s) / plainest (%s): %.2f; their content (less the empty "
        "frame): %.2f / %.2f ms = %.2f\n",
        TimelineWindowName(costliestAt), TimelineWindowName(plainestAt), costliest / plainest,
        (costliest - floor) * 1e3, (plainest - floor) * 1e3,
        plainest > floor ? (costliest - floor) / (plainest - floor) : 0.0);
    if (fill)
        std::printf("fill rate, comet sprite state, letterbox quads: %.0f Mpixels/s\n",
                    fillRate / 1e6);
    return 0;
}
