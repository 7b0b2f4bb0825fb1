#include "tools/capture/capture_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <mpg123.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/read_data_file.h"
#include "textures/picture_encode.h"

extern char** environ;

std::string WritePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width,
                     uint32_t height) {
    if (rgb.size() != static_cast<size_t>(width) * height * 3) return "frame has the wrong size";
    // Captures are written by the thousand: the fastest deflate level and
    // the quick row filtering.
    const std::vector<uint8_t> file = EncodePngBytes(rgb.data(), width, height, false, 1, true);
    if (file.empty()) return "cannot encode " + path;
    // Under a scratch name until whole: a frame on disk is always complete.
    return WriteOutputFile(path, file.data(), file.size());
}

int ScratchFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/velloran-capture-XXXXXX";
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(templ.c_str());
    return fd;
}

std::string ReadAll(int fd) {
    std::string text;
    if (::lseek(fd, 0, SEEK_SET) != 0) return text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

std::string ExplainingLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find_first_of("\r\n", start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first);
        if (line.rfind("Last message repeated", 0) == 0) continue;
        if (!lines.empty() && lines.back() == line) continue;
        lines.push_back(line);
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 2 && lines.size() > 5) {
            text += "\n  ...";
            i = lines.size() - 3;
        }
        text += "\n  " + lines[i];
    }
    return text;
}

double MusicSeconds(const std::string& path) {
    if (mpg123_init() != MPG123_OK) return -1.0;
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) return -1.0;
    double seconds = -1.0;
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_open(decoder, path.c_str()) == MPG123_OK) {
        long rate = 0;
        int channels = 0, encoding = 0;
        // The whole file is scanned: a header's frame count may lie.
        if (mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK && rate > 0 &&
            mpg123_scan(decoder) == MPG123_OK) {
            const off_t samples = mpg123_length(decoder);
            if (samples >= 0) seconds = static_cast<double>(samples) / static_cast<double>(rate);
        }
        mpg123_close(decoder);
    }
    mpg123_delete(decoder);
    return seconds;
}

std::string StartVideo(VideoPipe* pipe, const std::string& out, uint32_t width, uint32_t height,
                       uint32_t fps, const std::string& music, double from, double length,
                       double lead) {
    // The demo's verdict on the music: without it the demo plays silently,
    // and the video has no sound.
    struct stat st;
    bool withMusic = !music.empty() && ::stat(music.c_str(), &st) == 0;
    pipe->musicFault.clear();
    if (withMusic) {
        MusicFileFacts facts;
        pipe->musicFault = AudioCheckMusicFile(music.c_str(), &facts);
        withMusic = pipe->musicFault.empty();
    }
    std::string error = PlanOutputFile(out, &pipe->file);
    if (!error.empty()) return error;
    // The scratch file goes with an ending at once from now on.
    pipe->fileTicket =
        pipe->file.scratch.empty() ? -1 : RememberScratchPath(pipe->file.scratch.c_str(), false);
    auto fail = [&](const std::string& why) {
        DiscardOutputFile(pipe->file);
        ForgetScratchPath(pipe->fileTicket);
        pipe->fileTicket = -1;
        return why;
    };
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    const int log = ScratchFile();
    const int progress = log >= 0 ? ScratchFile() : -1;
    if (log < 0 || progress < 0) {
        error = std::string("no scratch file for ffmpeg's messages: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        if (log >= 0) ::close(log);
        return fail(error);
    }
    const std::string& written = pipe->file.scratch.empty() ? pipe->file.path : pipe->file.scratch;
    char size[32], rate[16], start[32], duration[32], delay[32];
    std::snprintf(size, sizeof size, "%ux%u", width, height);
    std::snprintf(rate, sizeof rate, "%u", fps);
    std::snprintf(start, sizeof start, "%.6f", from);
    std::snprintf(duration, sizeof duration, "%.6f", length);
    std::snprintf(delay, sizeof delay, "%.6f", lead);
    // ffmpeg's account of its progress (frame=N lines) goes to descriptor 3.
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error",    "-progress",
        "pipe:3", "-y",           "-f",       "rawvideo",  "-pix_fmt", "rgb24",
        "-s",     size,           "-r",       rate,        "-i",       "pipe:0"};
    if (withMusic) {
        // A path starting with '-' would read as an option.
        args.insert(args.end(), {"-itsoffset", delay, "-ss", start, "-t", duration, "-i",
                                 music[0] == '-' ? "./" + music : music});
    }
    args.insert(args.end(), {"-map", "0:v"});
    // The video is as long as its frames: music shorter than the range is
    // followed by silence (apad never ends), and the output stops with the
    // last frame (-shortest, which the endless silence leaves to the video).
    if (withMusic)
        args.insert(args.end(),
                    {"-map", "1:a", "-af", "apad", "-c:a", "aac", "-b:a", "192k", "-shortest"});
    // x264's "superfast" preset at quality 16: on the demo's frames it keeps
    // the quality of "medium" at 16 (PSNR 46.1 against 46.3 dB, SSIM 0.991)
    // for about 0.4 of the processor time, in files about 1.5 times larger,
    // so the encoder keeps up with the rendering on two cores.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "superfast", "-crf", "16", "-pix_fmt",
                             "yuv420p", written[0] == '-' ? "./" + written : written});

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    posix_spawn_file_actions_adddup2(&actions, progress, 3);
    // A process group of its own: Ctrl-C at the terminal reaches the tool
    // only, which then closes the pipe so that ffmpeg finishes the file. A
    // broken pipe ends ffmpeg as usual (the tool itself ignores it).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, &attributes, argv.data(), environ);
    // An ending at once kills ffmpeg before it removes the file ffmpeg writes.
    if (rc == 0) pipe->childTicket = RememberChildProcess(pid);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        ::close(log);
        ::close(progress);
        return fail("ffmpeg is not installed (sudo apt-get install ffmpeg): " +
                    std::string(std::strerror(rc)));
    }
    // Writes into a closed pipe fail instead of ending the tool.
    IgnoreBrokenPipes();
    pipe->pid = pid;
    pipe->fd = fds[1];
    pipe->log = log;
    pipe->progress = progress;
    pipe->out = out;
    pipe->music = withMusic ? music : "";
    return "";
}

std::string WriteVideoFrame(VideoPipe* pipe, const std::vector<uint8_t>& rgb) {
    size_t done = 0;
    while (done < rgb.size()) {
        const ssize_t n = ::write(pipe->fd, rgb.data() + done, rgb.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Why ffmpeg stopped is in its own account, which FinishVideo
            // quotes; this text stands when it has none.
            return "ffmpeg stopped reading the frames (" + std::string(std::strerror(errno)) + ")";
        }
        done += static_cast<size_t>(n);
    }
    return "";
}

int64_t LastFrameCount(const std::string& progress) {
    int64_t frames = -1;
    size_t at = 0;
    while ((at = progress.find("frame=", at)) != std::string::npos) {
        if (at == 0 || progress[at - 1] == '\n') {
            char* end = nullptr;
            const long long n = std::strtoll(progress.c_str() + at + 6, &end, 10);
            if (end != progress.c_str() + at + 6 && (*end == '\n' || *end == '\0')) frames = n;
        }
        at += 6;
    }
    return frames;
}

namespace {

// What ffmpeg made of the frames: "" when it ended well with all of them.
std::string EncoderVerdict(const VideoPipe* pipe, int status, const std::string& said,
                           const std::string& progress, uint64_t framesSent) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        // An encoder that ends well may still have dropped frames.
        const int64_t frames = LastFrameCount(progress);
        if (frames >= 0 && static_cast<uint64_t>(frames) == framesSent) return "";
        if (frames < 0)
            return "ffmpeg made " + pipe->out + " but did not say how many frames it holds";
        return "ffmpeg put only " + std::to_string(frames) + " of the " +
               std::to_string(framesSent) + " frames into " + pipe->out;
    }
    std::string text = "ffmpeg could not make " + pipe->out;
    // The music is named only when it is likely at fault: ffmpeg's account
    // names it, or it is no mp3 the demo's decoder can read. A missing
    // folder, a full disk or an interruption are not its fault.
    if (!pipe->music.empty() &&
        (said.find(pipe->music) != std::string::npos || MusicSeconds(pipe->music) < 0.0))
        text += " with the music file " + pipe->music;
    text += WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                              : " (stopped by signal " + std::to_string(WTERMSIG(status)) + ")";
    const std::string lines = ExplainingLines(said);
    return text + (lines.empty() ? "" : "; it said:" + lines);
}

}  // namespace

std::string FinishVideo(VideoPipe* pipe, uint64_t framesSent, bool keep) {
    if (pipe->fd >= 0) ::close(pipe->fd);
    pipe->fd = -1;
    if (pipe->pid < 0) return "";
    int status = 0;
    while (::waitpid(pipe->pid, &status, 0) < 0 && errno == EINTR) {
    }
    pipe->pid = -1;
    ForgetChildProcess(pipe->childTicket);
    pipe->childTicket = -1;
    std::string said = pipe->log >= 0 ? ReadAll(pipe->log) : std::string();
    const std::string progress = pipe->progress >= 0 ? ReadAll(pipe->progress) : std::string();
    for (int* fd : {&pipe->log, &pipe->progress}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    // ffmpeg speaks of the scratch file; the user knows the target.
    if (!pipe->file.scratch.empty())
        for (size_t at = 0; (at = said.find(pipe->file.scratch, at)) != std::string::npos;
             at += pipe->out.size())
            said.replace(at, pipe->file.scratch.size(), pipe->out);
    std::string error = EncoderVerdict(pipe, status, said, progress, framesSent);
    if (error.empty() && keep)
        error = CommitOutputFile(pipe->file, pipe->out);
    else
        DiscardOutputFile(pipe->file);
    ForgetScratchPath(pipe->fileTicket);
    pipe->fileTicket = -1;
    return error;
}
