// Where captured frames go: PNG files, or raw frames piped to ffmpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes RGB pixels (top row first) as an 8-bit PNG. Returns an error text,
// empty on success.
std::string WritePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width,
                     uint32_t height);

// An ffmpeg process reading raw RGB frames on its standard input and
// writing `out`, with the music from `music` trimmed to [from, from + length)
// when the file exists. Started without a shell: arguments go straight to
// ffmpeg. The music passes the same checks as every data file before ffmpeg
// is given it (a FIFO would stall ffmpeg). What ffmpeg says goes to a
// scratch file; when it fails, the error names the output and the music and
// quotes the few lines that explain why.
struct VideoPipe {
    int pid = -1;
    int fd = -1;
    int log = -1;       // ffmpeg's standard error, an unlinked scratch file
    int progress = -1;  // its progress report (frame=N lines), likewise
    std::string out;
    std::string music;  // empty when the video has no music
};
// `lead` seconds of silence come before the music (frames before demo time 0).
std::string StartVideo(VideoPipe* pipe, const std::string& out, uint32_t width, uint32_t height,
                       uint32_t fps, const std::string& music, double from, double length,
                       double lead);
std::string WriteVideoFrame(VideoPipe* pipe, const std::vector<uint8_t>& rgb);
// Closes the pipe and waits for ffmpeg; returns an error text, empty when
// ffmpeg ended well and reports exactly `framesSent` frames in the file.
std::string FinishVideo(VideoPipe* pipe, uint64_t framesSent);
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
