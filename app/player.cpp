#include "app/player.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "app/demo_state.h"
#include "app/keys.h"
#include "app/overlay.h"
#include "app/seek.h"
#include "app/show.h"
#include "app/timeline.h"
#include "app/virtual_clock.h"
#include "device/device.h"
#include "device/gl_device.h"
#include "platform/gl_context.h"
#include "platform/platform.h"

namespace {

struct PlayerHeld {
    PlayerSettings settings;
    GlDeviceControl* control = nullptr;  // the OpenGL device's; null for another
    OverlayContent overlay;              // what the overlay shows now (info, help: asked for)
    bool overlayShown = false;           // the device has an overlay picture
    DrawableRect bar{0, 0, 0, 0};
    int32_t overlayDrawableWidth = 0, overlayDrawableHeight = 0;
    int32_t coveredRows = 0, overlayCoveredRows = 0;
    // Frames a second: frames counted since `fpsSince` on the machine's counter.
    uint64_t fpsSince = 0;
    uint32_t fpsFrames = 0;
    float fps = 0.0f;
    // The time the last seek or step asked for, while its frame is the one
    // shown (`positionHeld`): the seek keys go on from it.
    float position = 0.0f;
    bool positionHeld = false;
    // The pointer: shown over the window, and when it last moved (on the
    // machine's counter; `pointerMoved`: it has moved in this run).
    bool pointerShown = false;
    bool pointerMoved = false;
    uint64_t pointerMovedAt = 0;
    bool operator==(const PlayerHeld&) const = default;
};

PlayerHeld gPlayer;

// One frame of the path: 1/kShowFrameRate of a second.
constexpr float kFrameStep = 1.0f / static_cast<float>(kShowFrameRate);

bool On() { return gPlayer.settings.controls; }

// The frame rate is measured on the machine's counter, whatever the show
// runs on.
void RestartFrameRate() {
    gPlayer.fpsFrames = 0;
    gPlayer.fpsSince = CounterNow();
}

// The overlay as it should be now, handed to the device when it changed.
void RefreshOverlay(bool force) {
    GlDeviceControl* control = gPlayer.control;
    if (!control) return;
    // Off and already taken away: nothing to do, frame after frame.
    const bool visible =
        gPlayer.overlay.info || gPlayer.overlay.help || !gPlayer.overlay.notice.empty();
    if (!visible && !gPlayer.overlayShown && !force) return;
    gPlayer.overlayShown = visible;
    OverlayContent c = gPlayer.overlay;
    c.time = PlayerPosition();
    c.window = std::max(0, TimelineLastWindow());
    c.fps = ShowPaused() ? 0.0f : gPlayer.fps;
    c.scale = control->Scale();
    c.paused = ShowPaused();
    int dw = 0, dh = 0;
    GlContextDrawableSize(&dw, &dh);
    c.picture = control->PictureRect(dw, dh);
    if (!force && c == gPlayer.overlay && dw == gPlayer.overlayDrawableWidth &&
        dh == gPlayer.overlayDrawableHeight && gPlayer.coveredRows == gPlayer.overlayCoveredRows)
        return;
    gPlayer.overlay = c;
    gPlayer.overlayDrawableWidth = dw;
    gPlayer.overlayDrawableHeight = dh;
    gPlayer.overlayCoveredRows = gPlayer.coveredRows;
    const OverlayPicture picture = DrawOverlay(c, dw, dh, gPlayer.coveredRows);
    gPlayer.bar = picture.bar;
    control->SetOverlay(picture.rgba.empty() ? nullptr : picture.rgba.data(), picture.width,
                        picture.height, picture.x, picture.y);
}

// Puts the run before the frame a capture at kShowFrameRate shows for demo
// time t, and makes t the position. A seek never reaches the end of the
// show, which would end it.
void Ask(float t) {
    t = std::clamp(t, 0.0f, kDemoEnd - kFrameStep);
    ShowSeek(t);
    gPlayer.position = t;
    gPlayer.positionHeld = true;
}

// Draws and shows the frame the run was put before.
void ShowAsked() {
    ShowFrame(kSceneDrawn);
    RestartFrameRate();
    RefreshOverlay(false);
    ShowPresent();
}

// Shows the frame for demo time t, and makes t the position.
void SeekAndShow(float t) {
    Ask(t);
    ShowAsked();
}

// While paused: the next or the previous frame of the path, and the
// position one frame on or back. The frames lie 1/kShowFrameRate s apart
// only to within the frame clock's steps, so a position one frame on may
// ask for a frame other than the next one: the step then goes to the
// frame next to the one shown (half a frame past it, or one and a half
// before it) and takes that frame's own time.
void StepFrame(bool forward) {
    const float shown = DemoTime();
    const float from = PlayerPosition();
    Ask(from + (forward ? kFrameStep : -kFrameStep));
    const float gap = NextFrameDemoTime() - shown;
    const bool next =
        forward ? gap > 0.0f && gap < 1.5f * kFrameStep : gap < 0.0f && gap > -1.5f * kFrameStep;
    if (!next) {
        Ask(forward ? shown + 0.5f * kFrameStep : shown - 1.5f * kFrameStep);
        // At the first or the last frame there is none to go to.
        gPlayer.position = NextFrameDemoTime() == shown ? from : NextFrameDemoTime();
    }
    ShowAsked();
}

// The pointer shows while the overlay or the help is up and for
// kPointerIdleSeconds after it last moved.
void UpdatePointer() {
    if (!On()) return;
    const uint64_t frequency = CounterFrequency();
    const bool recent =
        gPlayer.pointerMoved &&
        static_cast<double>(CounterNow() - gPlayer.pointerMovedAt) <
            static_cast<double>(kPointerIdleSeconds) * static_cast<double>(frequency);
    const bool wanted = gPlayer.overlay.info || gPlayer.overlay.help || recent;
    if (wanted == gPlayer.pointerShown) return;
    gPlayer.pointerShown = wanted;
    PlatformShowCursor(wanted);
}

void Pause() {
    if (ShowPaused()) return;
    // The music stops with the picture, before the seek to the frame shown.
    ShowSetPaused(true);
    // The frame shown becomes the path's frame for its time: less than a
    // frame later, and from then on every step and redraw is exact.
    SeekAndShow(PlayerPosition());
}

void Resume() {
    if (!ShowPaused()) return;
    ShowSetPaused(false);
    RestartFrameRate();
    RefreshOverlay(false);
}

// The render scale for the drawable as it is now, when it follows it.
void ChooseScale() {
    GlDeviceControl* control = gPlayer.control;
    if (!control || !gPlayer.settings.autoScale) return;
    int dw = 0, dh = 0;
    GlContextDrawableSize(&dw, &dh);
    const uint32_t scale =
        AutoRenderScale(dw, dh, IsSoftwareRenderer(control->Renderer()), control->MaxScale());
    if (scale == control->Scale()) return;
    control->SetScale(scale);
    // The new target is black: a held picture is drawn again.
    if (ShowPaused()) SeekAndShow(PlayerPosition());
}

}  // namespace

const StateRecord kPlayerRecord = DescribeRecord<&gPlayer>("gPlayer", RecordKind::Control);

uint32_t AutoRenderScale(int32_t dw, int32_t dh, bool software, uint32_t maxScale) {
    if (software || dw <= 0 || dh <= 0) return 1;
    const auto fit = std::min(static_cast<uint32_t>(dw) / kFramePixelsWide,
                              static_cast<uint32_t>(dh) / kFramePixelsHigh);
    return std::clamp(fit, 1u, std::max(1u, maxScale));
}

bool IsSoftwareRenderer(const char* renderer) {
    if (!renderer) return false;
    std::string name(renderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    for (const char* cpu : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer"})
        if (name.find(cpu) != std::string::npos) return true;
    return false;
}

float WindowJumpTarget(float from, int window, bool forward) {
    window = std::clamp(window, 0, kTimelineWindows - 1);
    if (forward) return window + 1 < kTimelineWindows ? TimelineWindowStart(window + 1) : from;
    // Back: to the start of this window, or, within its first second, of
    // the one before (as a player's previous-chapter key does).
    const float start = TimelineWindowStart(window);
    if (from - start > 1.0f || window == 0) return start;
    return TimelineWindowStart(window - 1);
}

void PlayerBegin(const PlayerSettings& settings, GlDeviceControl* control) {
    gPlayer = PlayerHeld{};
    gPlayer.settings = settings;
    gPlayer.control = control;
    if (!On()) return;
    RestartFrameRate();
    ChooseScale();
    if (settings.start > 0.0f || settings.paused) {
        ShowSetPaused(settings.paused);
        SeekAndShow(settings.start);
    }
}

void PlayerEnd() { gPlayer = PlayerHeld{}; }

void PlayerKey(uint32_t key) {
    if (!On()) return;
    int which = 0;
    const KeyBinding* binding = FindKeyBinding(key, &which);
    if (!binding) return;
    const bool shift = (key & kKeyShift) != 0;
    const bool forward = which == 1;
    const float from = PlayerPosition();
    switch (binding->action) {
    case KeyAction::PlayPause:
        if (ShowPaused()) {
            Resume();
        } else {
            Pause();
        }
        break;
    case KeyAction::Seek: {
        const float step = shift ? kSeekFineStep : kSeekStep;
        SeekAndShow(forward ? from + step : from - step);
        break;
    }
    case KeyAction::WindowJump:
        SeekAndShow(WindowJumpTarget(from, TimelineLastWindow(), forward));
        break;
    case KeyAction::Start: SeekAndShow(0.0f); break;
    case KeyAction::Step:
        if (ShowPaused()) StepFrame(forward);
        break;
    case KeyAction::Overlay:
        gPlayer.overlay.info = !gPlayer.overlay.info;
        RefreshOverlay(true);
        break;
    case KeyAction::Help:
        gPlayer.overlay.help = !gPlayer.overlay.help;
        RefreshOverlay(true);
        break;
    case KeyAction::FullScreen:
    case KeyAction::Quit: break;  // the window's and the loop's
    }
    if (ShowPaused()) RefreshOverlay(false);
    UpdatePointer();
}

float PlayerPosition() { return On() && gPlayer.positionHeld ? gPlayer.position : DemoTime(); }

void PlayerPointerMoved() {
    if (!On()) return;
    gPlayer.pointerMoved = true;
    gPlayer.pointerMovedAt = CounterNow();
    UpdatePointer();
}

void PlayerSeek(float t) {
    if (On()) SeekAndShow(t);
}

void PlayerSetPaused(bool paused) {
    if (!On()) return;
    if (paused) {
        Pause();
    } else {
        Resume();
    }
}

void PlayerSeekPaused(float t) {
    if (!On()) return;
    ShowSetPaused(true);
    SeekAndShow(t);
}

void PlayerSetCoveredRows(int32_t rows) {
    if (!On()) return;
    gPlayer.coveredRows = std::max<int32_t>(0, rows);
    RefreshOverlay(false);
}

bool PlayerClick(int32_t x, int32_t y) {
    if (!On() || !gPlayer.overlay.info) return false;
    const DrawableRect& b = gPlayer.bar;
    // A little above and below the bar counts too.
    const int32_t reach = std::max<int32_t>(2, b.height / 2);
    if (b.width <= 0 || x < b.x || x >= b.x + b.width || y < b.y - reach ||
        y >= b.y + b.height + reach)
        return false;
    SeekAndShow(BarTime(b, x));
    return true;
}

bool PlayerEscape() {
    if (!On() || !gPlayer.settings.escapeClosesPanels) return false;
    if (!gPlayer.overlay.info && !gPlayer.overlay.help) return false;
    gPlayer.overlay.info = false;
    gPlayer.overlay.help = false;
    RefreshOverlay(true);
    UpdatePointer();
    return true;
}

void PlayerResized() {
    if (!On()) return;
    ChooseScale();
    RefreshOverlay(true);
}

bool PlayerFocusLost() {
    if (!On() || !PlatformWindow() || PlatformIsFullscreen()) return false;
    Pause();
    return true;
}

void PlayerFrameShown() {
    if (!On()) return;
    // The show has played on: the seek keys go on from the frame shown.
    gPlayer.positionHeld = false;
    ++gPlayer.fpsFrames;
    const uint64_t now = CounterNow();
    const uint64_t frequency = CounterFrequency();
    if (frequency > 0 && now - gPlayer.fpsSince >= frequency) {
        gPlayer.fps = static_cast<float>(static_cast<double>(gPlayer.fpsFrames) *
                                         static_cast<double>(frequency) /
                                         static_cast<double>(now - gPlayer.fpsSince));
        gPlayer.fpsFrames = 0;
        gPlayer.fpsSince = now;
    }
    RefreshOverlay(false);
    UpdatePointer();
}

void PlayerHoldPass() {
    RefreshOverlay(false);
    UpdatePointer();
}

void PlayerSetNotice(const std::vector<std::string>& lines) {
    if (!On() || lines == gPlayer.overlay.notice) return;
    gPlayer.overlay.notice = lines;
    RefreshOverlay(true);
    // Paused, the held picture is shown again with it.
    if (ShowPaused()) ShowPresent();
}
