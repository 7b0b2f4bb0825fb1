// Where captured frames go: PNG files, or raw frames piped to ffmpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"

// Writes RGB pixels (top row first) as an 8-bit PNG. Returns an error text,
// empty on success.
std::string WritePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width,
                     uint32_t height);

// An ffmpeg process reading raw RGB frames on its standard input and
// writing `out`, with the music from `music` trimmed to [from, from + length)
// when the demo would play it. Started without a shell: arguments go
// straight to ffmpeg. The music is what the demo makes of it: a file the
// demo would play without (no mp3 it can decode, a FIFO, too large...) is
// not given to ffmpeg either, and the video has no sound. What ffmpeg says
// goes to a scratch file; when it fails, the error names the output and
// the music and quotes the few lines that explain why.
//
// ffmpeg writes under a scratch name beside `out`, which becomes `out` only
// when ffmpeg has ended well with every frame in it (FinishVideo): a failed
// run leaves the file that was there before as it was. While it runs, the
// scratch file and ffmpeg are registered for an ending at once
// (platform/interrupt.h).
struct VideoPipe {
    int pid = -1;
    int fd = -1;
    int log = -1;       // ffmpeg's standard error, an unlinked scratch file
    int progress = -1;  // its progress report (frame=N lines), likewise
    std::string out;
    std::string music;       // empty when the video has no music
    std::string musicFault;  // why an existing music file is not in it, "" otherwise
    OutputFilePlan file;
    int fileTicket = -1, childTicket = -1;
};
// `lead` seconds of silence come before the music (frames before demo time 0).
std::string StartVideo(VideoPipe* pipe, const std::string& out, uint32_t width, uint32_t height,
                       uint32_t fps, const std::string& music, double from, double length,
                       double lead);
std::string WriteVideoFrame(VideoPipe* pipe, const std::vector<uint8_t>& rgb);
// Closes the pipe and waits for ffmpeg; returns an error text, empty when
// ffmpeg ended well and reports exactly `framesSent` frames in the file.
// The video replaces `out` only then, and when `keep` holds (the run did
// what it could: not `keep` after a failure elsewhere); otherwise it is
// removed.
std::string FinishVideo(VideoPipe* pipe, uint64_t framesSent, bool keep);
// The last "frame=N" of ffmpeg's progress report, -1 when there is none.
int64_t LastFrameCount(const std::string& progress);
// The length of an mp3 file in seconds, -1 when it cannot be decoded.
double MusicSeconds(const std::string& path);

// A scratch file for another process's messages, already unlinked; -1 when
// none can be made.
int ScratchFile();
// Everything in the file `fd` holds, from its start.
std::string ReadAll(int fd);

// The lines of ffmpeg's output worth showing: the first two and the last
// three (the cause tends to come first, the consequence last), without
// repeat notices, each indented on a line of its own. Empty for no output.
std::string ExplainingLines(const std::string& output);
