// A data folder made from the forge's pack with one thing spoilt, and a run
// of the capture tool over it as a separate process.
//
// The folder links every pack file by its absolute path, so making one is
// cheap; a spoilt file replaces its link with whatever the case needs (a
// directory, a FIFO, a sparse giant, a cut copy...).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hostile {

namespace fs = std::filesystem;

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class PackFolder {
public:
    // A fresh folder holding pr0n/ with a link to every file of `pack`/pr0n.
    explicit PackFolder(const fs::path& pack) : pack_(pack / "pr0n") {
        std::string templ = (fs::temp_directory_path() / "velloran-hostile-XXXXXX").string();
        if (::mkdtemp(templ.data())) root_ = templ;
        // Readable by everyone: a case may run the tool as another user.
        ::chmod(root_.c_str(), 0755);
        fs::create_directories(root_ / "pr0n");
        for (const fs::directory_entry& e : fs::directory_iterator(pack_))
            if (e.path().filename().string()[0] != '.')
                fs::create_symlink(fs::absolute(e.path()), root_ / "pr0n" / e.path().filename());
    }
    ~PackFolder() {
        if (root_.empty()) return;
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    PackFolder(const PackFolder&) = delete;
    PackFolder& operator=(const PackFolder&) = delete;

    const fs::path& Root() const { return root_; }
    // Leaves the folder in place as `path` (on the same file system), for
    // another program to use; false when it cannot move there.
    bool KeepAs(const fs::path& path) {
        std::error_code ec;
        fs::remove_all(path, ec);
        fs::create_directories(path.parent_path(), ec);
        fs::rename(root_, path, ec);
        if (ec) return false;
        root_.clear();
        return true;
    }
    fs::path File(const std::string& name) const { return root_ / "pr0n" / name; }
    std::vector<uint8_t> Original(const std::string& name) const { return ReadBytes(pack_ / name); }

    // Takes the file out of the folder; returns its path.
    fs::path Remove(const std::string& name) {
        fs::remove(File(name));
        return File(name);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteBytes(Remove(name), bytes);
    }
    // The first `keep` bytes of the original.
    void Cut(const std::string& name, size_t keep) {
        std::vector<uint8_t> bytes = Original(name);
        bytes.resize(std::min(keep, bytes.size()));
        Write(name, bytes);
    }
    // A sparse file of `size` bytes: takes no room on disk.
    void Sparse(const std::string& name, uint64_t size) {
        Write(name, {});
        fs::resize_file(File(name), size);
    }
    void Directory(const std::string& name) { fs::create_directory(Remove(name)); }
    void Fifo(const std::string& name) { ::mkfifo(Remove(name).c_str(), 0644); }
    void Link(const std::string& name, const fs::path& target) {
        fs::create_symlink(target, Remove(name));
    }
    // A real copy that nobody may read.
    void Unreadable(const std::string& name) {
        Write(name, Original(name));
        fs::permissions(File(name), fs::perms::none);
    }
    // Every name in upper case, the folder's too.
    void UpperCaseNames() {
        auto upper = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        };
        for (const fs::directory_entry& e : fs::directory_iterator(root_ / "pr0n"))
            fs::rename(e.path(), e.path().parent_path() / upper(e.path().filename().string()));
        fs::rename(root_ / "pr0n", root_ / "PR0N");
    }

private:
    fs::path pack_;
    fs::path root_;
};

struct RunResult {
    int exitCode = -1;   // 124 when the time ran out
    std::string output;  // standard output and error together
};

// Runs `argv` under coreutils' timeout (TERM after `seconds`, KILL 5 s
// later), as user `uid` when it is not negative (needs root), with standard
// output and error captured. Exit code 127: the program could not start.
inline RunResult RunProcess(const std::vector<std::string>& argv, int seconds, int uid = -1) {
    std::vector<std::string> args = {"timeout", "-k", "5", std::to_string(seconds)};
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    RunResult r;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 ||
                         ::setuid(static_cast<uid_t>(uid)) != 0))
            ::_exit(127);
        ::execvp(cargs[0], cargs.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return r;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.output.append(chunk, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace hostile
