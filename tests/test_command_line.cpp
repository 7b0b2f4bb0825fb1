// The demo program as a user starts it: options, exit codes, messages, and
// short headless plays (offscreen video, no display) where an option
// changes what happens.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
    // The demo's own words, the sound system's reason (ALSA names the card
    // it could not open) and the way out, on one line.
    const size_t said = a.err.find("velloran: Can't initialize digital sound system: ");
    ASSERT_NE(said, std::string::npos) << a.err;
    const std::string line = a.err.substr(said, a.err.find('\n', said) - said);
    EXPECT_NE(line.find("ALSA"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("; play with --mute")) << line;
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
}

namespace {

// A copy of the demo program at `path`: what it finds beside itself is
// then up to the test (/proc/self/exe names the copy, not the original).
void CopyDemoTo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(kDemo, path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

// Without --data and without a pack in the working directory, the program
// takes the folder "data" beside itself (build/velloran plays build/data),
// else the installed one; where none holds pr0n, it says which folders it
// tried and how to name another, before any window opens.
TEST(CommandLine, DataBesideTheProgramOrAMessageListingTheFoldersTried) {
    TempFolder root;
    const std::filesystem::path empty = root.path / "empty";
    std::filesystem::create_directories(empty);

    const std::filesystem::path built = root.path / "build" / "velloran";
    CopyDemoTo(built);
    std::filesystem::create_directory_symlink(kPack, root.path / "build" / "data");
    const std::filesystem::path installed = root.path / "usr" / "bin" / "velloran";
    CopyDemoTo(installed);
    std::filesystem::create_directories(root.path / "usr" / "share");
    std::filesystem::create_directory_symlink(kPack, root.path / "usr" / "share" / "velloran");
    for (const std::filesystem::path& program : {built, installed}) {
        Command c = Demo({"--end-at", "0.5", "--mute"});
        c.argv[0] = program.string();
        c.cwd = empty.string();
        const Outcome o = RunToEnd(c);
        EXPECT_EQ(o.exitCode, 0) << program << ": " << o.err;
        EXPECT_GE(EndedAt(o.out), 0.5f) << program << ": " << o.out << o.err;
    }

    const std::filesystem::path lonely = root.path / "lonely" / "bin" / "velloran";
    CopyDemoTo(lonely);
    for (const bool check : {false, true}) {
        Command c = Demo(check ? std::vector<std::string>{"--check-data"}
                               : std::vector<std::string>{"--end-at", "0.5"});
        c.argv[0] = lonely.string();
        c.cwd = empty.string();
        c.setEnv[0].second = "no-such-video-driver";  // no window is tried
        const Outcome o = RunToEnd(c);
        EXPECT_EQ(o.exitCode, 1) << check << o.err;
        const std::string& said = check ? o.out : o.err;
        EXPECT_EQ(Lines(said), 1u) << said;
        for (const std::string& part :
             {std::string(check ? "" : "velloran: ") + "no data pack: ",
              empty.string() + " (the working directory)",
              (root.path / "lonely" / "bin" / "data").string(),
              (root.path / "lonely" / "share" / "velloran").string(), std::string("--data DIR")})
            EXPECT_NE(said.find(part), std::string::npos) << part << " not in: " << said;
        EXPECT_EQ(said.find("DirectX"), std::string::npos) << said;
    }
}

// The demo's own start-up messages stay as they stand, followed by what
// they mean here: which OpenGL could not be opened, and why.
TEST(CommandLine, NoOpenGLSaysWhichAndWhy) {
    const struct {
        std::pair<std::string, std::string> env;
        std::string why;
    } cases[] = {
        {{"SDL_VIDEODRIVER", "no-such-video-driver"},
         "no window could be opened (no-such-video-driver not available)"},
        // Mesa offering OpenGL 3.0 at most: the window opens, the context not.
        {{"MESA_GL_VERSION_OVERRIDE", "3.0"}, "EGL"},
    };
    for (const auto& k : cases) {
        Command c = Demo({"--data", kPack, "--mute", "--end-at", "0.5"});
        if (k.env.first == "SDL_VIDEODRIVER") {
            c.setEnv[0].second = k.env.second;
        } else {
            c.setEnv.push_back(k.env);
            // Mesa's EGL, whatever other vendor the machine has: the
            // override is Mesa's.
            c.setEnv.push_back(
                {"__EGL_VENDOR_LIBRARY_FILENAMES", "/usr/share/glvnd/egl_vendor.d/50_mesa.json"});
        }
        const Outcome o = RunToEnd(c);
        EXPECT_EQ(o.exitCode, 1) << o.err;
        EXPECT_EQ(EndedAt(o.out), -1.0f) << o.out;
        const std::string start =
            "velloran: DirectX 8 needed: this port draws with OpenGL 3.3 core, which could not be "
            "opened: ";
        const size_t at = o.err.find(start);
        ASSERT_NE(at, std::string::npos) << o.err;
        EXPECT_NE(o.err.find(k.why, at + start.size()), std::string::npos) << o.err;
    }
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

// The three programs alike: --version prints one line and exits 0; a wrong
// option or value gets one line naming it and exit status 2, nothing on
// standard output, nothing written. Numbers are digits only (no sign, no
// space), and an empty value is refused by every option that takes one.
TEST(CommandLine, EveryProgramAnswersVersionAndRefusesWrongOptionsInOneLine) {
    TempFolder dir;
    const std::string jpg = (dir.path / "frame.jpg").string();
    const struct {
        std::string program, name;
        std::vector<std::vector<std::string>> wrong;  // each: arguments, then the text named
    } programs[] = {
        {kDemo,
         "velloran",
         {{"--bogus", "--bogus"},
          {"--data", "", "--data"},
          {"--check-data", "", "--check-data"},
          {"--scale", "+2", "+2"},
          {"--scale", " 2", " 2"},
          {"--window", "+640x480", "+640x480"},
          {"--start", "-1", "-1"},
          {"--mute=yes", "--mute"},
          {"stray", "stray"}}},
        {VELLORAN_CAPTURE_BINARY,
         "velloran-capture",
         {{"--bogus", "--bogus"},
          {"--frame", "1", "--fps", "+60", "--out", "f.png", "+60"},
          {"--frame", "1", "--fps", " 60", "--out", "f.png", " 60"},
          {"--frame", "1", "--scale", "0x2", "--out", "f.png", "0x2"},
          {"--frame", "1", "--out", "", "--out"},
          {"--video", "", "--video"},
          {"--frame", "1", "--out", jpg, ".png"},
          {"--frame=1", "--quiet=yes", "--out", "f.png", "--quiet"},
          {"--from", "0", "--to", "1", "--segment", "+1/2", "--out", "d", "+1"}}},
        {VELLORAN_FORGE_BINARY,
         "velloran-forge",
         {{"--bogus", "--bogus"},
          {"--icon", "i.png", "--icon-size", "+64", "+64"},
          {"--icon", "i.png", "--icon-size", " 64", " 64"},
          {"--icon", "i.png", "--icon-size=8", "8"},
          {"--out", "", "--out"},
          {"--icon", "", "--icon"},
          {"stray", "stray"},
          {"--out"},  // no value
          {"--version=2", "--version"}}},
    };
    std::string version;
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        Command v = Demo({"--version"});
        v.argv[0] = p.program;
        const Outcome o = RunToEnd(v);
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.err, "");
        ASSERT_EQ(o.out.rfind(p.name + " ", 0), 0u) << o.out;
        EXPECT_EQ(Lines(o.out), 1u) << o.out;
        // The same version everywhere.
        const std::string number = o.out.substr(p.name.size() + 1);
        if (version.empty()) version = number;
        EXPECT_EQ(number, version);

        for (const std::vector<std::string>& w : p.wrong) {
            Command c = Demo({});
            c.argv = {p.program};
            c.argv.insert(c.argv.end(), w.begin(), w.end() - (w.size() > 1 ? 1 : 0));
            c.setEnv[0].second = "no-such-video-driver";
            c.cwd = dir.path.string();
            const std::string named = w.back();
            const Outcome r = RunToEnd(c);
            EXPECT_EQ(r.exitCode, 2) << named << ": " << r.err;
            EXPECT_EQ(Lines(r.err), 1u) << r.err;
            EXPECT_EQ(r.err.rfind(p.name + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(named), std::string::npos) << named << " not in: " << r.err;
            EXPECT_EQ(r.out, "");
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "a refused run wrote a file";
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
