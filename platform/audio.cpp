// The music output: SDL2_mixer opens the sound device, and the mp3 is
// decoded here with libmpg123 and handed to the mixer as its music.
//
// The whole file is read once, through the same checked reader as every
// other data file, and decoded from memory. The decoder runs quiet: a
// damaged stream is skipped over without a word, and a file that is no mp3
// at all gets one line on standard error before the demo plays silently.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/read_data_file.h"

namespace {

// Frames of sound the device asks for at a time.
constexpr int kDeviceBufferFrames = 2048;

// One music stream: the file image, its read position, the decoder over it
// and the conversion to the device's format.
struct Music {
    std::vector<uint8_t> file;
    size_t position = 0;
    mpg123_handle* decoder = nullptr;
    SDL_AudioStream* convert = nullptr;  // null in a silent run
    std::vector<uint8_t> pcm;            // one decoder read
    bool ended = false;
    long rate = 0;         // the file's sample rate
    bool scanned = false;  // every frame header read, for exact seeks
    // Where the music was last put, and since when (machine counter) it
    // has played from there; the device's frames handed over since then.
    double startSeconds = 0.0;
    uint64_t startCount = 0;
    bool running = false;
    std::atomic<uint64_t> deviceFrames{0};
    int deviceFrameBytes = 0;
    int deviceRate = 0;
};

// The process's audio output and its one music stream.
struct AudioOutput {
    AudioSettings settings;
    bool audioUp = false;      // SDL audio and the mixer are open
    bool initialised = false;  // AudioInit succeeded
    bool decoderUp = false;    // mpg123_init done
    std::string initError;     // why the last AudioInit failed
    Music* music = nullptr;
    uint32_t stream = 0;  // the one stream, 1 while it exists
    uint32_t playing = 0;
};

AudioOutput gAudio;

// The decoder reads the file image through these.
mpg123_ssize_t ReadImage(void* handle, void* dest, size_t count) {
    auto* m = static_cast<Music*>(handle);
    const size_t n = std::min(count, m->file.size() - m->position);
    std::memcpy(dest, m->file.data() + m->position, n);
    m->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t SeekImage(void* handle, off_t offset, int whence) {
    auto* m = static_cast<Music*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off_t>(m->position);
    if (whence == SEEK_END) base = static_cast<off_t>(m->file.size());
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(m->file.size())) return -1;
    m->position = static_cast<size_t>(target);
    return target;
}

void NoCleanup(void*) {}

// The converter from what the decoder gives to what the device plays.
bool MakeConverter(Music* m, long rate, int channels) {
    if (m->convert) SDL_FreeAudioStream(m->convert);
    m->convert = nullptr;
    int deviceRate = 0, deviceChannels = 0;
    Uint16 deviceFormat = 0;
    if (!Mix_QuerySpec(&deviceRate, &deviceFormat, &deviceChannels)) return false;
    m->deviceRate = deviceRate;
    m->deviceFrameBytes = deviceChannels * static_cast<int>(SDL_AUDIO_BITSIZE(deviceFormat) / 8);
    m->convert =
        SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), static_cast<int>(rate),
                           deviceFormat, static_cast<Uint8>(deviceChannels), deviceRate);
    return m->convert != nullptr;
}

void FreeMusic(Music* m) {
    if (!m) return;
    if (m->convert) SDL_FreeAudioStream(m->convert);
    if (m->decoder) {
        mpg123_close(m->decoder);
        mpg123_delete(m->decoder);
    }
    delete m;
}

// Opens the decoder over the file image: the first frame must decode to a
// known format. Returns why not, or "".
std::string OpenDecoder(Music* m) {
    if (!gAudio.decoderUp) {
        if (mpg123_init() != MPG123_OK) return "the mp3 decoder cannot start";
        gAudio.decoderUp = true;
    }
    int error = MPG123_OK;
    m->decoder = mpg123_new(nullptr, &error);
    if (!m->decoder)
        return std::string("the mp3 decoder cannot start (") + mpg123_plain_strerror(error) + ")";
    if (mpg123_param(m->decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_replace_reader_handle(m->decoder, ReadImage, SeekImage, NoCleanup) != MPG123_OK)
        return std::string("the mp3 decoder cannot start (") + mpg123_strerror(m->decoder) + ")";
    // 16-bit samples at whatever rate and channel count the file has; the
    // converter takes them to the device.
    mpg123_format_none(m->decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(m->decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open_handle(m->decoder, m) != MPG123_OK ||
        mpg123_getformat(m->decoder, &rate, &channels, &encoding) != MPG123_OK) {
        return std::string("the file is not mp3 audio (") + mpg123_strerror(m->decoder) + ")";
    }
    m->rate = rate;
    if (gAudio.audioUp && !MakeConverter(m, rate, channels)) {
        return std::string("the sound device cannot play it (") + SDL_GetError() + ")";
    }
    m->pcm.resize(16384);
    return "";
}

// The mixer's music callback, on the audio thread: fills `out` with the
// next `length` bytes of music, then silence once the music has ended.
void PlayMusic(void* data, Uint8* out, int length) {
    auto* m = static_cast<Music*>(data);
    int filled = 0;
    while (filled < length && m->convert) {
        const int got = SDL_AudioStreamGet(m->convert, out + filled, length - filled);
        if (got < 0) break;
        filled += got;
        if (got > 0) continue;
        if (m->ended) break;
        size_t done = 0;
        const int result = mpg123_read(m->decoder, m->pcm.data(), m->pcm.size(), &done);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat(m->decoder, &rate, &channels, &encoding) != MPG123_OK ||
                !MakeConverter(m, rate, channels))
                m->ended = true;
        } else if (result == MPG123_OK) {
            if (done > 0 &&
                SDL_AudioStreamPut(m->convert, m->pcm.data(), static_cast<int>(done)) < 0)
                m->ended = true;
        } else {
            // The end of the file, or a stream that cannot go on: play what
            // is left in the converter, then silence.
            if (done > 0) SDL_AudioStreamPut(m->convert, m->pcm.data(), static_cast<int>(done));
            SDL_AudioStreamFlush(m->convert);
            m->ended = true;
        }
    }
    if (filled < length) std::memset(out + filled, 0, static_cast<size_t>(length - filled));
    if (m->deviceFrameBytes > 0)
        m->deviceFrames.fetch_add(static_cast<uint64_t>(length / m->deviceFrameBytes));
}

// Seconds the music has played since it was last put somewhere: the
// machine's time since then, but no further than the device can have got
// with what it was given (one buffer plays while the next is asked for), so
// that a device that stalls stops the count.
double PlayedSince(const Music* m) {
    if (!m->running) return 0.0;
    const double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - m->startCount) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    if (!gAudio.audioUp || m->deviceRate <= 0) return elapsed;
    const double fed =
        static_cast<double>(m->deviceFrames.load() + kDeviceBufferFrames) / m->deviceRate;
    return std::min(elapsed, fed);
}

// Starts the position's count from `seconds`, now.
void StartCount(Music* m, double seconds, bool running) {
    m->startSeconds = seconds;
    m->startCount = SDL_GetPerformanceCounter();
    m->deviceFrames.store(0);
    m->running = running;
}

}  // namespace

void AudioUse(const AudioSettings& settings) { gAudio.settings = settings; }
uint32_t AudioPlayingStream() { return gAudio.playing; }

uint32_t AudioGetVersion() { return gAudio.settings.version; }

bool AudioInit(int device, uint32_t frequency, uint32_t /*flags*/) {
    gAudio.initError.clear();
    if (gAudio.settings.failInit || device != -1) return false;
    if (!gAudio.settings.enabled) {
        gAudio.initialised = true;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        gAudio.initError = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(static_cast<int>(frequency), AUDIO_S16SYS, 2, kDeviceBufferFrames) != 0) {
        gAudio.initError = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    gAudio.audioUp = true;
    gAudio.initialised = true;
    return true;
}

const char* AudioLastError() { return gAudio.initError.c_str(); }

uint32_t AudioStreamCreateFile(const char* path) {
    if (!gAudio.initialised || gAudio.stream != 0) return 0;
    // The file is read and its first frame decoded in a silent run too, so
    // that a bad music file is reported the same way with or without sound.
    auto* m = new Music;
    DataFileBytes read = ReadDataFileBytes(path, DataKind::Music);
    std::string why = read.error;
    if (why.empty()) {
        m->file = std::move(read.bytes);
        why = OpenDecoder(m);
    }
    if (!why.empty()) {
        if (gAudio.settings.noMusic)
            gAudio.settings.noMusic(path, why.c_str());
        else
            std::fprintf(stderr, "velloran: %s: %s; playing without music\n", path, why.c_str());
        FreeMusic(m);
        return 0;
    }
    gAudio.music = m;
    gAudio.stream = 1;
    return gAudio.stream;
}

std::string AudioCheckMusicFile(const char* path, MusicFileFacts* facts) {
    *facts = MusicFileFacts{};
    DataFileBytes read = ReadDataFileBytes(path, DataKind::Music);
    if (!read.ok()) return read.error;
    auto* m = new Music;
    m->file = std::move(read.bytes);
    std::string why = OpenDecoder(m);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (why.empty() && mpg123_getformat(m->decoder, &rate, &channels, &encoding) == MPG123_OK) {
        // The exact length needs every frame header; the scan reads no audio.
        mpg123_scan(m->decoder);
        const off_t samples = mpg123_length(m->decoder);
        facts->rate = rate;
        facts->channels = channels;
        if (samples > 0 && rate > 0)
            facts->seconds = static_cast<float>(samples) / static_cast<float>(rate);
    }
    FreeMusic(m);
    return why;
}

bool AudioStreamPlay(uint32_t stream, bool /*flush*/, uint32_t /*flags*/) {
    if (stream == 0 || stream != gAudio.stream) return false;
    Music* m = gAudio.music;
    if (m && !m->running) StartCount(m, m->startSeconds, true);
    if (gAudio.audioUp && m) Mix_HookMusic(PlayMusic, m);
    gAudio.playing = stream;
    return true;
}

bool AudioStreamPause(uint32_t stream) {
    if (stream == 0 || stream != gAudio.stream) return false;
    Music* m = gAudio.music;
    // Takes the mixer's lock: the callback is not running once this returns.
    if (gAudio.audioUp) Mix_HookMusic(nullptr, nullptr);
    if (m->running) StartCount(m, m->startSeconds + PlayedSince(m), false);
    gAudio.playing = 0;
    return true;
}

bool AudioStreamSeek(uint32_t stream, float seconds) {
    if (stream == 0 || stream != gAudio.stream) return false;
    Music* m = gAudio.music;
    const bool running = m->running;
    if (gAudio.audioUp) Mix_HookMusic(nullptr, nullptr);
    // The frame headers give exact sample offsets; reading them all takes
    // a few milliseconds once, from memory.
    if (!m->scanned) {
        mpg123_scan(m->decoder);
        m->scanned = true;
    }
    seconds = std::max(seconds, 0.0f);
    const auto sample = static_cast<off_t>(std::llrint(static_cast<double>(seconds) * m->rate));
    m->ended = mpg123_seek(m->decoder, sample, SEEK_SET) < 0;
    if (m->convert) SDL_AudioStreamClear(m->convert);
    StartCount(m, seconds, running);
    if (gAudio.audioUp && running) Mix_HookMusic(PlayMusic, m);
    return true;
}

float AudioStreamPosition(uint32_t stream) {
    if (stream == 0 || stream != gAudio.stream) return 0.0f;
    const Music* m = gAudio.music;
    return static_cast<float>(m->startSeconds + PlayedSince(m));
}

void AudioStop() {
    // Takes the mixer's lock: the callback is not running once this returns.
    if (gAudio.audioUp) Mix_HookMusic(nullptr, nullptr);
    gAudio.playing = 0;
}

void AudioStreamFree(uint32_t stream) {
    if (stream == 0 || stream != gAudio.stream) return;
    if (gAudio.audioUp) Mix_HookMusic(nullptr, nullptr);
    FreeMusic(gAudio.music);
    gAudio.music = nullptr;
    gAudio.stream = 0;
}

void AudioFree() {
    AudioStreamFree(gAudio.stream);
    if (gAudio.audioUp) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        gAudio.audioUp = false;
    }
    if (gAudio.decoderUp) {
        mpg123_exit();
        gAudio.decoderUp = false;
    }
    gAudio.initialised = false;
    gAudio.settings = AudioSettings{};
}
