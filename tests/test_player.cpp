// The player's controls, in the demo's own frame loop: a real window of the
// offscreen video driver, key presses and clicks pushed into its event
// queue, the dummy sound driver, the generated data pack. Each frame the
// player presents is observed at its present: the picture, the demo time,
// whether the player is paused and where the music is.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_state.h"
#include "app/environment.h"
#include "app/frame_clock.h"
#include "app/keys.h"
#include "app/messages.h"
#include "app/overlay.h"
#include "app/play_loop.h"
#include "app/player.h"
#include "app/show.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "device/gl_device.h"
#include "platform/audio.h"
#include "platform/gl_context.h"
#include "platform/platform.h"
#include "tools/capture/capture_session.h"
#include "captured_frame.h"

namespace {

struct Seen {
    float time;      // demo time of the frame presented
    float clockNow;  // the demo clock at the present: time plus what the frame clock has not yet
                     // counted
    bool paused;
    float music;  // the audio layer's music position
    int window;
    std::vector<uint8_t> frame;
    float position;     // the player's position, which the overlay shows
    bool pointerShown;  // whether SDL shows the pointer over the window
};

// One run: what to do at each present of the show (by its index from 0),
// and what was seen.
struct PlayerRun {
    std::function<void(size_t present)> act;
    std::vector<Seen> seen;
    bool readFrames = true;
    size_t limit = 2000;  // presents after which the run is ended
    GlDeviceControl* control = nullptr;
    CounterSource counter{CounterNow, CounterFrequency};
    uint32_t music = 0;  // the music stream, once seen playing
};

// What the present just made shows.
void Observe(PlayerRun& run) {
    if (run.music == 0) run.music = AudioPlayingStream();
    Seen s{DemoTime(),
           DemoTime() +
               FrameClockPending(run.counter.now == CounterNow ? CounterNow() : VirtualClockCount())
                   .seconds,
           ShowPaused(),
           AudioStreamPosition(run.music),
           TimelineLastWindow(),
           {},
           PlayerPosition(),
           SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE};
    if (run.readFrames) {
        EXPECT_TRUE(run.control && run.control->ReadBack(&s.frame));
    }
    run.seen.push_back(std::move(s));
    const size_t index = run.seen.size() - 1;
    if (index + 1 >= run.limit) PostQuitMessage();
    if (run.act) run.act(index);
}

// The player in a 640 x 480 window, with sound on the dummy driver, in the
// desktop program's loop: the test runs its passes and looks at every
// picture presented. The show runs on the virtual clock at 60 frames a
// second unless `realClock`.
void RunPlayer(PlayerRun* run, PlayerSettings settings, bool realClock = false,
               uint32_t scale = 1) {
    DemoEnvironment environment;
    if (!realClock) {
        VirtualClockStart(kShowFrameRate);
        environment.counter = VirtualClock();
    }
    environment.window = WindowMode{false, 640, 480};
    environment.display.options.pacing = false;
    environment.display.options.scale = scale;
    environment.dataRoot = VELLORAN_TEST_DATA_DIR;
    run->counter = environment.counter;
    settings.controls = true;
    run->control = ShowOpen(environment);
    while (ShowLoadingStep(kSceneDrawn) != LoadingStep::Done) {
    }
    ShowStart();
    uint64_t shown = ShowPresentCount();
    PlayBegin(PlaySettings{settings}, run->control);
    if (ShowPresentCount() != shown) Observe(*run);
    for (LoopPass pass; (pass = RunLoopPass(environment.pollEvent)) != LoopPass::Quit;)
        if (pass == LoopPass::Shown) Observe(*run);
    PlayEnd();
    EXPECT_EQ(ShowClose(), 0);
}

void PushKey(SDL_Keycode key, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(PlatformWindow()));
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushWindowEvent(SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(PlatformWindow()));
    e.window.event = static_cast<Uint8>(what);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushClick(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(PlatformWindow()));
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushMouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(PlatformWindow()));
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = 3;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Whether a key press or click pushed earlier still waits in the queue.
// Once it has been taken, every present shows what it did.
bool InputPending() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN) > 0;
}

// Drives a run through `count` inputs, one at a time: `push(k)` pushes the
// k-th; the present at which it has been taken is recorded in `landed`,
// and the next one is pushed `gap` presents later. The run ends `gap`
// presents after the last.
std::function<void(size_t)> OneAtATime(size_t count, std::function<void(size_t)> push,
                                       std::vector<size_t>* landed, size_t gap = 0) {
    auto next = std::make_shared<size_t>(0);
    return [=](size_t i) {
        if (InputPending()) return;
        if (*next > landed->size()) landed->push_back(i);
        if (!landed->empty() && i < landed->back() + gap) return;
        if (*next < count) {
            push((*next)++);
        } else {
            PostQuitMessage();
        }
    };
}

// The frames `velloran-capture --frame T --scale K` writes for each time,
// from the capture tool's own session (and, in `demoTimes`, their demo times).
std::vector<std::vector<uint8_t>> CaptureFrames(const std::vector<float>& times, uint32_t scale = 1,
                                                std::vector<float>* demoTimes = nullptr) {
    std::vector<std::vector<uint8_t>> frames;
    for (float t : times) {
        float shown = 0.0f;
        frames.push_back(CapturedFrame(VELLORAN_TEST_DATA_DIR, t, scale, &shown));
        if (demoTimes) demoTimes->push_back(shown);
    }
    return frames;
}

constexpr float kFrame = 1.0f / static_cast<float>(kShowFrameRate);

// Whether `shown` is the demo time of the first frame that reaches t, on a
// path whose frames are kFrame apart (to within the frame clock's 1/65536 s
// steps).
bool FirstFrameReaching(float shown, float t) {
    return shown >= t - 1e-4f && shown < t + kFrame + 1e-4f;
}

}  // namespace

// Pause holds the picture and the clock until Space; the frames go on from
// the same demo time after it. Without a key the frames are those of a
// capture, as before the player had controls.
TEST(Player, PauseHoldsPictureAndClockAndPlayOnGoesOnFromThere) {
    PlayerRun run;
    run.limit = 40;
    run.act = [](size_t i) {
        if (i == 9) PushKey(SDLK_SPACE);
        if (i == 25) PushKey(SDLK_SPACE);
    };
    RunPlayer(&run, PlayerSettings{});
    ASSERT_GE(run.seen.size(), 35u);
    // Frames 0-9 play; the pause shows frame 10 (the path's frame for the
    // time shown), then holds it.
    size_t firstPaused = 0;
    while (firstPaused < run.seen.size() && !run.seen[firstPaused].paused) ++firstPaused;
    ASSERT_LT(firstPaused, 20u);
    size_t resumed = firstPaused;
    while (resumed < run.seen.size() && run.seen[resumed].paused) ++resumed;
    ASSERT_GT(resumed, firstPaused + 5) << "the pause held for several presents";
    for (size_t i = firstPaused + 1; i < resumed; ++i) {
        EXPECT_EQ(run.seen[i].time, run.seen[firstPaused].time) << i;
        EXPECT_TRUE(run.seen[i].frame == run.seen[firstPaused].frame) << "present " << i;
        EXPECT_EQ(run.seen[i].music, run.seen[firstPaused].music) << "the music is paused too";
    }
    // Played on: the next frame is one frame later, as in a straight play.
    ASSERT_LT(resumed, run.seen.size());
    EXPECT_GT(run.seen[resumed].time, run.seen[firstPaused].time);
    EXPECT_LT(run.seen[resumed].time - run.seen[firstPaused].time, 1.5f * kFrame);
    // The frames before the pause are a capture's.
    const auto captured = CaptureFrames({run.seen[3].time});
    EXPECT_TRUE(captured[0] == run.seen[3].frame) << "a straight play's frame";
}

// Seeks land on the frame a capture writes for the time asked: keys back
// and forward, with and without Shift, Home, window jumps and frame steps.
// Each goes on from the time the one before asked for, not from the frame
// it showed (up to a frame later): the steps add up without drifting.
TEST(Player, SeekKeysLandOnTheCapturedFrame) {
    struct Step {
        SDL_Keycode key;
        uint16_t mod;
        float by;  // what it adds to the position (a window jump: its target)
        bool jump;
    };
    const std::vector<Step> steps = {
        {SDLK_PAGEDOWN, 0, 14.0f, true},         // the smoke warp's start
        {SDLK_RIGHT, 0, 5.0f, false},            // 19 s
        {SDLK_RIGHT, KMOD_LSHIFT, 1.0f, false},  // 20 s
        {SDLK_PERIOD, 0, kFrame, false},         // a frame on
        {SDLK_PERIOD, 0, kFrame, false},         // and another
        {SDLK_COMMA, 0, -kFrame, false},         // one back
        {SDLK_LEFT, 0, -5.0f, false},            // 15 s and a frame
        {SDLK_PAGEUP, 0, 14.0f, true},           // this window's start
        {SDLK_PAGEUP, 0, 0.0f, true},            // within its first second: the window before
        {SDLK_PAGEDOWN, 0, 14.0f, true},         // 14 s again
        {SDLK_LEFT, KMOD_LSHIFT, -1.0f, false},  // 13 s
        {SDLK_HOME, 0, 0.0f, true},              // the start
    };
    PlayerRun run;
    run.limit = 200;
    std::vector<size_t> landed;  // the first present after each key was taken
    run.act = OneAtATime(
        steps.size(), [&](size_t k) { PushKey(steps[k].key, steps[k].mod); }, &landed);
    RunPlayer(&run, PlayerSettings{false, 0.0f, true, false});
    ASSERT_EQ(landed.size(), steps.size());
    // The positions the keys ask for, one from the other. A frame step
    // shows the frame next to the one before; where the frames' spacing
    // (1/60 s to within the frame clock's steps) puts another frame at the
    // position one frame on, the position is that next frame's own time.
    std::vector<float> asked;
    float position = 0.0f;
    for (size_t k = 0; k < steps.size(); ++k) {
        const Seen& s = run.seen[landed[k]];
        const bool frameStep = steps[k].key == SDLK_PERIOD || steps[k].key == SDLK_COMMA;
        position = steps[k].jump ? steps[k].by : position + steps[k].by;
        if (frameStep) {
            const float before = run.seen[landed[k] - 1].time;
            EXPECT_NEAR(s.time - before, steps[k].by, 1e-4f) << "key " << k << ": one frame";
            if (s.position != position) {
                EXPECT_EQ(s.position, s.time) << "key " << k;
                position = s.time;
            }
        }
        asked.push_back(position);
        EXPECT_EQ(s.position, position) << "key " << k;
        EXPECT_TRUE(FirstFrameReaching(s.time, position))
            << "key " << k << ": shows " << s.time << " s for " << position << " s";
        EXPECT_TRUE(s.paused);
    }
    EXPECT_NEAR(run.seen[landed[5]].time, run.seen[landed[3]].time, 1e-6f)
        << "a step back returns to the frame before";
    EXPECT_EQ(run.seen[landed[0]].window, 1) << "Page Down lands in the next window";
    EXPECT_EQ(run.seen[landed[7]].window, 1) << "Page Up lands at this window's start";
    EXPECT_EQ(run.seen[landed[8]].window, 0);
    // Byte for byte the capture's frames for the positions, at the capture's
    // demo times: jumps, seeks and steps.
    const std::vector<size_t> check = {0, 2, 3, 4, 5, 6, 7, 10, 11};
    std::vector<float> at;
    for (size_t k : check) at.push_back(asked[k]);
    std::vector<float> capturedTimes;
    const auto captured = CaptureFrames(at, 1, &capturedTimes);
    ASSERT_EQ(capturedTimes.size(), check.size());
    for (size_t c = 0; c < check.size(); ++c) {
        const Seen& s = run.seen[landed[check[c]]];
        EXPECT_EQ(s.time, capturedTimes[c]) << "key " << check[c] << " at " << at[c] << " s";
        EXPECT_TRUE(captured[c] == s.frame) << "key " << check[c] << " at " << at[c] << " s";
    }
}

// Three Rights from 269 s show the frames for 274, 279 and 284 s, and Home
// the frame for 0 s, whether the show is paused or plays (the keys pressed
// at --start's frame, and taken before the play's next frame); the
// overlay's time, the position, reads what was asked.
TEST(Player, SeeksDoNotDriftFromTheFrameShown) {
    const std::vector<float> wanted = {274.0f, 279.0f, 284.0f, 0.0f};
    std::vector<float> capturedTimes;
    const auto captured = CaptureFrames(wanted, 1, &capturedTimes);
    ASSERT_EQ(capturedTimes.size(), wanted.size());
    for (const bool paused : {true, false}) {
        PlayerRun run;
        run.limit = 40;
        const size_t pushedAt = 0;
        run.act = [&](size_t i) {
            if (i != pushedAt) return;
            for (SDL_Keycode key : {SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_HOME}) PushKey(key);
        };
        RunPlayer(&run, PlayerSettings{false, 269.0f, paused, false});
        ASSERT_GE(run.seen.size(), pushedAt + 1 + wanted.size());
        EXPECT_EQ(run.seen[0].position, 269.0f);
        for (size_t k = 0; k < wanted.size(); ++k) {
            const Seen& s = run.seen[pushedAt + 1 + k];
            EXPECT_EQ(s.paused, paused);
            EXPECT_EQ(s.position, wanted[k]) << (paused ? "paused" : "playing");
            EXPECT_EQ(s.time, capturedTimes[k]) << (paused ? "paused, " : "playing, ") << wanted[k];
            EXPECT_TRUE(s.frame == captured[k]) << (paused ? "paused, " : "playing, ") << wanted[k];
        }
        // Played on, the position is the frame's own time again.
        if (!paused) {
            const Seen& after = run.seen[pushedAt + 1 + wanted.size()];
            EXPECT_GT(after.time, capturedTimes.back());
            EXPECT_EQ(after.position, after.time);
        }
    }
}

// --start goes to its time once loading ends, --paused holds there; a click
// on the overlay's bar seeks to the time under it.
TEST(Player, StartPausedAndABarClickSeek) {
    PlayerRun run;
    run.limit = 60;
    DrawableRect bar{0, 0, 0, 0};
    std::vector<size_t> landed;
    run.act = OneAtATime(
        2,
        [&](size_t k) {
            if (k == 0) {
                PushKey(SDLK_o);
                return;
            }
            // The bar as the overlay lays it out in this window's drawable,
            // its middle, in window units.
            int dw = 0, dh = 0, ww = 0, wh = 0;
            GlContextDrawableSize(&dw, &dh);
            SDL_GetWindowSize(static_cast<SDL_Window*>(PlatformWindow()), &ww, &wh);
            ASSERT_GT(dw, 0);
            OverlayContent c;
            c.info = true;
            bar = DrawOverlay(c, dw, dh).bar;
            PushClick((bar.x + bar.width / 2) * ww / dw, (bar.y + bar.height / 2) * wh / dh);
        },
        &landed, 2);
    RunPlayer(&run, PlayerSettings{false, 160.0f, true, false});
    ASSERT_GE(run.seen.size(), 2u);
    EXPECT_TRUE(run.seen[0].paused);
    EXPECT_TRUE(FirstFrameReaching(run.seen[0].time, 160.0f)) << run.seen[0].time;
    EXPECT_EQ(run.seen[1].time, run.seen[0].time) << "paused";
    const auto captured = CaptureFrames({160.0f});
    EXPECT_TRUE(captured[0] == run.seen[0].frame);
    ASSERT_EQ(landed.size(), 2u);
    // The overlay is laid over the window, never into the frame.
    EXPECT_TRUE(run.seen[landed[0]].frame == run.seen[0].frame);
    ASSERT_GT(bar.width, 0);
    const float clicked = BarTime(bar, bar.x + bar.width / 2);
    EXPECT_NEAR(clicked, 143.5f, 0.5f);
    const Seen& after = run.seen[landed[1]];
    EXPECT_TRUE(FirstFrameReaching(after.time, clicked)) << after.time;
    EXPECT_TRUE(after.paused);
}

// The pointer: hidden until the mouse moves, then shown until it has been
// still for kPointerIdleSeconds; shown while the overlay is up however long
// the mouse is still, and hidden again as the overlay goes.
TEST(Player, PointerShowsWhileTheOverlayIsUpOrTheMouseMoves) {
    PlayerRun run;
    run.limit = 100000;
    run.readFrames = false;
    enum class Phase { Still, Moved, Hidden, OverlayUp, OverlayDown, Done };
    Phase phase = Phase::Still;
    uint64_t movedAt = 0;
    double hiddenAfter = -1.0;  // seconds from the move to the first present without it
    size_t taken = 0, overlaySeen = 0;
    std::vector<std::string> faults;
    const auto since = [&] {
        return static_cast<double>(CounterNow() - movedAt) /
               static_cast<double>(CounterFrequency());
    };
    run.act = [&](size_t i) {
        if (InputPending()) return;
        const Seen& s = run.seen[i];
        switch (phase) {
        case Phase::Still:
            if (s.pointerShown) faults.push_back("shown before the mouse moved");
            if (i < 3) return;
            movedAt = CounterNow();
            PushMouseMove(320, 240);
            phase = Phase::Moved;
            taken = i + 1;
            return;
        case Phase::Moved:
            if (s.pointerShown && since() > 30.0) {
                faults.push_back("never hidden");
                PostQuitMessage();
            }
            if (s.pointerShown) return;
            hiddenAfter = since();
            if (i == taken) faults.push_back("not shown after the move");
            PushKey(SDLK_o);
            phase = Phase::Hidden;
            return;
        case Phase::Hidden:
            // The overlay came up, the mouse still for longer than the wait.
            if (!s.pointerShown) faults.push_back("hidden with the overlay up");
            phase = Phase::OverlayUp;
            overlaySeen = i;
            return;
        case Phase::OverlayUp:
            if (!s.pointerShown) faults.push_back("hidden with the overlay up");
            if (i < overlaySeen + 20) return;
            PushKey(SDLK_o);
            phase = Phase::OverlayDown;
            return;
        case Phase::OverlayDown:
            if (s.pointerShown) faults.push_back("shown once the overlay went");
            phase = Phase::Done;
            PostQuitMessage();
            return;
        case Phase::Done: return;
        }
    };
    RunPlayer(&run, PlayerSettings{false, 30.0f, true, false});
    EXPECT_EQ(phase, Phase::Done);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_GE(hiddenAfter, static_cast<double>(kPointerIdleSeconds));
    EXPECT_LT(hiddenAfter, 60.0);
}

// In a window, losing the focus pauses the show instead of ending it.
TEST(Player, FocusLossPausesInAWindow) {
    PlayerRun run;
    run.limit = 30;
    run.readFrames = false;
    run.act = [](size_t i) {
        if (i == 5) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        if (i == 20) PostQuitMessage();
    };
    RunPlayer(&run, PlayerSettings{});
    ASSERT_GE(run.seen.size(), 20u);
    EXPECT_FALSE(run.seen[4].paused);
    EXPECT_TRUE(run.seen[10].paused) << "still running, and paused";
    EXPECT_EQ(run.seen[10].time, run.seen[15].time);
}

// Escape with the help up: the page's rule closes the help and the show
// plays on, a second Escape ends it; the desktop's rule ends it at once.
TEST(Player, EscapeClosesTheHelpFirstOnlyUnderThePagesRule) {
    for (const bool pageRule : {true, false}) {
        PlayerRun run;
        run.limit = 60;
        run.readFrames = false;
        std::vector<size_t> landed;
        run.act = OneAtATime(
            3, [](size_t k) { PushKey(k == 0 ? SDLK_F1 : SDLK_ESCAPE); }, &landed, 10);
        PlayerSettings settings;
        settings.escapeClosesPanels = pageRule;
        RunPlayer(&run, settings);
        // The F1 and the first Escape are taken and seen; the show ends at
        // the next Escape (the page's rule) or the first (the desktop's),
        // well before the limit.
        ASSERT_EQ(landed.size(), pageRule ? 2u : 1u);
        EXPECT_LT(run.seen.size(), run.limit);
        EXPECT_LE(run.seen.size(), landed.back() + 12);
        if (pageRule) {
            EXPECT_GE(run.seen.size(), landed[1] + 10) << "the show went on after the first";
        }
    }
}

// The overlay and the help lie above what covers the drawable's bottom
// (the page's bar), and in the frame's bottom band when nothing does.
TEST(Player, OverlayGoesAboveTheCoveredRows) {
    OverlayContent c;
    c.info = true;
    c.help = true;
    const DrawableRect frame = FrameInDrawable(1280, 720);
    struct Case {
        int32_t covered, bottom;
    } cases[] = {{0, frame.y + frame.height}, {40, frame.y + frame.height}, {100, 620}, {200, 520}};
    for (const Case& k : cases) {
        const OverlayPicture p = DrawOverlay(c, 1280, 720, k.covered);
        EXPECT_EQ(p.y + p.height, std::min(k.bottom, 720 - k.covered)) << k.covered;
        EXPECT_EQ(p.bar.y + p.bar.height <= 720 - k.covered, true) << k.covered;
    }
    // More covered than there is room for: the top of the drawable.
    EXPECT_EQ(DrawOverlay(c, 1280, 720, 700).y, 0);
}

// The overlay's text (the keys' help and the info line) in drawables from
// a small window to a landscape phone's page and 4K: every line at least
// 1/60 of the drawable's height and all of the same height, none cut off at
// the right; in a portrait drawable the lines fit its width instead, at
// least at the font's own size (7 rows).
TEST(Player, OverlayTextIsReadableAtEveryDrawableSize) {
    struct Case {
        int32_t w, h;
        bool portrait;
    } cases[] = {{640, 480, false},   {800, 600, false},   {1280, 720, false},  {1000, 500, false},
                 {1920, 1080, false}, {2532, 1170, false}, {3840, 2160, false}, {390, 844, true}};
    OverlayContent c;
    c.info = true;
    c.help = true;
    c.time = 286.98f;
    c.window = kTimelineWindows - 1;
    c.fps = 60.0f;
    c.paused = true;
    for (const Case& k : cases) {
        const OverlayPicture p = DrawOverlay(c, k.w, k.h);
        ASSERT_GT(p.width, 0);
        // Rows with white text pixels, in runs: one run a line.
        const auto white = [&](int32_t x, int32_t y) {
            const uint8_t* q = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            return q[0] == 255 && q[1] == 255 && q[2] == 255 && q[3] == 255;
        };
        std::vector<int32_t> heights;
        int32_t run = 0, right = 0;
        for (int32_t y = 0; y <= p.height; ++y) {
            bool any = false;
            for (int32_t x = 0; y < p.height && x < p.width; ++x) {
                if (!white(x, y)) continue;
                any = true;
                right = std::max(right, x);
            }
            if (any) {
                ++run;
            } else if (run > 0) {
                heights.push_back(run);
                run = 0;
            }
        }
        const std::string at = std::to_string(k.w) + "x" + std::to_string(k.h);
        ASSERT_EQ(heights.size(), KeyBindings().size() + 1)
            << at << ": the help's lines and the info";
        const int32_t least = k.portrait ? 7 : (k.h + 59) / 60;
        for (int32_t h : heights) {
            EXPECT_EQ(h, heights[0]) << at;
            EXPECT_GE(h, least) << at;
            EXPECT_LE(h, 2 * std::max(least, (k.h + 59) / 60)) << at;
        }
        EXPECT_LT(right, p.width - 2) << at << ": the widest line is not cut off";
    }
}

// On the machine's counter with sound: after each seek and a pause, the
// music is where the demo clock is, within one frame.
TEST(Player, MusicFollowsSeeksAndPauses) {
    PlayerRun run;
    run.limit = 400;
    run.readFrames = false;
    std::vector<size_t> after;  // presents once each key was taken
    const std::vector<SDL_Keycode> keys = {SDLK_RIGHT, SDLK_PAGEDOWN, SDLK_LEFT, SDLK_SPACE,
                                           SDLK_SPACE};
    std::vector<float> pushedAt;  // the demo time shown when each key was pressed
    // A key every eighth present, the show playing in between.
    run.act = OneAtATime(
        keys.size(),
        [&](size_t k) {
            pushedAt.push_back(DemoTime());
            PushKey(keys[k]);
        },
        &after, 8);
    RunPlayer(&run, PlayerSettings{false, 96.0f, false, false}, true);
    ASSERT_EQ(after.size(), keys.size());
    const float frame = kFrame;
    for (size_t k = 0; k < after.size(); ++k) {
        for (size_t i = after[k]; i < after[k] + 3 && i < run.seen.size(); ++i) {
            const Seen& s = run.seen[i];
            EXPECT_NEAR(s.music, s.paused ? s.time : s.clockNow, frame)
                << "key " << k << ", present " << i << ", demo time " << s.time;
        }
    }
    // From 96 s: 5 s on (into the fusion window), the next window (the
    // tunnel, 139 s), 5 s back.
    EXPECT_TRUE(FirstFrameReaching(run.seen[after[0]].time, pushedAt[0] + 5.0f));
    EXPECT_TRUE(FirstFrameReaching(run.seen[after[1]].time, 139.0f));
    EXPECT_TRUE(FirstFrameReaching(run.seen[after[2]].time, pushedAt[2] - 5.0f));
}

// --scale 2 and 3 give the capture's frames at the same scales.
TEST(Player, ScaledFramesAreTheCapturesAtThatScale) {
    for (uint32_t scale : {2u, 3u}) {
        PlayerRun run;
        run.limit = 3;
        RunPlayer(&run, PlayerSettings{false, 97.0f, true, false}, false, scale);
        ASSERT_GE(run.seen.size(), 1u);
        const auto captured = CaptureFrames({97.0f}, scale);
        ASSERT_EQ(run.seen[0].frame.size(), 640u * scale * 480u * scale * 3u);
        EXPECT_TRUE(captured[0] == run.seen[0].frame) << "scale " << scale;
    }
}

// The render scale --scale auto takes for a drawable.
TEST(Player, AutoScaleRule) {
    struct Case {
        int32_t w, h;
        bool software;
        uint32_t max, scale;
    } cases[] = {
        {640, 480, false, 8, 1},   {1279, 960, false, 8, 1},  {1280, 960, false, 8, 2},
        {1920, 1080, false, 8, 2}, {1920, 1440, false, 8, 3}, {3840, 2160, false, 8, 4},
        {3840, 2160, false, 2, 2}, {3840, 2160, true, 8, 1},  {320, 200, false, 8, 1},
        {0, 0, false, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoRenderScale(c.w, c.h, c.software, c.max), c.scale)
            << c.w << "x" << c.h << (c.software ? " software" : "");
    EXPECT_TRUE(IsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(IsSoftwareRenderer("softpipe"));
    EXPECT_TRUE(IsSoftwareRenderer("Google SwiftShader"));
    EXPECT_TRUE(IsSoftwareRenderer("ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)))"));
    EXPECT_FALSE(IsSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
    EXPECT_FALSE(IsSoftwareRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
}

// A picture drawn texel for texel at scale 1 stays so at every scale: each
// pixel of the scale-1 frame becomes a square of identical pixels (the logo
// intro's pictures, the first still picture and the bars around them).
TEST(Player, TexelExactPicturesStayExactAtEveryScale) {
    const std::vector<float> times = {3.0f, 97.0f};
    const auto base = CaptureFrames(times, 1);
    for (uint32_t k : {2u, 3u}) {
        const auto scaled = CaptureFrames(times, k);
        for (size_t i = 0; i < times.size(); ++i) {
            ASSERT_EQ(scaled[i].size(), base[i].size() * k * k);
            size_t differing = 0;
            const size_t wide = 640 * k;
            for (size_t y = 0; y < 480 * k; ++y)
                for (size_t x = 0; x < wide; ++x)
                    for (size_t c = 0; c < 3; ++c)
                        differing += scaled[i][(y * wide + x) * 3 + c] !=
                                     base[i][((y / k) * 640 + x / k) * 3 + c];
            EXPECT_EQ(differing, 0u) << "scale " << k << " at " << times[i] << " s";
        }
    }
}
