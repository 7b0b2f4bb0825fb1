// Velloran in a web page. The browser owns the loop: every animation frame
// runs one pass of the play loop the desktop runs (app/play_loop.h), or one
// step of the loading sequence, through the same show interface.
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
//   --data DIR          the folder that holds pr0n (a chosen folder, which
//                       the page mounts under the working directory;
//                       app/web/chosen_folder.cpp), instead of the pack in
//                       the working directory itself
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
#include "app/play_loop.h"
#include "app/player.h"
#include "app/seek.h"
#include "app/show.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "device/gl_device.h"
#include "platform/platform.h"
#include "platform/web/web_page.h"

namespace {

// Waiting: a link's show, prepared and paused, before Play. Ended: the
// show came to its end in play mode and holds its frame. Stopped: the page
// ended the run (velloran_stop).
enum class Phase { Loading, Waiting, Show, Ended, Done, Stopped };

struct WebPage {
    Phase phase = Phase::Loading;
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
    bool (*pollEvent)(PlatformEvent* event) = PlatformPollEvent;
};
WebPage gPage;

bool NoWindowEvents(PlatformEvent*) { return false; }

// A link's show goes straight to its moment: no loading screen.
bool LinksAMoment() { return gPage.play && gPage.start > 0.0f; }

// The frame in the target, read back and handed to the page: in frame
// mode each one asked for; in play mode with --start, the show's first.
void SendFrameToPage() {
    std::vector<uint8_t> rgb;
    if (gPage.control && gPage.control->ReadBack(&rgb))
        WebPageFrame(DemoTime(), rgb.data(), gPage.control->Width(), gPage.control->Height());
}

// Frame mode, after each frame shown: a frame counts once its demo time
// reaches the time asked for, as in the capture tool.
void HandOverFrame() {
    if (gPage.next >= gPage.wanted.size() || DemoTime() < gPage.wanted[gPage.next]) return;
    SendFrameToPage();
    while (gPage.next < gPage.wanted.size() && DemoTime() >= gPage.wanted[gPage.next]) ++gPage.next;
}

void TimeFrame() {
    const double now = emscripten_get_now();
    const int w = TimelineLastWindow();
    if (w >= 0) {
        ++gPage.frames[w];
        gPage.millis[w] += now - gPage.lastFrameEnd;
    }
    gPage.lastFrameEnd = now;
}

void ReportBench() {
    std::string json = "{\"windows\":[";
    for (int i = 0; i < kTimelineWindows; ++i) {
        char item[160];
        std::snprintf(item, sizeof item,
                      "%s{\"start\":%.1f,\"end\":%.1f,\"frames\":%u,\"ms\":%.1f}", i ? "," : "",
                      static_cast<double>(TimelineWindowStart(i)),
                      static_cast<double>(TimelineWindowEnd(i)), gPage.frames[i], gPage.millis[i]);
        json += item;
    }
    json += "]}";
    WebPageReport(json.c_str());
}

// The run is over (frame mode, bench, Ctrl-C): the shutdown sequence, then
// the page's program ends.
[[noreturn]] void End() {
    gPage.phase = Phase::Done;
    PlayEnd();
    const int code = ShowClose();
    if (gPage.bench) ReportBench();
    ExitProcess(code);
}

// Play mode: the show's end, or Escape. The music stops and the frame
// stays; the page offers to watch again (velloran_restart).
void EndShow() {
    PlayerSetPaused(true);
    gPage.phase = Phase::Ended;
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
    ShowPresent();
}

// One step of the run: a loading step, or loop passes up to the next frame
// shown. False once there is nothing more to do in frame mode.
bool Step() {
    if (gPage.phase == Phase::Loading) {
        const LoadingStep step = ShowLoadingStep(
            kSceneDrawn, LinksAMoment() ? LoadingFades::Skipped : LoadingFades::Shown);
        if (step == LoadingStep::Interrupted) End();
        if (step == LoadingStep::Done) {
            ShowStart();
            PlaySettings settings;
            if (gPage.play)
                settings.player = PlayerSettings{true, gPage.start, LinksAMoment(), true, true};
            PlayBegin(settings, gPage.control);
            if (LinksAMoment()) SendFrameToPage();
            gPage.phase = LinksAMoment() ? Phase::Waiting : Phase::Show;
            gPage.lastFrameEnd = emscripten_get_now();
        }
        return true;
    }
    // Frame mode goes straight to the next time asked for, through the seek
    // engine, instead of drawing every frame before it.
    if (gPage.next < gPage.wanted.size() && NextFrameDemoTime() < gPage.wanted[gPage.next])
        ShowSeek(gPage.wanted[gPage.next]);
    for (;;) {
        const LoopPass pass = RunLoopPass(gPage.pollEvent);
        if (pass == LoopPass::Quit) {
            if (!gPage.play) End();
            EndShow();
            return true;
        }
        if (pass == LoopPass::Shown) break;
    }
    if (!gPage.wanted.empty()) HandOverFrame();
    if (gPage.bench) {
        // The browser draws in another process: a frame is timed once it is
        // drawn, not when its commands are handed over.
        if (gPage.control) gPage.control->Finish();
        TimeFrame();
    }
    if (!gPage.wanted.empty() && gPage.next >= gPage.wanted.size()) {
        gPage.phase = Phase::Done;
        return false;
    }
    return true;
}

void OnAnimationFrame() {
    if (!gPage.virtualClock) {
        if (gPage.phase == Phase::Waiting || gPage.phase == Phase::Ended) {
            HoldPicture();
            return;
        }
        Step();
        if (gPage.phase == Phase::Show && !ShowPaused()) WebMusicKeepInStep(DemoTime());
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
// The player's position: the time asked for by the last seek while its
// frame is shown, else the frame's demo time (app/player.h).
EMSCRIPTEN_KEEPALIVE float velloran_time() { return PlayerPosition(); }
EMSCRIPTEN_KEEPALIVE int velloran_showing() { return gPage.phase == Phase::Show ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int velloran_paused() { return ShowPaused() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int velloran_window() { return TimelineLastWindow(); }
EMSCRIPTEN_KEEPALIVE void velloran_seek(float t) {
    if (gPage.phase == Phase::Show) PlayerSeek(t);
}
EMSCRIPTEN_KEEPALIVE void velloran_set_paused(int paused) {
    if (gPage.phase == Phase::Show) PlayerSetPaused(paused != 0);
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
    switch (gPage.phase) {
    case Phase::Loading: return 0;
    case Phase::Waiting: return 1;
    case Phase::Show: return 2;
    case Phase::Ended:
    case Phase::Done:
    case Phase::Stopped: return 3;
    }
    return 3;
}
// Play on a link's waiting show (inside the click, so that sound may start).
EMSCRIPTEN_KEEPALIVE void velloran_play() {
    if (gPage.phase != Phase::Waiting) return;
    HoldPicture();  // what was pressed meanwhile is dropped
    gPage.phase = Phase::Show;
    PlayerSetPaused(false);
}
// Ends the run (the shutdown sequence, without ending the program), so
// that the page can start another one with other data: callMain again.
EMSCRIPTEN_KEEPALIVE void velloran_stop() {
    if (gPage.phase == Phase::Stopped) return;
    emscripten_cancel_main_loop();
    PlayEnd();
    ShowClose();
    gPage.phase = Phase::Stopped;
}
// Watch again: the show from its start, without loading again.
EMSCRIPTEN_KEEPALIVE void velloran_restart() {
    if (gPage.phase != Phase::Ended) return;
    HoldPicture();
    gPage.phase = Phase::Show;
    PlayerSeek(0.0f);
    PlayerSetPaused(false);
}
// A click or tap on the picture at drawable pixel (x, y): 1 when the
// overlay's timeline bar took it (a seek), else 0 and the page decides.
EMSCRIPTEN_KEEPALIVE int velloran_picture_click(int x, int y) {
    return gPage.phase == Phase::Show && PlayerClick(x, y) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void velloran_seek_paused(float t) {
    if (gPage.phase == Phase::Show) PlayerSeekPaused(t);
}
// What the seek keys mean, for the scrubber's own keys.
EMSCRIPTEN_KEEPALIVE float velloran_seek_step(int fine) { return fine ? kSeekFineStep : kSeekStep; }
EMSCRIPTEN_KEEPALIVE float velloran_window_target(int forward) {
    return WindowJumpTarget(PlayerPosition(), TimelineLastWindow(), forward != 0);
}
EMSCRIPTEN_KEEPALIVE void velloran_set_covered_rows(int rows) {
    if (gPage.phase != Phase::Loading && gPage.phase != Phase::Done &&
        gPage.phase != Phase::Stopped)
        PlayerSetCoveredRows(rows);
}
}

int main(int argc, char** argv) {
    gPage = WebPage{};  // a run after velloran_stop starts afresh
    uint32_t fps = kShowFrameRate;
    std::string dataRoot;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            gPage.wanted = ParseTimes(argv[++i]);
            gPage.virtualClock = true;
        } else if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc) {
            const long v = std::strtol(argv[++i], nullptr, 10);
            fps = v >= 1 && v <= 1000 ? static_cast<uint32_t>(v) : kShowFrameRate;
        } else if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) {
            const float t = std::strtof(argv[++i], nullptr);
            gPage.start = t > 0.0f && t < kDemoEnd ? t : 0.0f;
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            dataRoot = argv[++i];
        } else if (std::strcmp(argv[i], "--bench") == 0) {
            gPage.bench = true;
            gPage.virtualClock = true;
        }
    }
    DemoEnvironment environment;
    // The browser paces the frames; the data pack lies in the working
    // directory of the page's file system, or under it (--data).
    environment.display.options.pacing = false;
    environment.dataRoot = dataRoot;
    // The page lays its bar out along the edge of a picture that fills the
    // canvas's 4:3.
    environment.display.options.wholeMultiples = false;
    if (gPage.virtualClock) {
        VirtualClockStart(fps);
        environment.counter = VirtualClock();
        environment.audio.enabled = false;
        gPage.pollEvent = NoWindowEvents;
    } else {
        gPage.play = true;
    }
    // The run ends only through the shutdown sequence, which ends the page's
    // program.
    gPage.control = ShowOpen(environment);
    emscripten_set_main_loop(OnAnimationFrame, 0, 0);
    return 0;
}
