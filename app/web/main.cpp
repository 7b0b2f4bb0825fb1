// Velloran in a web page. The browser owns the loop: every animation frame
// runs one pass of the demo's own frame loop (or one step of its loading
// sequence), so the page and the desktop share the same frame body.
//
// Arguments come from the page's address (see index.html):
//   --frames T1,T2,...  frame mode: the capture tool's virtual clock, no
//                       sound; the frame at each demo time is read back and
//                       handed to the page, and the last one stays on the
//                       canvas
//   --fps N             frame rate of the virtual clock (default 60)
//   --bench             whole-show timing: every frame on the virtual clock,
//                       real milliseconds per frame for each timeline window
//   --start T           play mode, a #t= link: the page calls the program
//                       before Play is pressed; loading runs without its
//                       fades and the show waits, paused at demo time T,
//                       until velloran_play(). Its first frame is handed to
//                       the page as in frame mode
//
// In play mode the player's controls work as on the desktop (app/player.h):
// the keys, and the page's control bar through the functions exported
// below. The show's end, or Escape, does not end the program: the show
// holds its last frame until the page asks to watch it again.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/demo_state.h"
#include "app/environment.h"
#include "app/lifecycle.h"
#include "app/loading.h"
#include "app/player.h"
#include "app/seek.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "device/gl_device.h"
#include "platform/fatal_error.h"
#include "platform/platform.h"
#include "platform/web/web_page.h"

namespace {

// Waiting: a link's show, prepared and paused, before Play. Ended: the
// show came to its end in play mode and holds its frame.
enum class Phase { Loading, Waiting, Show, Ended, Done };

struct WebRun {
    Phase phase = Phase::Loading;
    CounterSource counter{CounterNow, CounterFrequency};
    bool virtualClock = false;  // frame mode or bench
    std::vector<float> wanted;  // frame mode: demo times still to hand over
    size_t next = 0;
    bool bench = false;
    float start = 0.0f;  // play mode: --start
    bool play = false;   // play mode (not frame mode or bench)
    // Bench: frames and real milliseconds per timeline window.
    double lastFrameEnd = 0.0;
    uint32_t frames[kTimelineWindows] = {};
    double millis[kTimelineWindows] = {};
    GlDeviceControl* control = nullptr;  // the OpenGL device's, once made
};
WebRun gRun;

bool NoWindowEvents(PlatformEvent*) { return false; }

// The frame in the target, read back and handed to the page: in frame
// mode each one asked for; in play mode with --start, the show's first.
void SendFrameToPage() {
    std::vector<uint8_t> rgb;
    if (gRun.control && gRun.control->ReadBack(&rgb))
        WebPageFrame(DemoTime(), rgb.data(), gRun.control->Width(), gRun.control->Height());
}

// Frame mode: called at every Present, before the picture reaches the
// canvas. A frame counts once its demo time reaches the time asked for,
// as in the capture tool.
void HandOverFrame() {
    if (LoadingInProgress() || gRun.phase != Phase::Show || gRun.next >= gRun.wanted.size()) return;
    if (DemoTime() < gRun.wanted[gRun.next]) return;
    SendFrameToPage();
    while (gRun.next < gRun.wanted.size() && DemoTime() >= gRun.wanted[gRun.next]) ++gRun.next;
}

void TimeFrame() {
    const double now = emscripten_get_now();
    const int w = TimelineLastWindow();
    if (w >= 0) {
        ++gRun.frames[w];
        gRun.millis[w] += now - gRun.lastFrameEnd;
    }
    gRun.lastFrameEnd = now;
}

void ReportBench() {
    std::string json = "{\"windows\":[";
    for (int i = 0; i < kTimelineWindows; ++i) {
        char item[160];
        std::snprintf(item, sizeof item,
                      "%s{\"start\":%.1f,\"end\":%.1f,\"frames\":%u,\"ms\":%.1f}", i ? "," : "",
                      static_cast<double>(TimelineWindowStart(i)),
                      static_cast<double>(TimelineWindowEnd(i)), gRun.frames[i], gRun.millis[i]);
        json += item;
    }
    json += "]}";
    WebPageReport(json.c_str());
}

void BenchExit(int code) {
    ReportBench();
    WebPageEnded(code);
    emscripten_cancel_main_loop();
    emscripten_force_exit(code);
}

// Play mode: the show's end, or Escape. The music stops and the frame
// stays; the page offers to watch again (velloran_restart).
void EndShow() {
    PlayerSetPaused(true);
    gRun.phase = Phase::Ended;
    WebPageShowEnded();
}

// Waiting for Play, or after the end: the picture is presented again at
// every animation frame, and only size changes are taken from the window's
// events (keys meanwhile mean nothing to the show).
void HoldPicture() {
    PlatformEvent e;
    while (PlatformPollEvent(&e))
        if (e.kind == EventKind::Resize) PlayerResized();
    PlayerHoldPass();
}

// One step of the run: a loading frame, or loop passes up to the next
// drawn frame. False once there is nothing more to do in frame mode.
bool Step() {
    if (gRun.phase == Phase::Loading) {
        if (!LoadingStep(gRun.counter)) {
            StartShow();
            gRun.phase = gRun.play && gRun.start > 0.0f ? Phase::Waiting : Phase::Show;
            gRun.lastFrameEnd = emscripten_get_now();
        }
        return true;
    }
    // Frame mode goes straight to the next time asked for, through the seek
    // engine, instead of drawing every frame before it.
    if (gRun.next < gRun.wanted.size() && NextFrameDemoTime() < gRun.wanted[gRun.next])
        SeekTo(gRun.wanted[gRun.next]);
    for (;;) {
        const LoopPass pass = RunLoopPass();
        if (pass == LoopPass::Quit) {
            if (!gRun.play) ShutDown(nullptr);
            EndShow();
            return true;
        }
        if (pass == LoopPass::Frame) break;
    }
    if (gRun.bench) {
        // The browser draws in another process: a frame is timed once it is
        // drawn, not when its commands are handed over.
        if (gRun.control) gRun.control->Finish();
        TimeFrame();
    }
    if (!gRun.wanted.empty() && gRun.next >= gRun.wanted.size()) {
        gRun.phase = Phase::Done;
        return false;
    }
    return true;
}

void OnAnimationFrame() {
    if (!gRun.virtualClock) {
        if (gRun.phase == Phase::Waiting || gRun.phase == Phase::Ended) {
            HoldPicture();
            return;
        }
        Step();
        if (gRun.phase == Phase::Show && !PlayerPaused()) WebMusicKeepInStep(DemoTime());
        return;
    }
    // On the virtual clock, as many frames as fit in a few tens of
    // milliseconds, so that the page stays responsive.
    const double start = emscripten_get_now();
    do {
        if (!Step()) {
            emscripten_cancel_main_loop();
            WebPageFramesDone();
            return;
        }
    } while (emscripten_get_now() - start < 30.0);
}

std::vector<float> ParseTimes(const char* list) {
    std::vector<float> times;
    for (const char* p = list; *p;) {
        char* end = nullptr;
        const float t = std::strtof(p, &end);
        if (end == p) break;
        times.push_back(t);
        p = *end == ',' ? end + 1 : end;
    }
    return times;
}

}  // namespace

// What the page's control bar asks of the show. Each does nothing before
// the show has started or once it is over.
extern "C" {
EMSCRIPTEN_KEEPALIVE float velloran_time() { return DemoTime(); }
EMSCRIPTEN_KEEPALIVE int velloran_showing() { return gRun.phase == Phase::Show ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int velloran_paused() { return PlayerPaused() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int velloran_window() { return TimelineLastWindow(); }
EMSCRIPTEN_KEEPALIVE void velloran_seek(float t) {
    if (gRun.phase == Phase::Show) PlayerSeek(t);
}
EMSCRIPTEN_KEEPALIVE void velloran_set_paused(int paused) {
    if (gRun.phase == Phase::Show) PlayerSetPaused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE int velloran_windows() { return kTimelineWindows; }
EMSCRIPTEN_KEEPALIVE float velloran_window_start(int i) {
    return i >= 0 && i < kTimelineWindows ? TimelineWindowStart(i) : kDemoEnd;
}
EMSCRIPTEN_KEEPALIVE const char* velloran_window_name(int i) {
    return i >= 0 && i < kTimelineWindows ? TimelineWindowName(i) : "";
}
EMSCRIPTEN_KEEPALIVE float velloran_end() { return kDemoEnd; }
// 0 loading, 1 a link's show waiting for Play, 2 the show, 3 its end.
EMSCRIPTEN_KEEPALIVE int velloran_state() {
    switch (gRun.phase) {
    case Phase::Loading: return 0;
    case Phase::Waiting: return 1;
    case Phase::Show: return 2;
    case Phase::Ended:
    case Phase::Done: return 3;
    }
    return 3;
}
// Play on a link's waiting show (inside the click, so that sound may start).
EMSCRIPTEN_KEEPALIVE void velloran_play() {
    if (gRun.phase != Phase::Waiting) return;
    HoldPicture();  // what was pressed meanwhile is dropped
    gRun.phase = Phase::Show;
    PlayerSetPaused(false);
}
// Watch again: the show from its start, without loading again.
EMSCRIPTEN_KEEPALIVE void velloran_restart() {
    if (gRun.phase != Phase::Ended) return;
    HoldPicture();
    gRun.phase = Phase::Show;
    PlayerSeek(0.0f);
    PlayerSetPaused(false);
}
// A click or tap on the picture at drawable pixel (x, y): 1 when the
// overlay's timeline bar took it (a seek), else 0 and the page decides.
EMSCRIPTEN_KEEPALIVE int velloran_picture_click(int x, int y) {
    return gRun.phase == Phase::Show && PlayerClick(x, y) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void velloran_seek_paused(float t) {
    if (gRun.phase == Phase::Show) PlayerSeekPaused(t);
}
// What the seek keys mean, for the scrubber's own keys.
EMSCRIPTEN_KEEPALIVE float velloran_seek_step(int fine) { return fine ? kSeekFineStep : kSeekStep; }
EMSCRIPTEN_KEEPALIVE float velloran_window_target(int forward) {
    return WindowJumpTarget(DemoTime(), TimelineLastWindow(), forward != 0);
}
EMSCRIPTEN_KEEPALIVE void velloran_set_covered_rows(int rows) {
    if (gRun.phase != Phase::Loading && gRun.phase != Phase::Done) PlayerSetCoveredRows(rows);
}
}

int main(int argc, char** argv) {
    uint32_t fps = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            gRun.wanted = ParseTimes(argv[++i]);
            gRun.virtualClock = true;
        } else if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc) {
            const long v = std::strtol(argv[++i], nullptr, 10);
            fps = v >= 1 && v <= 1000 ? static_cast<uint32_t>(v) : 60;
        } else if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) {
            const float t = std::strtof(argv[++i], nullptr);
            gRun.start = t > 0.0f && t < kDemoEnd ? t : 0.0f;
        } else if (std::strcmp(argv[i], "--bench") == 0) {
            gRun.bench = true;
            gRun.virtualClock = true;
        }
    }
    DemoEnvironment environment;
    // The browser paces the frames; the data pack lies in the working
    // directory of the page's file system.
    environment.display.options.pacing = false;
    // The page lays its bar out along the edge of a picture that fills the
    // canvas's 4:3.
    environment.display.options.wholeMultiples = false;
    environment.display.control = &gRun.control;
    if (gRun.virtualClock) {
        VirtualClockStart(fps);
        environment.counter = VirtualClock();
        environment.pollEvent = NoWindowEvents;
        environment.audio.enabled = false;
        if (!gRun.wanted.empty()) environment.display.options.onPresent = HandOverFrame;
        environment.onShowStart = [] { SeekBegin(); };
        if (gRun.bench) environment.exitProcess = BenchExit;
    } else {
        gRun.play = true;
        environment.player = PlayerSettings{true, gRun.start, gRun.start > 0.0f, true, true};
        if (gRun.start > 0.0f) environment.onShowStart = SendFrameToPage;
    }
    gRun.counter = environment.counter;
    // The run ends only through the shutdown sequence, which ends the page's
    // program.
    SetFatalHandler(ShutDown);
    StartDemo(environment);
    // A link's show goes straight to its moment: no loading screen.
    LoadingBegin(gRun.counter, !(gRun.play && gRun.start > 0.0f));
    emscripten_set_main_loop(OnAnimationFrame, 0, 0);
    return 0;
}
