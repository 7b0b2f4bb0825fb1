// velloran-capture: records the demo frame by frame, through the demo's own
// code path, at a fixed frame rate of demo time, with no display or sound
// device. See --help.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_clock.h"
#include "app/show.h"
#include "app/virtual_clock.h"
#include "assets/data_files.h"
#include "device/screen_geometry.h"
#include "platform/command_line.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "tools/capture/capture_jobs.h"
#include "tools/capture/capture_output.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/frame_writer.h"

namespace {

// Frames read back and waiting to be written, at most: enough to ride out
// an encode slower than a render, few enough to bound the memory (a frame
// is 0.9 MB at 1x, 14.7 MB at 4x).
constexpr size_t kFramesWaiting = 4;

const char* const kUsage =
    "Usage: velloran-capture [options] --frame T --out FILE.png\n"
    "       velloran-capture [options] --from T0 --to T1 --out DIR\n"
    "       velloran-capture [options] --video FILE [--from T0] [--to T1]\n"
    "\n"
    "Records \"Vesperine x08 - Velloran Demo\" frame by frame. The demo runs its own\n"
    "start-up, loading, timeline and shutdown on a virtual clock that advances exactly\n"
    "1/fps of a second per frame, so every frame is rendered and the picture keeps\n"
    "in step with the music whatever the speed of the machine. Rendering is headless\n"
    "(Mesa's software rasterizer); no display or sound device is needed.\n"
    "\n"
    "  --frame T         write the frame the demo shows at demo time T seconds (the\n"
    "                    first frame whose demo time reaches T) as a PNG to --out\n"
    "  --from T0 --to T1 write every frame whose demo time lies in [T0, T1) as a\n"
    "                    numbered PNG sequence DIR/frame-000000.png... (--out DIR)\n"
    "  --video FILE      pipe the frames of [T0, T1) (default the whole demo) to ffmpeg\n"
    "                    and mux the music of the same range into FILE (e.g. out.mp4)\n"
    "  --fps N           frames per second of demo time (default 60)\n"
    "  --scale K         render at K times 640 x 480, K = 1 to 8 (default 1)\n"
    "  --with-loading    also record the loading sequence before demo time 0\n"
    "  --data DIR        the folder holding pr0n/ (default: the first that holds it\n"
    "                    of the working directory, the folder data/ beside the\n"
    "                    program and the installed data pack)\n"
    "  --jobs N          split the range into N consecutive segments, each rendered by\n"
    "                    a process of its own (the rasterizer's threads shared out among\n"
    "                    them; at most one per core); the frames and the video are the\n"
    "                    same as with one\n"
    "  --segment I/N     render only the I-th of N consecutive segments of the range:\n"
    "                    PNGs keep the numbers of the whole range; a video holds the\n"
    "                    segment (join the segments with ffmpeg's concat demuxer)\n"
    "  --quiet           no progress bar\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "The demo ends at 287 s; demo time 0 is the end of loading, when the music starts.\n"
    "Each PNG is written under a scratch name and renamed when whole; a video is made\n"
    "under a scratch name and replaces FILE only when ffmpeg has put every frame in it.\n"
    "A video holds every frame of the range; where the music ends sooner, or there is\n"
    "none (or none the demo would play), the rest is silent, and a line says so.\n"
    "\n"
    "Exit status:\n"
    "  0    every frame asked for was written\n"
    "  2    a wrong option, no data pack, a data file the demo cannot use, a failed\n"
    "       write or a video with a frame missing\n"
    "  130  interrupted by Ctrl-C (SIGINT): the run stops after the picture or the\n"
    "       frame in flight, writes the frames already taken, closes the video and\n"
    "       says how far it got\n"
    "  143  interrupted by SIGTERM, the same way\n"
    "A second Ctrl-C ends it at once, leaving no scratch file behind.\n";

struct Options {
    bool single = false;
    double frameTime = 0.0;
    double from = 0.0;
    double to = 287.0;
    std::string fromText, toText;  // as given, for the segments' processes
    bool range = false;
    std::string out;
    std::string video;
    uint32_t fps = kShowFrameRate;
    uint32_t scale = 1;
    bool withLoading = false;
    bool quiet = false;
    std::string data;
    uint32_t jobs = 1;
    uint32_t segment = 0;  // from 1; 0: the whole range
    uint32_t segments = 0;
};

[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "velloran-capture: %s\n", text.c_str());
    std::exit(2);
}

// Where the frames of a run go. A start-up failure (a data file the demo
// cannot use) ends the process from inside the run, after its message:
// the frames handed over before it are written first, and a video started
// is closed without taking the name of the file asked for.
struct CaptureOutput {
    FrameWriter* writer = nullptr;
    VideoPipe* video = nullptr;  // once started
};
CaptureOutput gOutput;

[[noreturn]] void EndAfterFailure(int) {
    if (gOutput.writer) {
        FinishFrameWriter(gOutput.writer);
        // A failed run: the video does not replace the file at its name.
        if (gOutput.video) FinishVideo(gOutput.video, FramesWritten(gOutput.writer), false);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(2);
}

double ParseTime(const char* name, const char* value) {
    // Plain decimals only: strtod would also take "0x10" (16), "1e3" or "inf".
    const bool decimal =
        value[0] != '\0' && std::strspn(value, "0123456789.") == std::strlen(value);
    char* end = nullptr;
    const double v = decimal ? std::strtod(value, &end) : 0.0;
    if (!decimal || end == value || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 100000.0)
        Fail(std::string(name) + " wants a time in seconds, not \"" + value + "\"");
    return v;
}

// Digits only, as every option of the three programs reads a number.
uint32_t ParseCount(const char* name, const char* value, uint32_t lo, uint32_t hi) {
    uint64_t v = 0;
    if (!ParseWholeNumber(value, lo, hi, &v))
        Fail(std::string(name) + " wants a whole number from " + std::to_string(lo) + " to " +
             std::to_string(hi) + ", not \"" + value + "\"");
    return static_cast<uint32_t>(v);
}

// A value that names a file or a folder: never empty.
std::string PathValue(const char* name, const char* value, const char* what) {
    if (value[0] == '\0') Fail(std::string(name) + " needs " + what + ", not \"\"");
    return value;
}

// Whether a frame may be written to `name`: a name ending in ".png" (in any
// case), or a device or pipe that is there already (/dev/null, /dev/stdout),
// whose name says nothing of a format.
bool NamesAPng(const std::string& name) {
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0) return true;
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

Options Parse(int argc, char** argv) {
    Options o;
    bool haveFrom = false, haveTo = false;
    for (int i = 1; i < argc; ++i) {
        // "--name=value" carries its value; "--name value" takes the next argument.
        std::string a = argv[i];
        std::string inlineValue;
        bool hasInlineValue = false;
        if (a.starts_with("--") && a.find('=') != std::string::npos) {
            inlineValue = a.substr(a.find('=') + 1);
            a.resize(a.find('='));
            hasInlineValue = true;
        }
        auto value = [&]() -> const char* {
            if (hasInlineValue) return inlineValue.c_str();
            if (i + 1 >= argc) Fail(a + " needs a value");
            return argv[++i];
        };
        const bool flag = a == "--help" || a == "-h" || a == "--version" || a == "--with-loading" ||
                          a == "--quiet";
        if (flag && hasInlineValue) Fail(a + " takes no value");
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("%s\n", VersionLine("velloran-capture").c_str());
            std::exit(0);
        } else if (a == "--frame") {
            o.single = true;
            o.frameTime = ParseTime("--frame", value());
        } else if (a == "--from") {
            o.fromText = value();
            o.from = ParseTime("--from", o.fromText.c_str());
            haveFrom = true;
        } else if (a == "--to") {
            o.toText = value();
            o.to = ParseTime("--to", o.toText.c_str());
            haveTo = true;
        } else if (a == "--out") {
            o.out = PathValue("--out", value(), "a file or a folder");
        } else if (a == "--video") {
            o.video = PathValue("--video", value(), "a file");
        } else if (a == "--fps") {
            o.fps = ParseCount("--fps", value(), 1, 1000);
        } else if (a == "--scale") {
            o.scale = ParseCount("--scale", value(), 1, kMaxRenderScale);
        } else if (a == "--with-loading") {
            o.withLoading = true;
        } else if (a == "--data") {
            o.data = PathValue("--data", value(), "a folder");
        } else if (a == "--jobs") {
            o.jobs = ParseCount("--jobs", value(), 1, 64);
        } else if (a == "--segment") {
            const std::string v = value();
            const size_t slash = v.find('/');
            if (slash == std::string::npos) Fail("--segment wants I/N, not \"" + v + "\"");
            o.segments = ParseCount("--segment", v.substr(slash + 1).c_str(), 1, 10000);
            o.segment = ParseCount("--segment", v.substr(0, slash).c_str(), 1, o.segments);
        } else if (a == "--quiet") {
            o.quiet = true;
        } else {
            Fail("unknown option \"" + a + "\" (see --help)");
        }
    }
    o.range = haveFrom || haveTo;
    if (o.single && (o.range || !o.video.empty()))
        Fail("--frame takes a single frame; use --from/--to for a sequence");
    if (!o.single && !o.range && o.video.empty()) Fail("nothing to do (see --help)");
    if (o.single && o.out.empty()) Fail("--frame needs --out FILE.png");
    // A frame is written as PNG, whatever the name says.
    if (o.single && !NamesAPng(o.out))
        Fail("--out \"" + o.out + "\": a frame is written as PNG, so its name ends in .png");
    if (o.range && o.video.empty() && o.out.empty())
        Fail("--from/--to need --out DIR or --video FILE");
    if (o.from >= o.to) Fail("--from must come before --to");
    if (o.single && (o.jobs > 1 || o.segment > 0))
        Fail("--jobs and --segment split a range, not a single --frame");
    if (o.jobs > 1 && o.segment > 0) Fail("--jobs and --segment do not go together");
    return o;
}

// Frames the loading sequence presents at this rate: the fade-in ends at the
// first frame reaching 2 s, the fade-out at the first below -0.5 s.
uint64_t LoadingFrames(uint32_t fps) {
    const uint64_t f = CaptureCounterFrequency(fps);
    uint64_t frames = 0;
    for (float start : {0.0f, 1.0f}) {
        uint64_t carry = 0;
        float t = start;
        while (start == 0.0f ? t < 2.0f : t >= -0.5f) {
            const ClockStep s = FrameClockStep(carry + 65536, f);
            carry = carry + 65536 - s.accounted;
            t = start == 0.0f ? t + s.seconds : t - s.seconds;
            ++frames;
        }
    }
    return frames;
}

// Frames whose demo time lies in [from, to): demo time is the float sum of
// the frame clock's steps, as the timeline adds them.
uint64_t DemoFrames(uint32_t fps, double from, double to) {
    const uint64_t f = CaptureCounterFrequency(fps);
    uint64_t frames = 0, carry = 0;
    float t = 0.0f;
    for (;;) {
        const ClockStep s = FrameClockStep(carry + 65536, f);
        carry = carry + 65536 - s.accounted;
        t = t + s.seconds;
        const double time = t;
        if (time >= to) return frames;
        if (time >= from) ++frames;
    }
}

// A range split by frame count into consecutive segments: each one's
// frames, and the demo times that bound them, exactly as the frames fall.
struct RangeSegment {
    double from = 0.0, to = 0.0;  // its frames' demo times lie in [from, to)
    uint64_t first = 0;           // its first frame's index in the range
    uint64_t count = 0;
};
std::vector<RangeSegment> SplitRange(uint32_t fps, double from, double to, uint32_t n) {
    const uint64_t total = DemoFrames(fps, from, to);
    std::vector<RangeSegment> parts(n);
    for (uint32_t k = 0; k < n; ++k) {
        parts[k].first = total * k / n;
        parts[k].count = total * (k + 1) / n - parts[k].first;
        parts[k].from = from;
        parts[k].to = to;
    }
    const uint64_t f = CaptureCounterFrequency(fps);
    uint64_t carry = 0, index = 0;
    uint32_t k = 0;
    float t = 0.0f;
    while (k < n) {
        const ClockStep s = FrameClockStep(carry + 65536, f);
        carry = carry + 65536 - s.accounted;
        t = t + s.seconds;
        const double time = t;
        if (time >= to) break;
        if (time < from) continue;
        for (; k < n && parts[k].first == index; ++k) {
            parts[k].from = time;
            if (k > 0) parts[k - 1].to = time;
        }
        ++index;
    }
    return parts;
}

// One line on what the video holds of the music: the music file, where it
// ends when that is inside the range, or that there is none, and why: the
// demo's own reason when it would play without the file (`fault`).
void SayWhatMusic(const std::string& music, const std::string& fault, double from, double to,
                  bool single) {
    if (single) return;
    if (!fault.empty()) {
        std::fprintf(stderr, "velloran-capture: %s: %s; the video has no sound\n",
                     ResolveDataPath(DataFileName(kFileMusic)).c_str(), fault.c_str());
        return;
    }
    if (music.empty()) {
        std::fprintf(stderr, "velloran-capture: no music file (%s): the video has no sound\n",
                     ResolveDataPath(DataFileName(kFileMusic)).c_str());
        return;
    }
    const double seconds = MusicSeconds(music);
    if (seconds < 0.0 || seconds >= to) return;
    if (seconds <= from)
        std::fprintf(stderr,
                     "velloran-capture: the music (%s) ends at %.3f s, before demo time %.3f s: "
                     "the video is silent\n",
                     music.c_str(), seconds, from);
    else
        std::fprintf(stderr,
                     "velloran-capture: the music (%s) ends at demo time %.3f s: the video is "
                     "silent from there to %.3f s\n",
                     music.c_str(), seconds, to);
}

// The demo's music check, in the capture's words: the frames do not depend
// on the music, and a video says what it holds of the music itself.
void NoteMusicForFrames(const char* path, const char* why) {
    std::fprintf(stderr, "velloran-capture: %s: %s (the demo would play without music)\n", path,
                 why);
}
void NoteMusicForVideo(const char*, const char*) {}

class Progress {
public:
    Progress(bool quiet, uint64_t total) : quiet_(quiet), total_(total), start_(Clock::now()) {}
    // `last`: the final count, shown whatever the time since the last one;
    // a negative `demoTime`: none shown.
    void Update(uint64_t done, double demoTime, bool loading, bool last = false) {
        if (quiet_) return;
        const double elapsed = Seconds();
        if (last ? done == shown_ : done != total_ && elapsed - last_ < 0.2) return;
        last_ = elapsed;
        shown_ = done;
        const double rate = elapsed > 0 ? done / elapsed : 0.0;
        const double left = rate > 0 && total_ > done ? (total_ - done) / rate : 0.0;
        const int width = 30;
        const int filled =
            total_ ? static_cast<int>(width * std::min<double>(1.0, double(done) / total_)) : 0;
        char when[32] = "";
        if (demoTime >= 0.0)
            std::snprintf(when, sizeof when, "  %s %7.2f s", loading ? "loading" : "t =", demoTime);
        std::fprintf(stderr, "\r[%.*s%.*s] frame %llu/%llu%s  %6.1f fps  %4.0f s left ", filled,
                     "##############################", width - filled,
                     "..............................", static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total_), when, rate, left);
        std::fflush(stderr);
    }
    void Finish() {
        if (!quiet_) std::fprintf(stderr, "\n");
    }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

private:
    using Clock = std::chrono::steady_clock;
    bool quiet_;
    uint64_t total_;
    Clock::time_point start_;
    double last_ = -1.0;
    uint64_t shown_ = ~uint64_t{0};  // the count last drawn
};

}  // namespace

int main(int argc, char** argv) {
    // Output into a closed pipe (velloran-capture ... 2>&1 | head -c1) is
    // dropped; the exit status stays the tool's own.
    IgnoreBrokenPipes();
    Options o = Parse(argc, argv);
    // More processes than cores only share the cores, with a whole demo's
    // memory each.
    if (const unsigned cores = CoresAvailable(); o.jobs > cores) {
        std::fprintf(stderr, "velloran-capture: --jobs %u: this machine has %u core%s; using %u\n",
                     o.jobs, cores, cores == 1 ? "" : "s", cores);
        o.jobs = cores;
    }
    // Ctrl-C and SIGTERM stop the run after the picture or the frame in
    // flight (loading looks between pictures and inside long decodes), and
    // the frames already taken are written whole; a second one ends the
    // tool at once, leaving no scratch file or folder.
    CatchInterrupts("velloran-capture", false);
    FollowParentJob();
    // Headless whatever the desktop: no window shows, nothing plays.
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!o.data.empty()) {
        struct stat st;
        if (::stat(o.data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            Fail("--data: \"" + o.data + "\" is not a folder");
    }
    if (o.range && o.video.empty()) {
        ::mkdir(o.out.c_str(), 0755);
        struct stat st;
        if (::stat(o.out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            Fail("--out: cannot make the folder \"" + o.out + "\"");
    } else {
        // A file's folder must be there before the run, not found missing
        // at its end.
        const std::string file = o.video.empty() ? o.out : o.video;
        const size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            Fail(std::string(o.video.empty() ? "--out" : "--video") + ": the folder of \"" + file +
                 "\" does not exist");
    }
    // Without --data: the working directory's pack, else the one beside or
    // installed with the program.
    std::string dataRoot = o.data;
    std::string tried;
    if (o.data.empty() && !FindDataRoot(ExecutablePath(), &dataRoot, &tried))
        Fail("no data pack: none of these folders holds pr0n: " + tried +
             "; name the folder that holds it with --data DIR");
    SetDataRoot(dataRoot);  // for the music file handed to ffmpeg

    double from = o.single ? o.frameTime : o.from;
    double to = o.single ? o.frameTime : std::min(o.to, 287.0 + 1.0 / o.fps);
    uint64_t loadingFrames = o.withLoading && !o.single ? LoadingFrames(o.fps) : 0;
    // The number of the first frame written: 0, or a segment's place in
    // the whole range (the loading frames go with the first segment).
    uint64_t firstNumber = 0;
    if (o.segment > 0) {
        const RangeSegment part = SplitRange(o.fps, from, to, o.segments)[o.segment - 1];
        if (part.count == 0)
            Fail("segment " + std::to_string(o.segment) + " of " + std::to_string(o.segments) +
                 " holds no frame: the range has only " +
                 std::to_string(DemoFrames(o.fps, from, to)) + " frames");
        from = part.from;
        to = part.to;
        if (o.segment > 1) {
            firstNumber = loadingFrames + part.first;
            loadingFrames = 0;
        }
    }
    const uint64_t total = o.single ? 1 : loadingFrames + DemoFrames(o.fps, from, to);
    Progress progress(o.quiet, total);

    const uint32_t jobs =
        static_cast<uint32_t>(std::min<uint64_t>(o.jobs, DemoFrames(o.fps, from, to)));
    if (!o.single && jobs > 1) {
        JobPlan plan;
        int framesTicket = -1;  // the scratch folder of a video's frames
        plan.program = ExecutablePath();
        if (plan.program.empty()) Fail("--jobs: cannot find the program to run it again");
        plan.fps = o.fps;
        if (o.video.empty()) {
            plan.framesDir = o.out;
        } else {
            // The frames wait next to the video, in a folder of their own.
            const size_t slash = o.video.rfind('/');
            std::string scratch =
                (slash == std::string::npos ? std::string(".") : o.video.substr(0, slash)) +
                "/.velloran-capture-XXXXXX";
            if (!::mkdtemp(scratch.data()))
                Fail("--jobs: cannot make a scratch folder next to \"" + o.video +
                     "\": " + std::strerror(errno));
            plan.framesDir = scratch;
            plan.video = o.video;
            framesTicket = RememberScratchPath(plan.framesDir.c_str(), true);
            plan.music = ResolveDataPath(DataFileName(kFileMusic));
            plan.from = from;
            plan.length = to - from;
            plan.lead = static_cast<double>(loadingFrames) / o.fps;
        }
        const std::vector<RangeSegment> parts = SplitRange(o.fps, from, to, jobs);
        for (uint32_t k = 0; k < jobs; ++k) {
            JobSegment segment;
            segment.first = k == 0 ? 0 : loadingFrames + parts[k].first;
            segment.count = parts[k].count + (k == 0 ? loadingFrames : 0);
            segment.args = {"--quiet",
                            "--fps",
                            std::to_string(o.fps),
                            "--scale",
                            std::to_string(o.scale),
                            "--segment",
                            std::to_string(k + 1) + "/" + std::to_string(jobs),
                            "--out",
                            plan.framesDir};
            segment.args.insert(segment.args.end(),
                                {"--from", o.fromText.empty() ? "0" : o.fromText, "--to",
                                 o.toText.empty() ? "287" : o.toText});
            if (o.withLoading) segment.args.push_back("--with-loading");
            if (!dataRoot.empty()) segment.args.insert(segment.args.end(), {"--data", dataRoot});
            plan.segments.push_back(std::move(segment));
        }
        // The segments advance side by side: no one demo time to show.
        const JobsResult r =
            RunJobs(plan, [&](uint64_t done) { progress.Update(done, -1.0, false); });
        ForgetScratchPath(framesTicket);  // RunJobs removed it
        progress.Update(r.written, -1.0, false, true);
        progress.Finish();
        const int signal = InterruptSignal();
        if (signal != 0) {
            std::fprintf(stderr, "velloran-capture: interrupted by %s after %llu of %llu frames",
                         InterruptName(signal), static_cast<unsigned long long>(r.written),
                         static_cast<unsigned long long>(total));
            if (r.written > 0)
                std::fprintf(stderr, "; %s holds them",
                             (o.video.empty() ? o.out : o.video).c_str());
            std::fprintf(stderr, "\n");
        }
        if (!r.message.empty()) std::fprintf(stderr, "%s\n", r.message.c_str());
        if (r.exitCode != 0) return r.exitCode;
        if (!o.video.empty()) SayWhatMusic(r.music, r.musicFault, from, to, false);
        if (!o.quiet) {
            const double secs = progress.Seconds();
            std::fprintf(stderr,
                         "velloran-capture: %llu frames in %.1f s (%.2f x real time, %u "
                         "processes)\n",
                         static_cast<unsigned long long>(r.written), secs,
                         secs > 0 ? (static_cast<double>(r.written) / o.fps) / secs : 0.0, jobs);
        }
        return 0;
    }

    VideoPipe video;
    bool videoStarted = false;
    uint64_t queued = 0;
    double lastTime = 0.0;  // demo time of the last frame taken
    std::string error;

    // Encoding and writing run on a second thread while the next frames
    // render; the read-back stays here, on the thread that owns the GL
    // context.
    FrameWriter writer;
    StartFrameWriter(&writer, kFramesWaiting, [&](const CapturedFrame& c) -> std::string {
        if (!o.video.empty()) return WriteVideoFrame(&video, c.rgb);
        if (o.single) return WritePng(o.out, c.rgb, c.width, c.height);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06llu.png",
                      static_cast<unsigned long long>(c.number));
        return WritePng(o.out + name, c.rgb, c.width, c.height);
    });

    auto take = [&](const PresentedFrame& f) -> bool {
        if (!f.drawn) {
            error = "a frame to be written was not drawn";
            return false;
        }
        CapturedFrame frame;
        frame.number = firstNumber + queued;
        frame.width = f.width;
        frame.height = f.height;
        if (!f.read(&frame.rgb)) {
            error = "could not read the frame back";
            return false;
        }
        if (!o.video.empty() && !videoStarted) {
            // The music starts at demo time 0; with the loading frames in
            // front, it is delayed by their length.
            const double lead = static_cast<double>(loadingFrames) / o.fps;
            error = StartVideo(&video, o.video, f.width, f.height, o.fps,
                               ResolveDataPath(DataFileName(kFileMusic)), from, to - from, lead);
            if (!error.empty()) return false;
            videoStarted = true;
            gOutput.video = &video;
        }
        // False once a write has failed; its error comes from the writer.
        if (!QueueFrame(&writer, std::move(frame))) return false;
        ++queued;
        lastTime = f.demoTime;
        progress.Update(queued, f.demoTime, f.loading);
        return true;
    };

    CaptureSettings settings;
    settings.fps = o.fps;
    settings.device.scale = o.scale;
    settings.dataRoot = dataRoot;
    settings.noMusic = o.video.empty() ? NoteMusicForFrames : NoteMusicForVideo;
    // Frames before the first one written are run but not drawn.
    settings.drawLoading = loadingFrames > 0;
    settings.startAt = static_cast<float>(from);
    settings.drawFrame = [&](float t) {
        const double time = t;
        return time >= from && (o.single || time < to);
    };
    settings.exitProcess = EndAfterFailure;
    gOutput.writer = &writer;
    bool done = false;
    RunCapture(settings, [&](const PresentedFrame& f) {
        if (InterruptSignal() != 0) done = true;
        if (done) return SinkAnswer::Stop;
        if (f.loading) {
            if (loadingFrames > 0 && !take(f)) done = true;
            return done ? SinkAnswer::Stop : SinkAnswer::Continue;
        }
        const double t = f.demoTime;
        if (o.single) {
            if (t < from) return SinkAnswer::Continue;
            take(f);
            done = true;
            return SinkAnswer::Stop;
        }
        if (t >= to) {
            done = true;
            return SinkAnswer::Stop;
        }
        if (t >= from && !take(f)) done = true;
        return done ? SinkAnswer::Stop : SinkAnswer::Continue;
    });
    gOutput = CaptureOutput{};
    // Every frame handed over is written before the end is reported.
    const std::string writeError = FinishFrameWriter(&writer);
    if (error.empty()) error = writeError;
    const uint64_t written = FramesWritten(&writer);
    progress.Update(written, lastTime, false, true);
    progress.Finish();

    if (videoStarted) {
        // When ffmpeg failed, its own account explains a write that failed.
        // The video replaces the file at its name only after a run that went
        // well, or that a signal stopped with the frames taken.
        const std::string finish = FinishVideo(&video, written, error.empty());
        if (!finish.empty()) error = finish;
    }
    const int signal = InterruptSignal();
    if (signal != 0) {
        // The frames taken before the signal are written, each whole, and a
        // video is closed after the last of them.
        std::fprintf(stderr, "velloran-capture: interrupted by %s after %llu of %llu frames",
                     InterruptName(signal), static_cast<unsigned long long>(written),
                     static_cast<unsigned long long>(total));
        if (written > 0)
            std::fprintf(stderr, " (up to demo time %.3f s); %s holds them", lastTime,
                         (o.video.empty() ? o.out : o.video).c_str());
        std::fprintf(stderr, "\n");
        if (!error.empty()) std::fprintf(stderr, "velloran-capture: %s\n", error.c_str());
        return InterruptExitCode(signal);
    }
    if (!error.empty()) Fail(error);
    if (written == 0) Fail("the demo ended before the time asked for");
    if (videoStarted) SayWhatMusic(video.music, video.musicFault, from, to, o.single);
    if (!o.quiet) {
        const double secs = progress.Seconds();
        std::fprintf(stderr, "velloran-capture: %llu frames in %.1f s (%.2f x real time)\n",
                     static_cast<unsigned long long>(written), secs,
                     secs > 0 ? (static_cast<double>(written) / o.fps) / secs : 0.0);
    }
    return 0;
}
