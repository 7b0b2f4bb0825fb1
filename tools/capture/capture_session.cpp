#include "tools/capture/capture_session.h"

#include <cstdio>
#include <cstdlib>

#include "app/demo_state.h"
#include "app/seek.h"
#include "app/show.h"
#include "app/virtual_clock.h"
#include "device/gl_device.h"

namespace {

void PrintMessage(const char* text) { std::fprintf(stderr, "velloran-capture: %s\n", text); }
[[noreturn]] void ExitWithFailure(int) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(2);
}

// The frame just made, as the sink sees it.
PresentedFrame Made(uint64_t index, bool loading, bool drawn, GlDeviceControl* control) {
    return PresentedFrame{
        index,
        loading,
        DemoTime(),
        control ? control->Width() : 0,
        control ? control->Height() : 0,
        drawn,
        control ? control->LastFrameFragments() : 0,
        [control](std::vector<uint8_t>* rgb) { return control && control->ReadBack(rgb); }};
}

}  // namespace

uint64_t CaptureCounterFrequency(uint32_t fps) { return VirtualClockFrequencyAt(fps); }

void RunCapture(const CaptureSettings& settings,
                const std::function<SinkAnswer(const PresentedFrame&)>& sink) {
    DemoEnvironment environment = VirtualClockEnvironment(settings.fps);
    environment.showMessage = settings.showMessage ? settings.showMessage : PrintMessage;
    environment.exitProcess = settings.exitProcess ? settings.exitProcess : ExitWithFailure;
    environment.audio.noMusic = settings.noMusic;
    environment.display.options = settings.device;
    environment.display.options.pacing = false;
    environment.dataRoot = settings.dataRoot;
    environment.window = settings.window;

    GlDeviceControl* control = ShowOpen(environment);
    uint64_t index = 0;
    // Hands the frame just made to the sink: false once it says Stop.
    auto hand = [&](bool loading, bool drawn) {
        if (drawn) ShowPresent();
        return sink(Made(index++, loading, drawn, control)) == SinkAnswer::Continue;
    };

    const SceneDraws loadingDraws = settings.drawLoading ? kSceneDrawn : kSceneStateOnly;
    for (;;) {
        const LoadingStep step = ShowLoadingStep(loadingDraws);
        if (step == LoadingStep::Done) break;
        if (step == LoadingStep::Interrupted ||
            (step == LoadingStep::Frame && !hand(true, settings.drawLoading))) {
            ShowClose();
            return;
        }
    }

    ShowStart();
    // The frames before the first one that reaches the start are run for
    // their state alone, through the seek engine.
    if (settings.startAt > 0.0f) ShowSeek(settings.startAt);
    for (;;) {
        // Demo time advances by exactly what the frame clock's next tick
        // will measure: the virtual counter moves one read a frame.
        const bool drawn = !settings.drawFrame || settings.drawFrame(NextFrameDemoTime());
        // The frame that reaches the end is handed over too: the bars alone.
        const bool goesOn = ShowFrame(drawn ? kSceneDrawn : kSceneStateOnly);
        if (!hand(false, drawn) || !goesOn) break;
    }
    ShowClose();
}
