// The mp3 decoder (libmpg123) over a music file held in memory: opened the
// one way the player plays the music and the data check judges it, on the
// desktop and in the browser alike.
#pragma once

#include <mpg123.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole file and the decoder's read position in it.
struct Mp3Image {
    std::vector<uint8_t> file;
    size_t position = 0;
};

// A quiet decoder over `image` (which must outlive it) that gives 16-bit
// samples at the file's own rate and channel count, with the first frame
// read: its rate and channels in `rate` and `channels`. Null when it cannot
// start or the file is no mp3 audio, with why not in `why`, the text that
// follows the file's name ("the file is not mp3 audio (...)").
mpg123_handle* OpenMp3Decoder(Mp3Image* image, long* rate, int* channels, std::string* why);
// Closes and deletes a decoder of OpenMp3Decoder (null: nothing).
void CloseMp3Decoder(mpg123_handle* decoder);
