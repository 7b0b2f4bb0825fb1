// A capture spread over processes (--jobs N), each a real run of the tool:
// the files and the video equal those of one process over ranges whose
// segment boundaries fall inside the comet trails (whose trails carry from
// frame to frame) and across a window boundary; a failing segment ends the
// run with its message; SIGTERM ends every process and leaves whole files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process_support.h"
#include "textures/picture_decode.h"

namespace fs = std::filesystem;

namespace {

using process_support::Outcome;
using process_support::RunCaptureTool;
using process_support::TempFolder;

std::vector<char> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A file left in the output folder decodes as a whole PNG.
void ExpectWholePng(const fs::path& file) {
    const std::vector<char> bytes = Bytes(file);
    Picture p;
    std::string fault;
    EXPECT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &p, &fault))
        << file.filename().string() << ": " << fault;
}

bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// One digest per decoded video frame, in order.
std::vector<std::string> DecodedFrameDigests(const fs::path& video) {
    const std::string command = "ffmpeg -v error -i '" + video.string() +
                                "' -map 0:v -f framemd5 -pix_fmt rgb24 - 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    std::vector<std::string> digests;
    if (!p) return digests;
    char line[512];
    while (std::fgets(line, sizeof line, p))
        if (line[0] != '#') {
            const std::string text = line;
            digests.push_back(text.substr(text.rfind(',') + 1));
        }
    ::pclose(p);
    return digests;
}

// A process's /proc stat line, or "" once the process is gone: a read of a
// process that exits under it fails (ESRCH), which a stream would throw for.
std::string ProcStat(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    // Processes come and go while /proc is read: an entry that vanishes
    // mid-read is skipped, never an error.
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& e = *it;
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ProcStat(e.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

bool Alive(pid_t pid) {
    const std::string stat = ProcStat(fs::path("/proc") / std::to_string(pid) / "stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

}  // namespace

// The same PNG files, byte for byte and under the same names, from one
// process and from several: segments that start inside the comet trails
// (whose trails are the last 16 frames' positions) and one that crosses the
// trails' first frame, with the loading frames in front or not.
TEST(CaptureJobs, PngFilesAreTheSameAsFromOneProcess) {
    struct Case {
        std::vector<std::string> args;
        const char* jobs;
    };
    const Case cases[] = {
        {{"--from", "155.95", "--to", "156.2"}, "3"},
        {{"--fps", "20", "--from", "0", "--to", "0.3", "--with-loading"}, "2"},
    };
    for (const Case& c : cases) {
        TempFolder one, several;
        std::vector<std::string> a = c.args;
        a.insert(a.end(), {"--out", one.path.string()});
        const Outcome r1 = RunCaptureTool(a);
        ASSERT_EQ(r1.exitCode, 0) << r1.err;
        a = c.args;
        a.insert(a.end(), {"--jobs", c.jobs, "--out", several.path.string()});
        const Outcome rn = RunCaptureTool(a);
        ASSERT_EQ(rn.exitCode, 0) << rn.err;
        const std::set<std::string> names = Names(one.path);
        ASSERT_GE(names.size(), 6u) << c.args[1];
        EXPECT_EQ(Names(several.path), names);
        for (const std::string& name : names)
            EXPECT_TRUE(Bytes(one.path / name) == Bytes(several.path / name)) << name;
    }
}

// A video made by two processes decodes to the same frames as one made by
// one; the scratch folder of the frames is gone afterwards.
TEST(CaptureJobs, VideoDecodesToTheSameFramesAsFromOneProcess) {
    if (!OnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder dir;
    const fs::path one = dir.path / "one.mp4", two = dir.path / "two.mp4";
    const std::vector<std::string> range = {"--fps", "30", "--from", "155.8", "--to", "156.3"};
    std::vector<std::string> a = range;
    a.insert(a.end(), {"--video", one.string()});
    const Outcome r1 = RunCaptureTool(a);
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    a = range;
    a.insert(a.end(), {"--jobs", "2", "--video", two.string()});
    const Outcome r2 = RunCaptureTool(a);
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    const std::vector<std::string> d1 = DecodedFrameDigests(one), d2 = DecodedFrameDigests(two);
    EXPECT_EQ(d1.size(), 15u);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(Names(dir.path), (std::set<std::string>{"one.mp4", "two.mp4"}));
}

// A segment that cannot write a frame (its name is taken by a folder) ends
// the whole run with that segment's message and status; the other
// segment's files are whole.
TEST(CaptureJobs, AFailingSegmentEndsTheRunWithItsMessage) {
    TempFolder dir;
    const fs::path taken = dir.path / "frame-000009.png";
    fs::create_directories(taken / "in-the-way");
    const Outcome r =
        RunCaptureTool({"--from", "8", "--to", "8.2", "--jobs", "2", "--out", dir.path.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write " + taken.string()), std::string::npos) << r.err;
    for (const std::string& name : Names(dir.path)) {
        if (name == "frame-000009.png") continue;
        ExpectWholePng(dir.path / name);
    }
}

// SIGTERM to the tool reaches every segment's process (each has a process
// group of its own, so only the tool passes it on): all of them end within
// seconds, the tool exits 143, and every file left is a whole frame.
TEST(CaptureJobs, SigtermEndsEveryProcessPromptlyWithWholeFiles) {
    TempFolder dir;
    const std::string out = dir.path.string();
    std::vector<std::string> args = {VELLORAN_CAPTURE_BINARY,
                                     "--data",
                                     VELLORAN_TEST_DATA_DIR,
                                     "--quiet",
                                     "--from",
                                     "150",
                                     "--to",
                                     "200",
                                     "--jobs",
                                     "2",
                                     "--out",
                                     out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Both segments under way: the first frame of each on disk (3000
    // frames, the second segment from frame 1500).
    const auto started = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(120)) {
        children = ChildrenOf(pid);
        if (children.size() == 2 && fs::exists(dir.path / "frame-000000.png") &&
            fs::exists(dir.path / "frame-001500.png"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(children.size(), 2u);
    ::kill(pid, SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - signalled < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        for (pid_t c : children) ::kill(c, SIGKILL);
        FAIL() << "the tool did not end within 10 s of SIGTERM";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
    for (pid_t c : children) EXPECT_FALSE(Alive(c)) << "segment process " << c << " still runs";
    for (const std::string& name : Names(dir.path)) {
        ASSERT_EQ(name.rfind("frame-", 0), 0u) << "left in the folder: " << name;
        ExpectWholePng(dir.path / name);
    }
}
