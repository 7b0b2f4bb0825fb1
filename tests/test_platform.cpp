#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio.h"
#include "platform/platform.h"

namespace {

struct TempTree {
    std::filesystem::path root;
    TempTree() {
        std::string templ = (std::filesystem::temp_directory_path() / "velloran-path-XXXXXX").string();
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
        {"pr0n\\both.png", r + "/pr0n/both.png"},            // the exact name wins
        {"pr0n\\missing.jpg", r + "/pr0n/missing.jpg"},      // left for the open to report
        {"pr0n\\..\\..\\etc\\passwd", r + "/pr0n/etc/passwd"},  // no way out of the root
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(ResolveDataPath(name), want) << name;
}

TEST(DataPath, WorkingDirectoryByDefault) {
    SetDataRoot("");
    EXPECT_EQ(ResolveDataPath("pr0n\\nothing-here.q3d"), "pr0n/nothing-here.q3d");
}

TEST(Audio, StreamsTheMusicOrGivesZeroForAMissingFile) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);   // no sound card here
    ASSERT_TRUE(AudioInit(-1, 44100, 0x30)) << "dummy audio driver expected";
    EXPECT_TRUE(AudioStart());
    EXPECT_EQ(AudioStreamCreateFile("/nonexistent/marzipo.mp3"), 0u);
    const std::string music = std::string(VELLORAN_TEST_DATA_DIR) + "/pr0n/marzipo.mp3";
    const uint32_t stream = AudioStreamCreateFile(music.c_str());
    ASSERT_NE(stream, 0u);
    EXPECT_TRUE(AudioStreamPreBuf(stream));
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
    const std::string path = (std::filesystem::temp_directory_path() / "velloran-not-mp3.mp3").string();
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
    SetAudioHooks(AudioHooks{true, false, kAudioVersion});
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
    AudioFree();
    SetAudioHooks(DefaultAudioHooks());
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
    const std::string path = (std::filesystem::temp_directory_path() / "velloran-damaged.mp3").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    ASSERT_TRUE(AudioInit(-1, 44100, 0x30));
    // Standard error into a scratch file while the music plays.
    const std::string said = (std::filesystem::temp_directory_path() / "velloran-damaged-stderr.txt").string();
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
    const std::string text((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
    std::filesystem::remove(path);
    std::filesystem::remove(said);
}
