// The demo program as a user starts it: options, exit codes, messages, and
// short headless plays (offscreen video, no display) where an option
// changes what happens.
#include <gtest/gtest.h>

#include <chrono>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostile_folder.h"
#include "hostile_pictures.h"
#include "process_support.h"

using namespace process_support;

namespace {

const std::string kDemo = VELLORAN_DEMO_BINARY;
const std::string kPack = VELLORAN_TEST_DATA_DIR;
constexpr const char* kEnded = "velloran: ended early at demo time ";

// Headless: offscreen video over Mesa, no display, the dummy sound driver.
Command Demo(std::vector<std::string> args) {
    Command c;
    c.argv = {kDemo};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.setEnv = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
    c.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    c.timeoutSeconds = 240;
    return c;
}

// A machine with no sound device: ALSA, asked for a card that is not there.
void WithoutSoundDevice(Command* c) {
    c->setEnv = {
        {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "hw:97,0"}};
}

size_t Lines(const std::string& s) {
    size_t n = 0;
    for (char ch : s) n += ch == '\n';
    return n;
}

// The demo time printed by an early end, or -1.
float EndedAt(const std::string& out) {
    const size_t at = out.find(kEnded);
    if (at == std::string::npos) return -1.0f;
    return std::stof(out.substr(at + std::string(kEnded).size()));
}

}  // namespace

TEST(CommandLine, HelpAndVersionPrintAndExitZeroWithoutAWindow) {
    for (const char* option : {"--help", "--version"}) {
        Command c = Demo({option});
        c.setEnv[0].second = "no-such-video-driver";  // a window would fail loudly
        const Outcome o = RunToEnd(c);
        EXPECT_EQ(o.exitCode, 0) << option << o.err;
        EXPECT_EQ(o.err, "") << option;
        if (std::string(option) == "--help") {
            EXPECT_EQ(o.out.rfind("Usage: velloran", 0), 0u) << o.out;
            for (const char* name : {"--data", "--window", "--mute", "--end-at", "--version"})
                EXPECT_NE(o.out.find(name), std::string::npos) << name;
        } else {
            EXPECT_EQ(o.out.rfind("velloran ", 0), 0u) << o.out;
            EXPECT_EQ(Lines(o.out), 1u) << o.out;
        }
    }
}

TEST(CommandLine, BadOptionsGetOneLineAndExitTwoBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--window", "10x10"}, "10x10"},
        {{"--window", "wide"}, "wide"},
        {{"--end-at", "later"}, "later"},
        {{"--mute", "stray"}, "stray"},
        {{"--data", "/nonexistent/velloran-data"}, "/nonexistent/velloran-data"},
        {{"--data", VELLORAN_DEMO_BINARY}, VELLORAN_DEMO_BINARY},  // a file, not a folder
    };
    for (const Case& k : cases) {
        // With a video driver that does not exist, any attempt at a window
        // would end in the "no graphics" message instead.
        Command c = Demo(k.args);
        c.setEnv[0].second = "no-such-video-driver";
        const Outcome o = RunToEnd(c);
        EXPECT_EQ(o.exitCode, 2) << k.named << ": " << o.err;
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_EQ(o.err.rfind("velloran: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(k.named), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("DirectX"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(CommandLine, MutePlaysOnAMachineWithoutSoundWhereTheDefaultStops) {
    TempFolder empty;
    // Without --mute: the show loads, then stops at the audio check.
    Command loud = Demo({"--data", kPack, "--end-at", "1"});
    WithoutSoundDevice(&loud);
    loud.cwd = empty.path.string();
    const Outcome a = RunToEnd(loud);
    EXPECT_EQ(a.exitCode, 1) << a.err;  // a start-up failure, not a show that ended
    EXPECT_NE(a.err.find("velloran: Can't initialize digital sound system"), std::string::npos)
        << a.err;
    EXPECT_EQ(EndedAt(a.out), -1.0f) << a.out;

    // With --mute: no device is opened and the show plays to the end asked for.
    Command quiet = loud;
    quiet.argv.push_back("--mute");
    const Outcome b = RunToEnd(quiet);
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(b.err.find("sound"), std::string::npos) << b.err;
    EXPECT_GE(EndedAt(b.out), 1.0f) << b.out << b.err;
}

TEST(CommandLine, DataFromAnotherFolderOrFromTheWorkingDirectory) {
    TempFolder empty;
    // --data names the pack; the working directory has none.
    Command other = Demo({"--data", kPack, "--end-at", "0.5"});
    other.cwd = empty.path.string();
    const Outcome a = RunToEnd(other);
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_GE(EndedAt(a.out), 0.5f) << a.out << a.err;
    EXPECT_EQ(a.err.find("velloran:"), std::string::npos) << a.err;

    // No option: the pack of the working directory, in a window this time.
    Command here = Demo({"--window", "800x600", "--end-at", "0.5"});
    here.cwd = kPack;
    const Outcome b = RunToEnd(here);
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_GE(EndedAt(b.out), 0.5f) << b.out << b.err;

    // Neither: the first picture is missing, and the message names it.
    Command none = Demo({"--end-at", "0.5"});
    none.cwd = empty.path.string();
    const Outcome c = RunToEnd(none);
    EXPECT_EQ(c.exitCode, 1) << c.err;
    EXPECT_EQ(EndedAt(c.out), -1.0f) << c.out;
    EXPECT_NE(c.err.find("pr0n"), std::string::npos) << c.err;
}

// SIGTERM (as from a session ending) ends the demo through its shutdown,
// with the shells' status for it, promptly whenever it comes: during the
// loading picture's fade-in, and during the show.
TEST(CommandLine, SigtermEndsTheDemoPromptlyWithStatus143) {
    for (useconds_t after : {300000u, 3000000u}) {
        SCOPED_TRACE(testing::Message() << "SIGTERM after " << after / 1000 << " ms");
        TempFolder folder;
        Command c = Demo({"--data", kPack, "--mute", "--window"});
        const std::string log = (folder.path / "output.txt").string();
        Background show(c, log);
        ::usleep(after);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(show.Stop(60), 143);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_LT(took, 2.0);
        std::ifstream in(log);
        const std::string output((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        EXPECT_NE(output.find("velloran: interrupted by SIGTERM"), std::string::npos) << output;
    }
}

// Output into a pipe nobody reads any more (`velloran ... | head -c1` once
// head has its byte): the writes fail and are dropped, and every program
// keeps its own exit code instead of dying of SIGPIPE.
TEST(CommandLine, OutputIntoAClosedPipeKeepsTheExitCodes) {
    TempFolder folder;
    struct Case {
        const char* what;
        Command command;
        bool interrupt;  // Ctrl-C once the program catches it
        int exitCode;
    };
    Command capture;
    capture.argv = {VELLORAN_CAPTURE_BINARY,
                    "--data",
                    kPack,
                    "--fps",
                    "10",
                    "--from",
                    "0",
                    "--to",
                    "1",
                    "--out",
                    (folder.path / "frames").string()};  // with its progress line
    Command forge;
    forge.argv = {VELLORAN_FORGE_BINARY, "--help"};
    const Case cases[] = {
        {"an early end", Demo({"--data", kPack, "--mute", "--window", "--end-at", "2"}), false, 0},
        {"Ctrl-C", Demo({"--data", kPack, "--mute", "--window"}), true, 130},
        {"--help", Demo({"--help"}), false, 0},
        {"a wrong option", Demo({"--bogus"}), false, 2},
        {"the capture tool's progress", capture, false, 0},
        {"the forge's --help", forge, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);  // nobody reads
        Direct run(c.command, fds[1]);
        ::close(fds[1]);
        if (c.interrupt) {
            ASSERT_TRUE(run.WaitUntilItCatches(SIGINT, 60));
            run.Signal(SIGINT);
        }
        EXPECT_EQ(run.Wait(120), c.exitCode);
    }
}

// Ctrl-C while the loading picture itself is being decoded: the demo ends
// through its shutdown before it reads another picture (the next one, the
// top bar, is missing here: reading it would end the demo with its message).
TEST(CommandLine, CtrlCWhileTheFirstPicturesLoadEndsTheDemo) {
    hostile::PackFolder pack(kPack);
    pack.Write("loading_screen.jpg",
               hostile_pictures::NoiseJpeg(1024, 512, 3, hostile_pictures::RefiningScans(3, 4)));
    pack.Remove("top_bar.jpg");
    TempFolder folder;
    const std::string log = (folder.path / "output.txt").string();
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    Direct run(Demo({"--data", pack.Root().string(), "--mute", "--window"}), fd);
    ::close(fd);
    ASSERT_TRUE(run.WaitUntilItCatches(SIGINT, 60));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(60), 130);
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(output.find("velloran: interrupted by SIGINT"), std::string::npos) << output;
    EXPECT_EQ(output.find("top_bar"), std::string::npos) << output;
}

// An early end at the show's last moment names the last window, where the
// frame past the timeline drew none.
TEST(CommandLine, AnEarlyEndAtTheShowsEndNamesTheLastWindow) {
    const Outcome o = RunToEnd(
        Demo({"--data", kPack, "--mute", "--window", "--start", "286", "--end-at", "287"}));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_GE(EndedAt(o.out), 287.0f) << o.out;
    EXPECT_NE(o.out.find("scene window 15 of 15"), std::string::npos) << o.out;
}
