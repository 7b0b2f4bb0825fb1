// The player with --watch, paused on a frame, while a data file of its
// folder is saved as editors save it (written under another name and
// renamed into place, or written in place): a good file gives the frame a
// fresh run of the changed folder gives at that demo time, byte for byte;
// a broken one leaves the frame as it was and names the file and the fault
// on screen until a good version comes. The player runs in the desktop
// program's loop (a window of the offscreen driver, the dummy sound
// driver); the test looks at every picture presented, waiting for a change
// with a generous limit, never a fixed sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/data_reload.h"
#include "app/demo_state.h"
#include "app/environment.h"
#include "app/overlay.h"
#include "app/play_loop.h"
#include "app/player.h"
#include "app/show.h"
#include "app/virtual_clock.h"
#include "platform/audio.h"
#include "device/gl_device.h"
#include "hostile_folder.h"
#include "process_support.h"
#include "tools/capture/capture_session.h"
#include "captured_frame.h"

namespace fs = std::filesystem;
using hostile::PackFolder;

namespace {

// A save as people make them: how, and what.
enum class Save { Renamed, InPlace };

void SaveFile(const fs::path& path, const std::vector<uint8_t>& bytes, Save how) {
    if (how == Save::InPlace) {
        // Into the file itself (a real copy, not a link into the pack).
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr) << path;
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(bytes.size())), 0);
        std::fclose(f);
        return;
    }
    const fs::path scratch = path.parent_path() / ("." + path.filename().string() + ".swp");
    hostile::WriteBytes(scratch, bytes);
    fs::rename(scratch, path);
}

// One thing done to the folder while the player is paused, and what it
// showed after it: the first picture that differs from the one before,
// or, when `settled` answers true first (or 20 s pass), the picture then.
struct Step {
    std::function<void()> save;
    std::function<bool()> settled = nullptr;
    std::vector<uint8_t> frame;
    float time = 0.0f;
    float position = 0.0f;  // the player's (PlayerPosition)
    bool changed = false;
    std::vector<DataFault> faults;
};

// The player at demo time `t` on `folder` with --watch, in the desktop
// program's loop on the virtual clock, paused or playing. -> its control.
GlDeviceControl* OpenWatched(const fs::path& folder, float t, bool paused,
                             DemoEnvironment* environment) {
    VirtualClockStart(kShowFrameRate);
    environment->counter = VirtualClock();
    environment->window = WindowMode{false, 640, 480};
    environment->display.options.pacing = false;
    environment->dataRoot = folder.string();
    environment->audio.noMusic = [](const char*, const char*) {};
    GlDeviceControl* control = ShowOpen(*environment);
    while (ShowLoadingStep(kSceneDrawn) != LoadingStep::Done) {
    }
    ShowStart();
    PlaySettings settings;
    settings.player = PlayerSettings{true, t, paused, false};
    settings.watch = true;
    PlayBegin(settings, control);
    return control;
}

// The player paused at demo time `t` on `folder` with --watch; the steps
// are taken one after the other from its first picture on. -> that first
// picture.
std::vector<uint8_t> WatchPaused(const fs::path& folder, float t, std::vector<Step>* steps,
                                 float* shownAt = nullptr) {
    DemoEnvironment environment;
    GlDeviceControl* control = OpenWatched(folder, t, true, &environment);
    std::vector<uint8_t> first, last;
    size_t next = 0;
    auto limit = std::chrono::steady_clock::now();
    for (LoopPass pass; (pass = RunLoopPass(environment.pollEvent)) != LoopPass::Quit;) {
        if (pass != LoopPass::Shown) continue;
        std::vector<uint8_t> frame;
        EXPECT_TRUE(control->ReadBack(&frame));
        if (first.empty()) {
            first = last = frame;
            if (shownAt) *shownAt = DemoTime();
        } else {
            Step& s = (*steps)[next - 1];
            const bool changed = frame != last;
            if (!changed && !(s.settled && s.settled()) && std::chrono::steady_clock::now() < limit)
                continue;
            s.changed = changed;
            s.frame = frame;
            s.time = DemoTime();
            s.position = PlayerPosition();
            s.faults = DataFaults();
            last = std::move(frame);
        }
        if (next == steps->size()) break;
        (*steps)[next++].save();
        limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    }
    PlayEnd();
    EXPECT_EQ(ShowClose(), 0);
    return first;
}

struct GoodSave {
    const char* what;
    const char* file;  // in pr0n/
    const char* from;  // the pack's file whose bytes it takes
    float t;           // a demo time whose frame shows the file, off the frames' own
    Save how;
};

class WatchGoodSave : public ::testing::TestWithParam<GoodSave> {};

void PrintTo(const GoodSave& s, std::ostream* os) { *os << s.what; }

}  // namespace

TEST_P(WatchGoodSave, GivesTheFrameOfAFreshRunOfTheChangedFolder) {
    const GoodSave& c = GetParam();
    PackFolder folder(VELLORAN_TEST_DATA_DIR);
    // Saved in place: the folder holds a file of its own there.
    folder.Write(c.file, folder.Original(c.file));
    const std::vector<uint8_t> bytes = folder.Original(c.from);
    std::vector<Step> steps(1);
    steps[0].save = [&] { SaveFile(folder.File(c.file), bytes, c.how); };
    float shown = 0.0f;
    WatchPaused(folder.Root(), c.t, &steps, &shown);
    ASSERT_TRUE(steps[0].changed) << "no new picture within 20 s of the save";
    EXPECT_EQ(steps[0].time, shown) << "the same moment";
    EXPECT_EQ(steps[0].position, c.t) << "the player where it was: at the time asked for";
    EXPECT_TRUE(steps[0].faults.empty());
    EXPECT_TRUE(steps[0].frame == CapturedFrame(folder.Root().string(), c.t))
        << "not the frame of a fresh run with the new " << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Saves, WatchGoodSave,
    ::testing::Values(
        GoodSave{"APictureRenamedIntoPlace", "smoke_green.jpg", "tx_03.jpg", 20.01f, Save::Renamed},
        GoodSave{"APictureOfAnotherSizeInPlace", "quillon-1.jpg", "panorama1.jpg", 96.01f,
                 Save::InPlace},
        GoodSave{"AMeshRenamedIntoPlace", "star0.q3d", "torus0.q3d", 72.01f, Save::Renamed},
        GoodSave{"AKeyframeTrackInPlace", "camera1.q3k", "camera2.q3k", 105.01f, Save::InPlace}),
    [](const ::testing::TestParamInfo<GoodSave>& p) { return std::string(p.param.what); });

// A broken file saved over a good one leaves the show as it was and its
// fault stands; a file saved meanwhile that needs what it breaks waits for
// it; a good save of the broken one takes both.
TEST(Watch, ABrokenSaveKeepsTheFrameAndItsFaultStandsUntilAGoodSave) {
    PackFolder folder(VELLORAN_TEST_DATA_DIR);
    const std::vector<uint8_t> objects = folder.Original("fusion.q3d");
    std::vector<uint8_t> cut = objects;
    cut.resize(cut.size() / 2);
    std::vector<Step> steps(3);
    // The fusion's objects cut short: nothing changes but the fault.
    steps[0].save = [&] { SaveFile(folder.File("fusion.q3d"), cut, Save::Renamed); };
    steps[0].settled = [] { return !DataFaults().empty(); };
    // Its first camera path changed: the scenes are built again from every
    // mesh and path, so it waits for the broken one.
    steps[1].save = [&] {
        SaveFile(folder.File("camera1.q3k"), folder.Original("camera2.q3k"), Save::Renamed);
    };
    steps[1].settled = [] { return !DataFilesWaiting().empty(); };
    // The objects put right: both are taken.
    steps[2].save = [&] { SaveFile(folder.File("fusion.q3d"), objects, Save::InPlace); };
    // In place: the folder holds a file of its own there.
    folder.Write("fusion.q3d", objects);
    const std::vector<uint8_t> before = WatchPaused(folder.Root(), 105.0f, &steps);

    EXPECT_FALSE(steps[0].changed) << "the frame as it was";
    EXPECT_TRUE(steps[0].frame == before);
    ASSERT_EQ(steps[0].faults.size(), 1u);
    EXPECT_EQ(steps[0].faults[0].name, "pr0n\\fusion.q3d");
    EXPECT_EQ(steps[0].faults[0].message.rfind("pr0n\\fusion.q3d: ", 0), 0u)
        << steps[0].faults[0].message;
    EXPECT_FALSE(steps[1].changed);
    EXPECT_TRUE(steps[1].frame == before);
    EXPECT_EQ(steps[1].faults, steps[0].faults);

    ASSERT_TRUE(steps[2].changed);
    EXPECT_TRUE(steps[2].faults.empty());
    EXPECT_TRUE(steps[2].frame == CapturedFrame(folder.Root().string(), 105.0f))
        << "not the frame of a fresh run with the new camera path";
}

// While the show plays, a picture saved: it goes on from the same demo
// time, frame after frame, with the new picture (a fresh run's frames).
TEST(Watch, APlayingShowGoesOnFromTheSameDemoTime) {
    PackFolder folder(VELLORAN_TEST_DATA_DIR);
    DemoEnvironment environment;
    GlDeviceControl* control = OpenWatched(folder.Root(), 16.0f, false, &environment);
    std::vector<float> times;
    std::vector<uint8_t> last;
    for (LoopPass pass; (pass = RunLoopPass(environment.pollEvent)) != LoopPass::Quit;) {
        if (pass != LoopPass::Shown) continue;
        times.push_back(DemoTime());
        if (times.size() == 1)
            SaveFile(folder.File("smoke_green.jpg"), folder.Original("tx_03.jpg"), Save::Renamed);
        if (times.size() == 150) {
            EXPECT_TRUE(control->ReadBack(&last));
            break;
        }
    }
    const float end = DemoTime();
    PlayEnd();
    EXPECT_EQ(ShowClose(), 0);
    ASSERT_EQ(times.size(), 150u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i], times[i - 1]) << "present " << i;
        EXPECT_LT(times[i] - times[i - 1], 1.5f / kShowFrameRate) << "present " << i;
    }
    EXPECT_TRUE(last == CapturedFrame(folder.Root().string(), end)) << "at " << end << " s";
}

// The music saved broken, then good, while paused: the fault stands, then
// goes, and the new music waits at the demo time.
TEST(Watch, TheMusicTooIsTakenAtTheDemoTime) {
    PackFolder folder(VELLORAN_TEST_DATA_DIR);
    std::vector<uint8_t> music = folder.Original("marzipo.mp3");
    std::vector<Step> steps(2);
    steps[0].save = [&] { SaveFile(folder.File("marzipo.mp3"), {}, Save::Renamed); };
    steps[0].settled = [] { return !DataFaults().empty(); };
    music.resize(music.size() * 3 / 4);  // the same music, cut short
    steps[1].save = [&] { SaveFile(folder.File("marzipo.mp3"), music, Save::Renamed); };
    float heard = -1.0f;
    uint32_t playing = 1;
    steps[1].settled = [&] {
        if (!DataFaults().empty()) return false;
        heard = AudioStreamPosition(1);  // the one stream
        playing = AudioPlayingStream();
        return true;
    };
    float shown = 0.0f;
    WatchPaused(folder.Root(), 100.0f, &steps, &shown);
    ASSERT_EQ(steps[0].faults.size(), 1u);
    EXPECT_EQ(steps[0].faults[0].message, "pr0n\\marzipo.mp3: the file is empty");
    EXPECT_FALSE(steps[0].changed);
    EXPECT_TRUE(steps[1].faults.empty());
    EXPECT_NEAR(heard, shown, 1e-3f) << "the music at the demo time";
    EXPECT_EQ(playing, 0u) << "paused";
}

// The notice lies above the help and the info band, its lines broken to
// the frame's width at spaces, the data names' backslashes drawn.
TEST(Watch, TheNoticeIsDrawnAboveTheRestOfTheOverlayWrappedToTheFrame) {
    OverlayContent c;
    c.notice = {"Not taken (the show goes on with what it had):",
                "pr0n\\star0.q3d: vertex records at offset 4 (782 x 28 bytes) run past the end "
                "of the file (2000 bytes), and so on for a while longer than one line holds"};
    // A drawable 420 rows high has the font at its own size, and 560
    // pixels hold 92 of its characters: three lines, each 11 rows, and a
    // margin of 4 above and below.
    ASSERT_EQ(OverlayTextHeight(560, 420), 7);
    const OverlayPicture alone = DrawOverlay(c, 560, 420);
    ASSERT_EQ(alone.width, 560);
    EXPECT_EQ(alone.height, 3 * 11 + 8);
    EXPECT_EQ(alone.y, 420 - alone.height) << "at the bottom of the frame";
    const auto pixel = [](const OverlayPicture& p, int x, int y) {
        return &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    };
    EXPECT_EQ(pixel(alone, 0, 0)[0], 96) << "the notice's panel";
    EXPECT_EQ(pixel(alone, 0, 0)[3], 208);
    // Text on each of the three lines.
    for (int line = 0; line < 3; ++line) {
        int lit = 0;
        for (int y = 4 + line * 11; y < 4 + line * 11 + 7; ++y)
            for (int x = 0; x < alone.width; ++x) lit += pixel(alone, x, y)[1] == 255;
        EXPECT_GT(lit, 50) << "line " << line;
    }
    // The backslash of "pr0n\star0.q3d": the fifth cell of the second line
    // has the glyph's falling diagonal.
    const int x0 = 4 + 4 * 6, y0 = 4 + 11;
    for (int k = 1; k < 6; ++k) EXPECT_EQ(pixel(alone, x0 + k - 1, y0 + k)[1], 255) << k;
    // With the help and the info band: the notice on top of both.
    c.info = true;
    c.help = true;
    const OverlayPicture all = DrawOverlay(c, 560, 420);
    EXPECT_GT(all.height, alone.height + 60);
    EXPECT_EQ(pixel(all, 0, 0)[0], 96);
    EXPECT_NE(pixel(all, 0, alone.height)[0], 96) << "the help below it";
}

// The program itself, as it is run to edit a pack: `velloran --watch`,
// paused in a window, its files saved from outside; it tells on standard
// error what it took and what not, and goes on until it is ended.
TEST(Watch, TheProgramTellsWhatItTookAndWhatNotAndGoesOn) {
    PackFolder folder(VELLORAN_TEST_DATA_DIR);
    const std::string log = (folder.Root() / "log").string();
    process_support::Command c;
    c.argv = {VELLORAN_DEMO_BINARY,
              "--data",
              folder.Root().string(),
              "--window",
              "--watch",
              "--paused",
              "--start",
              "72",
              "--mute"};
    c.setEnv = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
    c.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    c.timeoutSeconds = 120;
    process_support::Background demo(c, log);
    const auto text = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto said = [&](const std::string& line) {
        return text().find(line) != std::string::npos;
    };
    // Until the show is up and watching, a save goes unseen: saved again
    // until it is taken.
    const std::vector<uint8_t> torus = folder.Original("torus0.q3d");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!said("velloran: pr0n\\star0.q3d: taken") && demo.Running() &&
           std::chrono::steady_clock::now() < limit) {
        SaveFile(folder.File("star0.q3d"), torus, Save::Renamed);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(said("velloran: pr0n\\star0.q3d: taken"))
        << "nothing taken within 90 s: " << text();
    std::vector<uint8_t> cut = torus;
    cut.resize(10000);
    SaveFile(folder.File("star0.q3d"), cut, Save::Renamed);
    const auto until = [&](const std::string& line) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!said(line) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return said(line);
    };
    EXPECT_TRUE(
        until("past the end of the file (10000 bytes) (not taken: the show goes on with "
              "what it had)"))
        << text();
    EXPECT_TRUE(demo.Running()) << "a broken file ends nothing: " << text();
    // Saves in quick succession, good and broken in turn, for two seconds
    // (a save lands while the scenes are built again from the one before),
    // then a good one: the show never ends, and the last save is taken.
    // Each save's fate is a line beginning with its name.
    const auto fates = [&] {
        const std::string seen = text();
        size_t n = 0;
        for (size_t at = seen.find("velloran: pr0n\\star0.q3d: "); at != std::string::npos;
             at = seen.find("velloran: pr0n\\star0.q3d: ", at + 1))
            ++n;
        return n;
    };
    const size_t beforeBurst = fates();
    const auto burst = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int k = 0; std::chrono::steady_clock::now() < burst && demo.Running(); ++k) {
        SaveFile(folder.File("star0.q3d"), k % 2 ? cut : torus, Save::Renamed);
        // Gaps shorter and longer than the quiet a save waits for and
        // the time a rebuild takes.
        const int gaps[] = {5, 25, 45, 90};
        std::this_thread::sleep_for(std::chrono::milliseconds(gaps[k % 4]));
    }
    EXPECT_GT(fates(), beforeBurst) << "saves of the burst taken or refused: " << text();
    SaveFile(folder.File("star0.q3d"), folder.Original("star0.q3d"), Save::Renamed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (demo.Running() && std::chrono::steady_clock::now() < end &&
           !text().ends_with("velloran: pr0n\\star0.q3d: taken\n"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(text().ends_with("velloran: pr0n\\star0.q3d: taken\n")) << text();
    EXPECT_EQ(demo.Stop(), 143) << "ended by SIGTERM: " << text();
}
