#include "tools/capture/capture_session.h"

#include "app/demo_state.h"
#include "app/seek.h"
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
bool gDropping = false;               // the frame being made draws nothing
GlDeviceControl* gControl = nullptr;  // the OpenGL device's, while it exists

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
    return !s.drawFrame(NextFrameDemoTime());
}

void SetDropping(bool dropping) {
    gDropping = dropping;
    if (gDevice) gDevice->SetDrawsDropped(dropping);
}

// The show starts: the frames before the first one asked for are run for
// their state alone, through the seek engine.
void OnShowStart() {
    SeekBegin();
    if (gSettings->startAt > 0.0f) SeekTo(gSettings->startAt);
    SetDropping(gStopRequested || NextFrameDropped());
}

// Called by the device at every Present, before the picture is shown.
void OnPresent() {
    if (!gSink || gStopRequested) return;
    PresentedFrame frame{
        gPresented++,
        LoadingInProgress(),
        DemoTime(),
        gControl ? gControl->Width() : 0,
        gControl ? gControl->Height() : 0,
        !gDropping,
        gControl ? gControl->LastFrameFragments() : 0,
        [](std::vector<uint8_t>* rgb) { return gControl && gControl->ReadBack(rgb); }};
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
    DemoEnvironment environment = VirtualClockEnvironment(settings.fps);
    gPresented = 0;
    gStopRequested = false;
    gMessage.clear();
    gSink = &sink;
    gSettings = &settings;
    // The first frame is a loading frame; the device starts dropping its
    // draws or not.
    gDropping =
        settings.drawFrame && !settings.drawLoading &&
        !settings.drawFrame(FrameClockStep(kVirtualCountsPerRead, VirtualClockFrequency()).seconds);

    environment.showMessage = KeepMessage;
    environment.exitProcess = EndCapture;
    environment.audio.noMusic = settings.noMusic;
    environment.display.options = settings.device;
    environment.display.options.pacing = false;
    environment.display.options.onPresent = OnPresent;
    environment.display.options.dropDraws = gDropping;
    environment.display.control = &gControl;
    environment.onShowStart = OnShowStart;
    environment.dataRoot = settings.dataRoot;

    try {
        RunDemo(environment);
    } catch (const CaptureEnded&) {
    }

    gDropping = false;
    gControl = nullptr;
    gSink = nullptr;
    gSettings = nullptr;
    if (message) *message = gMessage;
    return gMessage.empty() ? 0 : 1;
}
