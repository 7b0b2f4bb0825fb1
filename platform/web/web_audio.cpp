// The music output in a web page: the browser decodes the mp3 and plays it
// through WebAudio (library_velloran.js). The calls and the settings behave
// as on the desktop; the music file goes through the same checks first.
#include <cstdio>
#include <string>

#include "platform/audio.h"
#include "platform/read_data_file.h"
#include "platform/web/web_page.h"

namespace {

AudioSettings gSettings;
bool gOpen = false;         // the WebAudio output is open
bool gInitialised = false;  // AudioInit succeeded
uint32_t gStream = 0;       // the one stream, 1 while it exists
uint32_t gPlaying = 0;
std::string gInitError;  // why the last AudioInit failed

}  // namespace

void AudioUse(const AudioSettings& settings) { gSettings = settings; }
uint32_t AudioPlayingStream() { return gPlaying; }

uint32_t AudioGetVersion() { return gSettings.version; }

bool AudioInit(int device, uint32_t frequency, uint32_t /*flags*/) {
    gInitError.clear();
    if (gSettings.failInit || device != -1) return false;
    if (gSettings.enabled) {
        if (!WebAudioOpen(frequency)) {
            gInitError = "the browser's audio output cannot be opened";
            return false;
        }
        gOpen = true;
    }
    gInitialised = true;
    return true;
}

const char* AudioLastError() { return gInitError.c_str(); }

bool AudioStart() { return gInitialised; }

uint32_t AudioStreamCreateFile(const char* path) {
    if (!gInitialised || gStream != 0) return 0;
    const std::string why = CheckDataFile(path, DataKind::Music);
    if (!why.empty()) {
        std::fprintf(stderr, "velloran: %s: %s; playing without music\n", path, why.c_str());
        return 0;
    }
    if (gOpen && !WebAudioLoad(path)) return 0;
    gStream = 1;
    return gStream;
}

bool AudioStreamPreBuf(uint32_t stream) { return stream != 0 && stream == gStream; }

bool AudioStreamPlay(uint32_t stream, bool /*flush*/, uint32_t /*flags*/) {
    if (stream == 0 || stream != gStream) return false;
    if (gOpen && !WebAudioPlay()) return false;
    gPlaying = stream;
    return true;
}

bool AudioStreamPause(uint32_t stream) {
    if (stream == 0 || stream != gStream) return false;
    if (gOpen) WebAudioPause();
    gPlaying = 0;
    return true;
}

bool AudioStreamSeek(uint32_t stream, float seconds) {
    if (stream == 0 || stream != gStream) return false;
    if (gOpen) WebAudioSeek(seconds);
    return true;
}

float AudioStreamPosition(uint32_t stream) {
    if (stream == 0 || stream != gStream || !gOpen) return 0.0f;
    return static_cast<float>(WebAudioPosition());
}

bool AudioMusicSetPositionScaler(uint32_t stream, uint32_t /*scale*/) {
    return stream != 0 && stream == gStream;
}

void AudioStop() {
    if (gOpen) WebAudioStop();
    gPlaying = 0;
}

void AudioStreamFree(uint32_t stream) {
    if (stream == 0 || stream != gStream) return;
    gStream = 0;
}

void AudioFree() {
    AudioStreamFree(gStream);
    if (gOpen) {
        WebAudioClose();
        gOpen = false;
    }
    gInitialised = false;
    gSettings = AudioSettings{};
}
