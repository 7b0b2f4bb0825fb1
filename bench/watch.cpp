// bench_watch: how soon a saved data file shows in a paused player with
// --watch: from the save (a file written under another name and renamed
// into place, as editors save) to the present of the first picture that
// differs, in the desktop program's loop (a window of the offscreen
// driver, Mesa's software rasterizer). Each case saves its file N times,
// two versions in turn, paused at a demo time where the file shows; a copy
// of DIR's pack is changed, never DIR itself.
//
//   bench_watch --data DIR [--saves N]
//
// The cases: a picture of the same size (uploaded again), one of another
// size, a mesh and a keyframe track (the scenes built again), and a
// picture of another size late in the show, where going back to the frame
// replays the most.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/play_loop.h"
#include "app/player.h"
#include "app/show.h"
#include "app/virtual_clock.h"
#include "device/gl_device.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SaveRenamed(const fs::path& path, const std::vector<uint8_t>& bytes) {
    const fs::path scratch = path.parent_path() / ("." + path.filename().string() + ".swp");
    std::ofstream(scratch, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    fs::rename(scratch, path);
}

struct Case {
    const char* what;
    const char* file;   // in pr0n/
    const char* other;  // the pack's file whose bytes alternate with its own
    float t;
};

// Milliseconds from each save to the picture that shows it.
std::vector<double> Measure(const fs::path& root, const Case& c, int saves) {
    const fs::path file = root / "pr0n" / c.file;
    const std::vector<uint8_t> versions[2] = {Read(file), Read(root / "pr0n" / c.other)};
    DemoEnvironment environment;
    VirtualClockStart(kShowFrameRate);
    environment.counter = VirtualClock();
    environment.window = WindowMode{false, 640, 480};
    environment.display.options.pacing = false;
    environment.dataRoot = root.string();
    environment.audio.enabled = false;
    GlDeviceControl* control = ShowOpen(environment);
    while (ShowLoadingStep(kSceneDrawn) != LoadingStep::Done) {
    }
    ShowStart();
    PlaySettings settings;
    settings.player = PlayerSettings{true, c.t, true, false};
    settings.watch = true;
    PlayBegin(settings, control);
    std::vector<double> millis;
    std::vector<uint8_t> shown, frame;
    Clock::time_point saved{};
    int done = 0;
    const auto limit = Clock::now() + std::chrono::seconds(60 + 2 * saves);
    for (LoopPass pass; (pass = RunLoopPass(environment.pollEvent)) != LoopPass::Quit;) {
        if (pass != LoopPass::Shown) continue;
        control->ReadBack(&frame);
        if (Clock::now() > limit) break;
        if (shown.empty()) {
            shown = frame;
        } else if (frame == shown) {
            continue;
        } else {
            millis.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - saved).count());
            shown = frame;
        }
        if (done == saves) break;
        saved = Clock::now();
        SaveRenamed(file, versions[++done % 2]);
    }
    PlayEnd();
    ShowClose();
    SaveRenamed(file, versions[0]);
    return millis;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data;
    int saves = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--data") data = argv[i + 1];
        if (a == "--saves") saves = std::max(1, std::atoi(argv[i + 1]));
    }
    if (data.empty()) {
        std::fprintf(stderr, "usage: bench_watch --data DIR [--saves N]\n");
        return 2;
    }
    // A copy of the pack (real files: a save must not go into DIR's).
    std::string templ = (fs::temp_directory_path() / "velloran-bench-watch-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return 1;
    const fs::path root = templ;
    fs::create_directories(root / "pr0n");
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(data) / "pr0n"))
        fs::copy_file(e.path(), root / "pr0n" / e.path().filename());

    const Case cases[] = {
        {"picture, same size", "smoke_green.jpg", "tx_03.jpg", 20.0f},
        {"picture, another size", "quillon-1.jpg", "panorama1.jpg", 96.0f},
        {"mesh", "star0.q3d", "torus0.q3d", 72.0f},
        {"keyframe track", "camera1.q3k", "camera2.q3k", 105.0f},
        {"picture late in the show", "quillon-2.jpg", "quillon-3.jpg", 280.0f},
    };
    std::vector<double> all;
    for (const Case& c : cases) {
        std::vector<double> ms = Measure(root, c, saves);
        all.insert(all.end(), ms.begin(), ms.end());
        std::sort(ms.begin(), ms.end());
        if (ms.empty()) {
            std::printf("%-26s no save showed\n", c.what);
            continue;
        }
        std::printf(
            "%-26s at %5.1f s: %2zu of %d saves shown, save to frame median %6.1f ms, "
            "worst %6.1f ms\n",
            c.what, static_cast<double>(c.t), ms.size(), saves, ms[ms.size() / 2], ms.back());
    }
    std::sort(all.begin(), all.end());
    if (!all.empty())
        std::printf("all cases: %zu saves, median %.1f ms, worst %.1f ms (goal: 500 ms)\n",
                    all.size(), all[all.size() / 2], all.back());
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
