// Encoding and writing captured frames on a thread of their own, while the
// demo renders the next frames. The read-back stays on the rendering thread
// (the GL context lives there); what follows it — PNG encoding, file
// writes, the pipe to ffmpeg — runs here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A frame read back, waiting to be written.
struct CapturedFrame {
    uint64_t number = 0;  // position in the output, from 0
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first
};

// Writes one frame; returns an error text, empty on success.
using FrameWriteFn = std::function<std::string(const CapturedFrame&)>;

// The frames wait in a bounded queue and are written one at a time in the
// order they were queued. The first write that fails ends the writing: the
// frames still waiting and any queued later are dropped, and its error is
// the one FinishFrameWriter returns.
struct FrameWriter {
    FrameWriteFn write;
    size_t capacity = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CapturedFrame> waiting;
    bool closing = false;
    std::string error;  // the first failure
    uint64_t written = 0;
    size_t mostWaiting = 0;  // the queue's high-water mark
};

// Starts the writing thread; at most `capacity` (at least 1) frames wait.
void StartFrameWriter(FrameWriter* w, size_t capacity, FrameWriteFn write);
// Hands a frame over, waiting while the queue is full. False once a write
// has failed: the frame is dropped and the caller should stop.
bool QueueFrame(FrameWriter* w, CapturedFrame frame);
// Frames written so far.
uint64_t FramesWritten(FrameWriter* w);
// Writes every frame still waiting (unless a write failed), stops the
// thread and returns the first error, empty when every frame was written.
std::string FinishFrameWriter(FrameWriter* w);
