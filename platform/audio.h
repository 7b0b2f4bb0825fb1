// The music output: streams one mp3 file to the default audio device. The
// calls mirror what the demo asks of its audio library and nothing more.
// Streams are numbered from 1; 0 means "no stream".
#pragma once

#include <cstdint>

constexpr uint32_t kAudioVersion = 0x20001;   // the version the demo checks for

uint32_t AudioGetVersion();
// Opens the default output (device -1) at `frequency` Hz. False on failure.
bool AudioInit(int device, uint32_t frequency, uint32_t flags);
bool AudioStart();
// A stream playing the whole file, or 0 when it is missing or unreadable.
uint32_t AudioStreamCreateFile(const char* path);
bool AudioStreamPreBuf(uint32_t stream);
bool AudioStreamPlay(uint32_t stream, bool flush, uint32_t flags);
bool AudioMusicSetPositionScaler(uint32_t stream, uint32_t scale);
void AudioStop();
void AudioStreamFree(uint32_t stream);
void AudioFree();

// Muted: no audio device is opened, AudioInit succeeds, and the calls keep
// their answers (a readable music file still gives a stream), so the demo
// runs with the same timing in silence. Set before AudioInit.
void AudioSetMuted(bool muted);

// Tests and the capture tool can replace the output with a silent one that
// succeeds (or fails to initialise) without a sound device.
struct AudioHooks {
    bool silent;          // no device is opened; streams are still checked
    bool failInit;        // AudioInit reports failure
    uint32_t version;     // what AudioGetVersion reports
};
void SetAudioHooks(const AudioHooks& hooks);
AudioHooks DefaultAudioHooks();
// What the output did, for tests: the stream last played, if any.
uint32_t AudioPlayingStream();
