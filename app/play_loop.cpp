#include "app/play_loop.h"

#include <cstdio>

#include "app/demo_state.h"
#include "app/keys.h"
#include "app/messages.h"
#include "app/show.h"
#include "app/timeline.h"

namespace {

struct PlayLoopControl {
    float endAt = -1.0f;
    bool earlyEndPosted = false;
    bool operator==(const PlayLoopControl&) const = default;
};

PlayLoopControl gPlayLoop;

// After each frame of the loop: the early end, once its time is reached.
void CheckEarlyEnd() {
    const float endAt = gPlayLoop.endAt;
    if (gPlayLoop.earlyEndPosted || endAt < 0.0f || DemoTime() < endAt) return;
    gPlayLoop.earlyEndPosted = true;
    // A frame past the last window (the show's end) draws none: the time
    // reached is then in the last one.
    const int window = TimelineLastWindow() >= 0 ? TimelineLastWindow() : kTimelineWindows - 1;
    std::printf("velloran: ended early at demo time %.3f s, scene window %d of %d\n",
                static_cast<double>(DemoTime()), window + 1, kTimelineWindows);
    std::fflush(stdout);
    PostQuitMessage();
}

// One message, as the window procedure handles it; with the player's
// controls on, the other keys, clicks, size changes and a windowed
// deactivation go to them.
void Dispatch(const Message& msg) {
    switch (msg.kind) {
    case MessageKind::Activate:
        // Only a plain deactivation ends the demo; one that carries the
        // minimised flag in its high half does not. The player in a window
        // pauses instead: a window loses nothing when it loses focus.
        if (msg.param == 0 && !PlayerFocusLost()) {
            std::fprintf(stderr,
                         "velloran: the show ended: switching away from it in full screen ends "
                         "it (in a window, --window, it pauses instead)\n");
            PostQuitMessage();
        }
        break;
    case MessageKind::KeyDown: {
        const KeyBinding* binding = FindKeyBinding(msg.param, nullptr);
        if (binding && binding->action == KeyAction::Quit) {
            // The page's rule: Escape closes the help or the overlay first.
            if (!PlayerEscape()) PostQuitMessage();
        } else {
            PlayerKey(msg.param);
        }
        break;
    }
    case MessageKind::MouseDown:
        PlayerPointerMoved();
        PlayerClick(static_cast<int32_t>(msg.param & 0xFFFFu),
                    static_cast<int32_t>(msg.param >> 16));
        break;
    case MessageKind::MouseMove: PlayerPointerMoved(); break;
    case MessageKind::Resize: PlayerResized(); break;
    case MessageKind::Close: PostQuitMessage(); break;
    default: break;
    }
}

}  // namespace

const StateRecord kPlayLoopRecord = DescribeRecord<&gPlayLoop>("gPlayLoop", RecordKind::Control);

void PlayBegin(const PlaySettings& settings, GlDeviceControl* control) {
    gPlayLoop = PlayLoopControl{};
    gPlayLoop.endAt = settings.endAt;
    PlayerBegin(settings.player, control);
}

LoopPass RunLoopPass(bool (*pollEvent)(PlatformEvent* event)) {
    Message msg{MessageKind::None, 0};
    if (PeekMessage(&msg, pollEvent)) {
        if (msg.kind == MessageKind::Quit) return LoopPass::Quit;
        const uint64_t shown = ShowPresentCount();
        Dispatch(msg);
        return ShowPresentCount() != shown ? LoopPass::Shown : LoopPass::Message;
    }
    if (ShowPaused()) {
        // The held picture is shown again (and the overlay over it).
        PlayerHoldPass();
        ShowPresent();
        return LoopPass::Shown;
    }
    // The end of the show is taken once no window event waits before it.
    if (!ShowFrame(kSceneDrawn)) PostQuitMessage();
    PlayerFrameShown();
    ShowPresent();
    CheckEarlyEnd();
    return LoopPass::Shown;
}

void PlayEnd() {
    PlayerEnd();
    kPlayLoopRecord.reset();
    kMessagesRecord.reset();
}

int RunDemo(const DemoEnvironment& environment, const PlaySettings& settings) {
    // Window events wait in their queue during loading and are taken by the
    // first pass of the frame loop.
    kMessagesRecord.reset();
    GlDeviceControl* control = ShowOpen(environment);
    for (;;) {
        const LoadingStep step = ShowLoadingStep(kSceneDrawn);
        if (step == LoadingStep::Done) break;
        if (step == LoadingStep::Interrupted) return ShowClose();
    }
    ShowStart();
    PlayBegin(settings, control);
    while (RunLoopPass(environment.pollEvent) != LoopPass::Quit) {
    }
    PlayEnd();
    return ShowClose();
}
