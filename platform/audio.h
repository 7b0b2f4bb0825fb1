// The music output: streams one mp3 file to the default audio device. The
// calls mirror what the demo asks of its audio library that does something
// here (its start, prebuffering and position scaler have nothing to do).
// Streams are numbered from 1; 0 means "no stream".
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kAudioVersion = 0x20001;  // the version the demo checks for

uint32_t AudioGetVersion();
// Opens the default output (device -1) at `frequency` Hz. False on failure,
// with the sound system's own reason in AudioLastError ("" when it gave none).
bool AudioInit(int device, uint32_t frequency, uint32_t flags);
const char* AudioLastError();
// A stream playing the whole file, or 0 when it is missing or unreadable.
uint32_t AudioStreamCreateFile(const char* path);
bool AudioStreamPlay(uint32_t stream, bool flush, uint32_t flags);
// Stops feeding the device until the next AudioStreamPlay, which goes on
// from the same place.
bool AudioStreamPause(uint32_t stream);
// Puts the music at `seconds` from its start (past its end: silence),
// playing on from there if it was playing.
bool AudioStreamSeek(uint32_t stream, float seconds);
// Where the music is, in seconds from its start: where it was last put
// (AudioStreamPlay from the start, AudioStreamSeek) plus the time it has
// played since, as far as the device has been fed. 0 for no stream.
float AudioStreamPosition(uint32_t stream);
void AudioStop();
void AudioStreamFree(uint32_t stream);
void AudioFree();

// What the demo makes of the music file at `path` (a resolved path), with
// no sound device: "" when it would play, else why not, the text the demo
// prints before "; playing without music". When it plays, `seconds` is its
// length and `rate` and `channels` its format.
struct MusicFileFacts {
    float seconds = 0.0f;
    long rate = 0;
    int channels = 0;
};
std::string AudioCheckMusicFile(const char* path, MusicFileFacts* facts);

// How the output behaves for one run of the demo.
struct AudioSettings {
    // False: no device is opened and nothing is heard; the calls still
    // succeed and the music file is still checked (capture, tests).
    bool enabled = true;
    // Stand-ins for a machine without a sound device and for another
    // library version, so the start-up checks can be exercised.
    bool failInit = false;
    uint32_t version = kAudioVersion;  // what AudioGetVersion reports
    // Told why the music file cannot be played (its path and the reason);
    // null: the player's line on standard error ("...; playing without music").
    void (*noMusic)(const char* path, const char* why) = nullptr;
    bool operator==(const AudioSettings&) const = default;
};
// Applies `settings` until AudioFree, which goes back to the defaults.
void AudioUse(const AudioSettings& settings);
// What the output did, for tests: the stream last played, if any.
uint32_t AudioPlayingStream();
