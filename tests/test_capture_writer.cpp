// The capture tool's second thread: frames are encoded and written there,
// in order, while the next ones render; a failed write ends the run once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "process_support.h"
#include "textures/picture_decode.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/frame_writer.h"

namespace {

CapturedFrame Numbered(uint64_t n) {
    CapturedFrame f;
    f.number = n;
    f.width = 2;
    f.height = 1;
    f.rgb = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 7, 1, 2, 3};
    return f;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(CaptureWriter, EveryFrameIsWrittenInTheOrderQueued) {
    struct Case {
        uint64_t frames;
        size_t capacity;
        int slowEvery;  // every n-th write sleeps, so the queue fills up
    };
    for (const Case c : {Case{1, 1, 1}, Case{60, 1, 3}, Case{300, 4, 7}, Case{300, 4, 1000}}) {
        std::vector<uint64_t> seen;
        bool contentsMatch = true;
        FrameWriter w;
        StartFrameWriter(&w, c.capacity, [&](const CapturedFrame& f) {
            seen.push_back(f.number);
            contentsMatch = contentsMatch && f.rgb == Numbered(f.number).rgb;
            if (f.number % c.slowEvery == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return std::string();
        });
        for (uint64_t n = 0; n < c.frames; ++n) ASSERT_TRUE(QueueFrame(&w, Numbered(n)));
        // Finishing right after the last frame loses none of those waiting.
        EXPECT_EQ(FinishFrameWriter(&w), "");
        ASSERT_EQ(seen.size(), c.frames) << "capacity " << c.capacity;
        for (uint64_t n = 0; n < c.frames; ++n) ASSERT_EQ(seen[n], n);
        EXPECT_TRUE(contentsMatch);
        EXPECT_EQ(FramesWritten(&w), c.frames);
        EXPECT_GE(w.mostWaiting, 1u);
        EXPECT_LE(w.mostWaiting, c.capacity);
    }
}

TEST(CaptureWriter, FirstFailedWriteStopsTheWritingAndIsTheErrorReturned) {
    const uint64_t failAt = 5;
    const size_t capacity = 2;
    std::vector<uint64_t> seen;
    FrameWriter w;
    StartFrameWriter(&w, capacity, [&](const CapturedFrame& f) {
        seen.push_back(f.number);
        if (f.number >= failAt) return "disk full at frame " + std::to_string(f.number);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string();
    });
    uint64_t refused = 0;
    bool wasRefused = false;
    for (uint64_t n = 0; n < 100 && !wasRefused; ++n) {
        wasRefused = !QueueFrame(&w, Numbered(n));
        refused = n;
    }
    // The producer is refused soon after the failure: no more than the
    // queue's worth of frames plus the one being written can follow it.
    ASSERT_TRUE(wasRefused);
    EXPECT_GT(refused, failAt);
    EXPECT_LE(refused, failAt + capacity + 2);
    // Refused again later, and the error stays the first one.
    EXPECT_FALSE(QueueFrame(&w, Numbered(refused + 1)));
    EXPECT_EQ(FinishFrameWriter(&w), "disk full at frame 5");
    EXPECT_EQ(FinishFrameWriter(&w), "disk full at frame 5");
    ASSERT_EQ(seen.size(), failAt + 1);
    for (uint64_t n = 0; n <= failAt; ++n) EXPECT_EQ(seen[n], n);
    EXPECT_EQ(FramesWritten(&w), failAt);
}

namespace {

using process_support::Command;
using process_support::Outcome;
using process_support::RunCaptureTool;
using process_support::RunToEnd;
using process_support::TempFolder;

std::string FrameFile(const std::filesystem::path& dir, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", n);
    return (dir / name).string();
}

// The frames whose demo time lies in [from, to), read back in this process
// by the capture session, one after the other on the rendering thread.
std::vector<std::vector<uint8_t>> SessionFrames(double from, double to) {
    std::vector<std::vector<uint8_t>> frames;
    CaptureSettings settings{.fps = 60};
    settings.dataRoot = VELLORAN_TEST_DATA_DIR;
    settings.drawLoading = false;
    settings.drawFrame = [&](float t) { return t >= from && t < to; };
    RunCapture(settings, [&](const PresentedFrame& f) {
        if (f.loading || f.demoTime < from) return SinkAnswer::Continue;
        if (f.demoTime >= to) return SinkAnswer::Stop;
        frames.emplace_back();
        EXPECT_TRUE(f.read(&frames.back()));
        return SinkAnswer::Continue;
    });
    return frames;
}

// A PNG file's pixels as RGB bytes, top row first.
std::vector<uint8_t> DecodedRgb(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    Picture p;
    std::string fault;
    EXPECT_TRUE(DecodePng(bytes.data(), bytes.size(), &p, &fault)) << path << ": " << fault;
    std::vector<uint8_t> rgb;
    for (uint32_t argb : p.pixels) {
        rgb.push_back(static_cast<uint8_t>(argb >> 16));
        rgb.push_back(static_cast<uint8_t>(argb >> 8));
        rgb.push_back(static_cast<uint8_t>(argb));
    }
    return rgb;
}

}  // namespace

// The tool reads back on the rendering thread and encodes and writes on the
// other: the files hold, in order and pixel for pixel, the frames the
// session reads back one after the other.
TEST(CaptureWriter, PngSequenceHoldsTheSessionsFramesInOrder) {
    const double from = 8.0, to = 8.1;
    TempFolder dir;
    const Outcome r = RunCaptureTool({"--from", "8", "--to", "8.1", "--out", dir.path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto frames = SessionFrames(from, to);
    // A tenth of a second at 60 fps: 6 frames, or 7 when the float demo
    // times fall just inside both ends.
    ASSERT_GE(frames.size(), 6u);
    ASSERT_LE(frames.size(), 7u);
    const int count = static_cast<int>(frames.size());
    for (int n = 0; n < count; ++n) {
        const std::vector<uint8_t> png = DecodedRgb(FrameFile(dir.path, n));
        ASSERT_EQ(png.size(), 640u * 480u * 3u) << "frame " << n;
        EXPECT_TRUE(png == frames[n]) << "frame " << n;
    }
    EXPECT_FALSE(std::filesystem::exists(FrameFile(dir.path, count)));
    // Neighbouring frames differ (the captions move), so order shows.
    EXPECT_FALSE(frames[0] == frames[5]);
}

// A write that fails in the middle of a sequence (the fourth frame's name is
// taken by a folder) is reported once, the run ends with the tool's failure
// status, the frames before it are on disk and none after it are written.
TEST(CaptureWriter, WriteErrorMidRunIsReportedOnceAndEndsTheRun) {
    TempFolder dir;
    std::filesystem::create_directories(std::filesystem::path(FrameFile(dir.path, 3)) / "taken");
    const Outcome r = RunCaptureTool({"--from", "8", "--to", "8.2", "--out", dir.path.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(Count(r.err, "velloran-capture:"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "cannot write " + FrameFile(dir.path, 3)), 1u) << r.err;
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(DecodedRgb(FrameFile(dir.path, n)).size(), 640u * 480u * 3u) << "frame " << n;
    for (int n = 4; n < 12; ++n) EXPECT_FALSE(std::filesystem::exists(FrameFile(dir.path, n))) << n;
}

// Values the tool once took silently: a hexadecimal time read as 16 s, an
// empty data folder read as the working directory. Each is refused with
// its one line and the usage-error status, before anything runs.
TEST(CaptureWriter, MalformedValuesAreRefusedBeforeTheRun) {
    TempFolder dir;
    const std::string out = (dir.path / "f.png").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--frame", "0x10", "--out", out},
        {"--frame", "1e1", "--out", out},
        {"--frame", "inf", "--out", out},
        {"--data", "", "--frame", "1", "--out", out},
        // An output folder that is not there is found before the run.
        {"--out", (dir.path / "none" / "f.png").string(), "--frame", "1"},
        {"--video", (dir.path / "none" / "v.mp4").string(), "--to", "1"},
    };
    for (const std::vector<std::string>& args : cases) {
        Command c;
        c.argv = {VELLORAN_CAPTURE_BINARY, "--quiet"};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        const Outcome r = RunToEnd(c);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1] << ": " << r.err;
        EXPECT_EQ(Count(r.err, "velloran-capture: "), 1u) << r.err;
        EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
