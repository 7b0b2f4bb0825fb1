// The music output over SDL2_mixer (mp3 through libmpg123).
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>

namespace {

AudioHooks gHooks = DefaultAudioHooks();
bool gMuted = false;         // no device at the user's request
bool gAudioUp = false;       // SDL audio and the mixer are open
bool gInitialised = false;   // AudioInit succeeded
Mix_Music* gMusic = nullptr;
uint32_t gStream = 0;        // the one stream, 1 while it exists
uint32_t gPlaying = 0;

bool FileReadable(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

AudioHooks DefaultAudioHooks() { return AudioHooks{false, false, kAudioVersion}; }
void SetAudioHooks(const AudioHooks& hooks) { gHooks = hooks; }
void AudioSetMuted(bool muted) { gMuted = muted; }
uint32_t AudioPlayingStream() { return gPlaying; }

uint32_t AudioGetVersion() { return gHooks.version; }

bool AudioInit(int device, uint32_t frequency, uint32_t /*flags*/) {
    if (gHooks.failInit || device != -1) return false;
    if (gHooks.silent || gMuted) {
        gInitialised = true;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "velloran: audio: %s\n", SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(static_cast<int>(frequency), AUDIO_S16SYS, 2, 2048) != 0) {
        std::fprintf(stderr, "velloran: audio: %s\n", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    gAudioUp = true;
    gInitialised = true;
    return true;
}

bool AudioStart() { return gInitialised; }

uint32_t AudioStreamCreateFile(const char* path) {
    if (!gInitialised || gStream != 0 || !FileReadable(path)) return 0;
    if (gHooks.silent || gMuted) {
        gStream = 1;
        return gStream;
    }
    gMusic = Mix_LoadMUS(path);
    if (!gMusic) {
        std::fprintf(stderr, "velloran: %s: %s; playing without music\n", path, Mix_GetError());
        return 0;
    }
    gStream = 1;
    return gStream;
}

bool AudioStreamPreBuf(uint32_t stream) { return stream != 0 && stream == gStream; }

bool AudioStreamPlay(uint32_t stream, bool /*flush*/, uint32_t /*flags*/) {
    if (stream == 0 || stream != gStream) return false;
    if (gMusic && Mix_PlayMusic(gMusic, 0) != 0) return false;
    gPlaying = stream;
    return true;
}

bool AudioMusicSetPositionScaler(uint32_t stream, uint32_t /*scale*/) {
    return stream != 0 && stream == gStream;
}

void AudioStop() {
    if (gAudioUp) Mix_HaltMusic();
    gPlaying = 0;
}

void AudioStreamFree(uint32_t stream) {
    if (stream == 0 || stream != gStream) return;
    if (gMusic) {
        Mix_FreeMusic(gMusic);
        gMusic = nullptr;
    }
    gStream = 0;
}

void AudioFree() {
    if (gAudioUp) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        gAudioUp = false;
    }
    gInitialised = false;
}
