// Velloran: the demo. With no arguments it plays full screen with sound and
// reads its data from the pr0n folder of the working directory (or, when
// there is none, from the data pack beside the program or installed with
// it). See --help for the options.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "app/check_data.h"
#include "app/environment.h"
#include "app/options.h"
#include "app/play_loop.h"
#include "app/show.h"
#include "platform/interrupt.h"
#include "platform/platform.h"

namespace {

int Refuse(const std::string& text) {
    std::fprintf(stderr, "velloran: %s\n", text.c_str());
    return 2;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
    // Output into a closed pipe (velloran --end-at 2 | head -c1) is dropped;
    // the exit code stays the demo's own.
    IgnoreBrokenPipes();
    const DemoOptions o = ParseDemoOptions(argc, argv);
    switch (o.action) {
    case DemoOptions::Action::Help: std::fputs(DemoUsage().c_str(), stdout); return 0;
    case DemoOptions::Action::Version: std::printf("%s\n", DemoVersionLine().c_str()); return 0;
    case DemoOptions::Action::Error: return Refuse(o.error);
    case DemoOptions::Action::Play: break;
    }

    // Everything the options name is checked before a window opens.
    DemoEnvironment environment;
    if (!o.dataDir.empty()) {
        if (!IsFolder(o.dataDir))
            return Refuse(std::string(o.checkData ? "--check-data" : "--data") + ": \"" +
                          o.dataDir + "\" is not a folder");
        environment.dataRoot = o.dataDir;
    } else {
        std::string tried;
        if (!FindDataRoot(ExecutablePath(), &environment.dataRoot, &tried)) {
            const std::string text = "no data pack: none of these folders holds pr0n: " + tried +
                                     "; name the folder that holds it with --data DIR";
            if (o.checkData) {
                std::printf("%s\n", text.c_str());
                return kExitFailure;
            }
            ShowFatalMessage(text.c_str());
            return kExitFailure;
        }
    }
    if (o.checkData) return CheckDataFolder(environment.dataRoot, stdout);
    if (o.windowed) environment.window = WindowMode{false, o.windowWidth, o.windowHeight};
    // Muted: no audio device is opened and the calls keep their answers, so
    // the demo runs with the same timing in silence.
    environment.audio.enabled = !o.mute;
    environment.display.options.scale = o.scale == 0 ? 1 : o.scale;
    PlaySettings settings;
    settings.player = PlayerSettings{true, o.start, o.paused, o.scale == 0};
    settings.endAt = o.endAt;

    // Ctrl-C and SIGTERM end the show through its shutdown (the display
    // mode restored), with exit code 130 or 143, also during loading
    // (between pictures and inside long decodes); a second one ends the
    // program at once.
    CatchInterrupts("velloran", false);
    ExitProcess(RunDemo(environment, settings));
}
