#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <SDL.h>

#include "platform/audio.h"
#include "platform/gl_context.h"
#include "platform/platform.h"

namespace {

struct TempTree {
    std::filesystem::path root;
    TempTree() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "velloran-path-XXXXXX").string();
        EXPECT_NE(::mkdtemp(templ.data()), nullptr);
        root = templ;
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        SetDataRoot("");
    }
    void Touch(const std::string& rel) {
        std::filesystem::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << "x";
    }
};

}  // namespace

TEST(DataPath, BackslashNamesResolveExactlyThenWithoutRegardToCase) {
    TempTree t;
    t.Touch("pr0n/exact.jpg");
    t.Touch("pr0n/Loading_Screen.JPG");
    t.Touch("PR0N2/top_bar.jpg");
    t.Touch("pr0n/both.png");
    t.Touch("pr0n/BOTH.png");
    SetDataRoot(t.root.string());
    const std::string r = t.root.string();
    const std::pair<const char*, std::string> cases[] = {
        {"pr0n\\exact.jpg", r + "/pr0n/exact.jpg"},
        {"pr0n\\loading_screen.jpg", r + "/pr0n/Loading_Screen.JPG"},
        {"pr0n2\\top_bar.jpg", r + "/PR0N2/top_bar.jpg"},
        {"pr0n\\both.png", r + "/pr0n/both.png"},               // the exact name wins
        {"pr0n\\missing.jpg", r + "/pr0n/missing.jpg"},         // left for the open to report
        {"pr0n\\..\\..\\etc\\passwd", r + "/pr0n/etc/passwd"},  // no way out of the root
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(ResolveDataPath(name), want) << name;
}

TEST(DataPath, WorkingDirectoryByDefault) {
    SetDataRoot("");
    EXPECT_EQ(ResolveDataPath("pr0n\\nothing-here.q3d"), "pr0n/nothing-here.q3d");
}

TEST(Audio, StreamsTheMusicOrGivesZeroForAMissingFile) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card here
    ASSERT_TRUE(AudioInit(-1, 44100, 0x30)) << "dummy audio driver expected";
    EXPECT_EQ(AudioStreamCreateFile("/nonexistent/marzipo.mp3"), 0u);
    const std::string music = std::string(VELLORAN_TEST_DATA_DIR) + "/pr0n/marzipo.mp3";
    const uint32_t stream = AudioStreamCreateFile(music.c_str());
    ASSERT_NE(stream, 0u);
    EXPECT_TRUE(AudioStreamPlay(stream, false, 0));
    EXPECT_EQ(AudioPlayingStream(), stream);
    AudioStop();
    EXPECT_EQ(AudioPlayingStream(), 0u);
    AudioStreamFree(stream);
    AudioFree();
    // Calls after the output is gone, as the shutdown sequence makes them, are harmless.
    AudioStop();
    AudioStreamFree(0);
    AudioFree();
}

TEST(Audio, AnUnreadableMusicFileGivesZero) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_TRUE(AudioInit(-1, 44100, 0x30));
    const std::string path =
        (std::filesystem::temp_directory_path() / "velloran-not-mp3.mp3").string();
    std::ofstream(path) << "this is not an mp3 file at all";
    EXPECT_EQ(AudioStreamCreateFile(path.c_str()), 0u);
    std::filesystem::remove(path);
    AudioFree();
}

namespace {

std::atomic<long> gLoudSamples{0};

// Sees what the mixer sends to the device, music included.
void CountLoudSamples(void*, Uint8* stream, int length) {
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    long loud = 0;
    for (int i = 0; i < length / 2; ++i) loud += samples[i] > 64 || samples[i] < -64;
    gLoudSamples += loud;
}

}  // namespace

TEST(DataPath, TheInstalledPackIsFoundBesideTheProgramsFolder) {
    TempTree t;
    const std::string exe = (t.root / "usr/bin/velloran").string();
    // No share/velloran yet, then one without pr0n: nothing is found.
    EXPECT_EQ(InstalledDataRoot(exe), "");
    std::filesystem::create_directories(t.root / "usr/share/velloran/other");
    EXPECT_EQ(InstalledDataRoot(exe), "");
    EXPECT_FALSE(HasDataPack((t.root / "usr/share/velloran").string()));
    // A pack folder, named in another case as copied data folders may be.
    std::filesystem::create_directories(t.root / "usr/share/velloran/PR0N");
    EXPECT_TRUE(HasDataPack((t.root / "usr/share/velloran").string()));
    EXPECT_EQ(InstalledDataRoot(exe), (t.root / "usr/share/velloran").string());
    // A file called pr0n is no pack.
    t.Touch("opt/share/velloran/pr0n");
    EXPECT_EQ(InstalledDataRoot((t.root / "opt/bin/velloran").string()), "");
    EXPECT_EQ(InstalledDataRoot("velloran"), "");  // no folder in the path at all
    // The test program itself is a real executable path.
    EXPECT_EQ(std::filesystem::path(ExecutablePath()).filename(), "velloran_tests");
}

namespace {

// SDL's video, a window of the chosen mode, and their removal.
struct TestWindow {
    explicit TestWindow(const WindowMode& mode) {
        // A window an earlier test of this process left open (the OpenGL
        // fixture keeps one, with its context) goes first: this window must
        // be made in the mode asked for.
        if (PlatformWindow()) {
            GlContextDestroy();
            PlatformDestroyWindow();
        }
        PlatformSetWindowMode(mode);
        ok = PlatformCreateWindow();
    }
    ~TestWindow() {
        PlatformDestroyWindow();
        PlatformSetWindowMode(WindowMode{});
    }
    bool ok = false;
};

void PushKey(SDL_Keycode key, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Takes every waiting event (SDL may end one round of polling early, at a
// marker of its own, so a few empty answers in a row mean empty); returns
// whether a key press for the demo was among them.
bool DrainSawKeyDown() {
    bool sawKey = false;
    PlatformEvent e{EventKind::Other, 0};
    for (int empty = 0, i = 0; empty < 3 && i < 1000; ++i) {
        if (!PlatformPollEvent(&e)) {
            ++empty;
            continue;
        }
        empty = 0;
        sawKey = sawKey || e.kind == EventKind::KeyDown;
    }
    return sawKey;
}

}  // namespace

TEST(Audio, TheMusicReachesTheOutputAndStopsWithTheStream) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_TRUE(AudioInit(-1, 44100, 0x30));
    gLoudSamples = 0;
    Mix_SetPostMix(CountLoudSamples, nullptr);
    const std::string music = std::string(VELLORAN_TEST_DATA_DIR) + "/pr0n/marzipo.mp3";
    const uint32_t stream = AudioStreamCreateFile(music.c_str());
    ASSERT_NE(stream, 0u);
    // Nothing plays before the stream is started.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(gLoudSamples.load(), 0);
    ASSERT_TRUE(AudioStreamPlay(stream, false, 0));
    // The dummy device takes samples at the real rate: wait for some.
    for (int i = 0; i < 100 && gLoudSamples.load() < 1000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(gLoudSamples.load(), 1000);
    AudioStop();
    gLoudSamples = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(gLoudSamples.load(), 0);
    Mix_SetPostMix(nullptr, nullptr);
    AudioStreamFree(stream);
    AudioFree();
}

TEST(Audio, ASilentRunChecksTheMusicFileToo) {
    AudioSettings silent;
    silent.enabled = false;
    AudioUse(silent);
    ASSERT_TRUE(AudioInit(-1, 44100, 0x30));
    const std::string music = std::string(VELLORAN_TEST_DATA_DIR) + "/pr0n/marzipo.mp3";
    const std::string folder = std::filesystem::temp_directory_path() / "velloran-silent-music";
    std::filesystem::create_directories(folder);
    const std::string fifo = folder + "/fifo.mp3", noise = folder + "/noise.mp3";
    ::mkfifo(fifo.c_str(), 0644);
    std::ofstream(noise) << std::string(5000, 'x');
    // A FIFO is refused without waiting for a writer; noise is no mp3.
    EXPECT_EQ(AudioStreamCreateFile(fifo.c_str()), 0u);
    EXPECT_EQ(AudioStreamCreateFile(noise.c_str()), 0u);
    const uint32_t stream = AudioStreamCreateFile(music.c_str());
    EXPECT_NE(stream, 0u);
    EXPECT_TRUE(AudioStreamPlay(stream, false, 0));
    EXPECT_EQ(AudioPlayingStream(), stream);
    AudioStop();
    AudioStreamFree(stream);
    AudioFree();  // back to the default settings too
    std::filesystem::remove_all(folder);
}

// A damaged stream plays on without a word: whatever the decoder thinks of
// the broken frames stays out of standard error.
TEST(Audio, ADamagedMp3PlaysWithoutDecoderChatter) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::ifstream in(std::string(VELLORAN_TEST_DATA_DIR) + "/pr0n/marzipo.mp3", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 200000u);
    uint32_t state = 7;
    for (size_t at = 3000; at < 150000; at += 61) {
        state = state * 1664525u + 1013904223u;
        bytes[at] = static_cast<char>(state >> 24);
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / "velloran-damaged.mp3").string();
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    ASSERT_TRUE(AudioInit(-1, 44100, 0x30));
    // Standard error into a scratch file while the music plays.
    const std::string said =
        (std::filesystem::temp_directory_path() / "velloran-damaged-stderr.txt").string();
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int scratch = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (scratch >= 0) ::dup2(scratch, 2);
    gLoudSamples = 0;
    Mix_SetPostMix(CountLoudSamples, nullptr);
    const uint32_t stream = AudioStreamCreateFile(path.c_str());
    const bool played = stream != 0 && AudioStreamPlay(stream, false, 0);
    // Past the damaged part: about a second of music (the file is 192 kbit/s).
    for (int i = 0; i < 60 && gLoudSamples.load() < 44100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    AudioStop();
    Mix_SetPostMix(nullptr, nullptr);
    AudioStreamFree(stream);
    AudioFree();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ASSERT_GE(scratch, 0);
    ::close(scratch);

    EXPECT_TRUE(played);
    EXPECT_GE(gLoudSamples.load(), 44100);
    std::ifstream back(said);
    const std::string text((std::istreambuf_iterator<char>(back)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
    std::filesystem::remove(path);
    std::filesystem::remove(said);
}

TEST(Window, ModesOpenAsChosenAndTheDrawableFollowsTheWindow) {
    {
        TestWindow w(WindowMode{false, 800, 600});
        ASSERT_TRUE(w.ok) << PlatformLastError();
        auto* sdl = static_cast<SDL_Window*>(PlatformWindow());
        EXPECT_FALSE(PlatformIsFullscreen());
        EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE, 0u);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(sdl, &ww, &wh);
        EXPECT_EQ(ww, 800);
        EXPECT_EQ(wh, 600);
        ASSERT_TRUE(GlContextCreate()) << GlContextLastError();
        int dw = 0, dh = 0;
        GlContextDrawableSize(&dw, &dh);
        EXPECT_EQ(dw, 800);
        EXPECT_EQ(dh, 600);
        SDL_SetWindowSize(sdl, 1000, 500);
        GlContextDrawableSize(&dw, &dh);
        EXPECT_EQ(dw, 1000);
        EXPECT_EQ(dh, 500);
        GlContextDestroy();
    }
    {
        TestWindow w(WindowMode{});
        ASSERT_TRUE(w.ok) << PlatformLastError();
        EXPECT_TRUE(PlatformIsFullscreen());
        EXPECT_NE(
            SDL_GetWindowFlags(static_cast<SDL_Window*>(PlatformWindow())) & SDL_WINDOW_BORDERLESS,
            0u);
    }
}

// A second run in one process may find the window of the first still
// open; it gets the mode it asks for all the same.
TEST(Window, AWindowKeptOpenTakesTheModeAskedForNext) {
    TestWindow w(WindowMode{});
    ASSERT_TRUE(w.ok) << PlatformLastError();
    ASSERT_TRUE(PlatformIsFullscreen());
    void* kept = PlatformWindow();
    PlatformSetWindowMode(WindowMode{false, 640, 480});
    ASSERT_TRUE(PlatformCreateWindow());
    EXPECT_EQ(PlatformWindow(), kept);
    EXPECT_FALSE(PlatformIsFullscreen());
    PlatformSetWindowMode(WindowMode{});
    ASSERT_TRUE(PlatformCreateWindow());
    EXPECT_TRUE(PlatformIsFullscreen());
}

TEST(Window, AltEnterSwitchesBetweenWindowAndFullscreenAndIsNoKeyOfTheDemo) {
    TestWindow w(WindowMode{false, 640, 480});
    ASSERT_TRUE(w.ok) << PlatformLastError();
    auto* sdl = static_cast<SDL_Window*>(PlatformWindow());
    DrainSawKeyDown();
    struct Step {
        SDL_Keycode key;
        uint16_t mod;
        bool keyForTheDemo;  // comes through as a key press
        bool fullscreenAfter;
    };
    const Step steps[] = {
        {SDLK_RETURN, KMOD_LALT, false, true},
        {SDLK_RETURN, KMOD_NONE, true, true},  // Enter alone is an ordinary key
        {SDLK_KP_ENTER, KMOD_RALT, false, false},
        {SDLK_a, KMOD_LALT, true, false},  // Alt with another key too
        {SDLK_RETURN, KMOD_LALT | KMOD_LSHIFT, false, true},
        {SDLK_RETURN, KMOD_RALT, false, false},
    };
    for (const Step& s : steps) {
        PushKey(s.key, s.mod);
        EXPECT_EQ(DrainSawKeyDown(), s.keyForTheDemo) << s.key << " " << s.mod;
        EXPECT_EQ(PlatformIsFullscreen(), s.fullscreenAfter) << s.key << " " << s.mod;
    }
    // Out of fullscreen the window is an ordinary one again: bordered, resizable.
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE, 0u);
}

TEST(Audio, MutedOpensNoDeviceEvenWhereThereIsNone) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string keep = saved ? saved : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioSettings muted;
    muted.enabled = false;
    AudioUse(muted);
    EXPECT_TRUE(AudioInit(-1, 44100, 0x30));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    const std::string music = std::string(VELLORAN_TEST_DATA_DIR) + "/pr0n/marzipo.mp3";
    const uint32_t stream = AudioStreamCreateFile(music.c_str());
    EXPECT_NE(stream, 0u);
    EXPECT_EQ(AudioStreamCreateFile("/nonexistent/marzipo.mp3"), 0u);
    EXPECT_TRUE(AudioStreamPlay(stream, false, 0));
    AudioStop();
    AudioStreamFree(stream);
    AudioFree();
    // Not muted (AudioFree went back to the defaults), the same machine has
    // no output to give.
    EXPECT_FALSE(AudioInit(-1, 44100, 0x30));
    AudioFree();
    if (saved) {
        ::setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
}
