#include "tools/capture/capture_session.h"

#include "app/demo_state.h"
#include "app/environment.h"
#include "app/frame_clock.h"
#include "app/lifecycle.h"
#include "app/loading.h"
#include "app/messages.h"
#include "app/virtual_clock.h"
#include "device/gl_device.h"

namespace {

struct CaptureEnded {};  // thrown by the exit of the environment to return to RunCapture

uint64_t gPresented = 0;
bool gStopRequested = false;
std::string gMessage;
const std::function<SinkAnswer(const PresentedFrame&)>* gSink = nullptr;
const CaptureSettings* gSettings = nullptr;
bool gDropping = false;  // the frame being made draws nothing

bool NoWindowEvents(PlatformEvent*) { return false; }
void KeepMessage(const char* text) { gMessage = text; }
void EndCapture(int) { throw CaptureEnded{}; }

// Whether the frame after the one being presented is left undrawn. Demo
// time advances by exactly what the frame clock's next tick will measure:
// the virtual counter moves one read a frame. While loading, the next frame
// is another loading frame or the first demo frame.
bool NextFrameDropped() {
    const CaptureSettings& s = *gSettings;
    if (!s.drawFrame) return false;
    if (LoadingInProgress()) {
        const float first = FrameClockStep(kVirtualCountsPerRead, VirtualClockFrequency()).seconds;
        return !s.drawLoading && !s.drawFrame(first);
    }
    const float next =
        gDemoTime + FrameClockPending(VirtualClockCount() + kVirtualCountsPerRead).seconds;
    return !s.drawFrame(next);
}

void SetDropping(bool dropping) {
    gDropping = dropping;
    SetDrawsDropped(dropping);
}

// Called by the device at every Present, before the picture is shown.
void OnPresent() {
    if (!gSink || gStopRequested) return;
    PresentedFrame frame{gPresented++,
                         LoadingInProgress(),
                         gDemoTime,
                         FrameWidth(),
                         FrameHeight(),
                         !gDropping,
                         [](std::vector<uint8_t>* rgb) { return ReadBackFrame(rgb); }};
    if ((*gSink)(frame) == SinkAnswer::Stop) {
        gStopRequested = true;
        // Loading cannot be cut short; the quit is taken at the first pass
        // of the frame loop.
        PostQuitMessage();
    }
    SetDropping(gStopRequested || NextFrameDropped());
}

}  // namespace

uint64_t CaptureCounterFrequency(uint32_t fps) { return VirtualClockFrequencyAt(fps); }

int RunCapture(const CaptureSettings& settings,
               const std::function<SinkAnswer(const PresentedFrame&)>& sink, std::string* message) {
    VirtualClockStart(settings.fps);
    gPresented = 0;
    gStopRequested = false;
    gMessage.clear();
    gSink = &sink;
    gSettings = &settings;
    // The first frame is a loading frame.
    SetDropping(settings.drawFrame && !settings.drawLoading &&
                !settings.drawFrame(
                    FrameClockStep(kVirtualCountsPerRead, VirtualClockFrequency()).seconds));

    DemoEnvironment environment;
    environment.counter = VirtualClock();
    environment.pollEvent = NoWindowEvents;
    environment.showMessage = KeepMessage;
    environment.exitProcess = EndCapture;
    environment.audio.enabled = false;
    environment.audio.noMusic = settings.noMusic;
    environment.display.scale = settings.scale;
    environment.display.pacing = false;
    environment.display.showInWindow = settings.showInWindow;
    environment.display.onPresent = OnPresent;
    environment.dataRoot = settings.dataRoot;

    try {
        RunDemo(environment);
    } catch (const CaptureEnded&) {
    }

    SetDropping(false);
    gSink = nullptr;
    gSettings = nullptr;
    if (message) *message = gMessage;
    return gMessage.empty() ? 0 : 1;
}
