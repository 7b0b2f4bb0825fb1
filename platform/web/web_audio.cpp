// The music output in a web page: the page streams the mp3 of its pack and
// the browser decodes and plays it (library_velloran.js). The calls and the
// settings behave as on the desktop; a music file of the program's own file
// system goes through the same checks first.
#include <cstdio>
#include <string>

#include "platform/audio.h"
#include "platform/read_data_file.h"
#include "platform/web/web_page.h"

namespace {

AudioSettings gSettings;
bool gOpen = false;         // the page's music output is open
bool gInitialised = false;  // AudioInit succeeded
uint32_t gStream = 0;       // the one stream, 1 while it exists
uint32_t gPlaying = 0;

}  // namespace

void AudioUse(const AudioSettings& settings) { gSettings = settings; }
uint32_t AudioPlayingStream() { return gPlaying; }

uint32_t AudioGetVersion() { return gSettings.version; }

bool AudioInit(int device, uint32_t frequency, uint32_t /*flags*/) {
    if (gSettings.failInit || device != -1) return false;
    if (gSettings.enabled) {
        if (!WebMusicOpen(frequency)) return false;
        gOpen = true;
    }
    gInitialised = true;
    return true;
}

// After a failed AudioInit: the page's output is the only part that can
// fail with a reason of its own.
const char* AudioLastError() {
    const bool outputFailed = gSettings.enabled && !gSettings.failInit && !gInitialised;
    return outputFailed ? "the browser's audio output cannot be opened" : "";
}

uint32_t AudioStreamCreateFile(const char* path) {
    if (!gInitialised || gStream != 0) return 0;
    if (WebPageStreamsMusic(path)) {
        if (gOpen && !WebMusicLoad(path)) return 0;
        gStream = 1;
        return gStream;
    }
    const std::string why = CheckDataFile(path, DataKind::Music);
    if (!why.empty()) {
        std::fprintf(stderr, "velloran: %s: %s; playing without music\n", path, why.c_str());
        return 0;
    }
    if (gOpen && !WebMusicLoad(path)) return 0;
    gStream = 1;
    return gStream;
}

bool AudioStreamPlay(uint32_t stream, bool /*flush*/, uint32_t /*flags*/) {
    if (stream == 0 || stream != gStream) return false;
    if (gOpen && !WebMusicPlay()) return false;
    gPlaying = stream;
    return true;
}

bool AudioStreamPause(uint32_t stream) {
    if (stream == 0 || stream != gStream) return false;
    if (gOpen) WebMusicPause();
    gPlaying = 0;
    return true;
}

bool AudioStreamSeek(uint32_t stream, float seconds) {
    if (stream == 0 || stream != gStream) return false;
    if (gOpen) WebMusicSeek(seconds);
    return true;
}

float AudioStreamPosition(uint32_t stream) {
    if (stream == 0 || stream != gStream || !gOpen) return 0.0f;
    return static_cast<float>(WebMusicPosition());
}

void AudioStop() {
    if (gOpen) WebMusicStop();
    gPlaying = 0;
}

void AudioStreamFree(uint32_t stream) {
    if (stream == 0 || stream != gStream) return;
    gStream = 0;
}

void AudioFree() {
    AudioStreamFree(gStream);
    if (gOpen) {
        WebMusicClose();
        gOpen = false;
    }
    gInitialised = false;
    gSettings = AudioSettings{};
}
