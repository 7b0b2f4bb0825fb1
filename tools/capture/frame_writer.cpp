/*
 * A producer and one writing thread share the queue, flags and counters under a single mutex, and
 * one condition variable carries the wake-ups in both directions. StartFrameWriter comes first,
 * then QueueFrame, and FinishFrameWriter last, which joins the thread before it reads the error.
 */
#include "tools/capture/frame_writer.h"

#include <utility>

namespace {

void WriteLoop(FrameWriter* w) {
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;) {
        w->changed.wait(lock, [w] { return !w->waiting.empty() || w->closing; });
        if (w->waiting.empty()) return;  // closing, and nothing left
        CapturedFrame frame = std::move(w->waiting.front());
        w->waiting.pop_front();
        w->changed.notify_all();  // room in the queue
        // The write runs unlocked so that QueueFrame can go on filling the queue. The frame in
        // hand no longer counts towards capacity: with capacity 2, two can wait while a third is
        // written.
        lock.unlock();
        std::string error = w->write(frame);
        frame = CapturedFrame{};  // the pixels go before the lock is taken
        lock.lock();
        if (!error.empty()) {
            w->error = std::move(error);
            w->waiting.clear();
            w->changed.notify_all();
            return;
        }
        ++w->written;
        w->changed.notify_all();
    }
}

}  // namespace

void StartFrameWriter(FrameWriter* w, size_t capacity, FrameWriteFn write) {
    w->write = std::move(write);
    w->capacity = capacity < 1 ? 1 : capacity;
    // Started last, because the thread reads write without taking the lock.
    w->thread = std::thread(WriteLoop, w);
}

bool QueueFrame(FrameWriter* w, CapturedFrame frame) {
    std::unique_lock<std::mutex> lock(w->mutex);
    w->changed.wait(lock, [w] { return w->waiting.size() < w->capacity || !w->error.empty(); });
    if (!w->error.empty()) return false;
    w->waiting.push_back(std::move(frame));
    if (w->waiting.size() > w->mostWaiting) w->mostWaiting = w->waiting.size();
    w->changed.notify_all();
    return true;
}

uint64_t FramesWritten(FrameWriter* w) {
    std::lock_guard<std::mutex> lock(w->mutex);
    return w->written;
}

std::string FinishFrameWriter(FrameWriter* w) {
    if (w->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            w->closing = true;
        }
        w->changed.notify_all();
        w->thread.join();
    }
    std::lock_guard<std::mutex> lock(w->mutex);
    return w->error;
}
