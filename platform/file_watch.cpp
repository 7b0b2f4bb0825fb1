// Folder watches over Linux's inotify; see file_watch.h.
#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What a save does to a folder's entry, whichever way the editor saves.
constexpr uint32_t kEntryEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;
// The folder itself gone or moved.
constexpr uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kWriting = IN_MODIFY | IN_CREATE;

}  // namespace

bool FileWatchOpen(FileWatch* watch, std::string* error) {
    FileWatchClose(watch);
    watch->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch->fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool FileWatchAdd(FileWatch* watch, const std::string& folder, std::string* error) {
    if (watch->fd < 0) {
        *error = "no watch is open";
        return false;
    }
    FileWatch::Folder* entry = nullptr;
    for (FileWatch::Folder& f : watch->folders)
        if (f.path == folder) entry = &f;
    if (!entry) {
        watch->folders.push_back({-1, folder});
        entry = &watch->folders.back();
    }
    // IN_MASK_CREATE is not wanted: the same folder added again takes the
    // watch it has.
    const int wd =
        ::inotify_add_watch(watch->fd, folder.c_str(), kEntryEvents | kFolderEvents | IN_ONLYDIR);
    if (wd < 0) {
        *error = std::strerror(errno);
        entry->wd = -1;
        return false;
    }
    // A folder moved away keeps its old watch, which would go on reporting
    // it under this path.
    if (entry->wd >= 0 && entry->wd != wd) ::inotify_rm_watch(watch->fd, entry->wd);
    // Another path to a folder already watched shares its watch.
    for (FileWatch::Folder& f : watch->folders)
        if (&f != entry && f.wd == wd) f.wd = -1;
    entry->wd = wd;
    return true;
}

std::vector<FileChange> FileWatchPoll(FileWatch* watch) {
    std::vector<FileChange> changes;
    if (watch->fd < 0) return changes;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(watch->fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (at > n) break;
            for (FileWatch::Folder& f : watch->folders) {
                if (f.wd != event.wd) continue;
                if (event.mask & (kFolderEvents | IN_IGNORED)) {
                    if (event.mask & IN_IGNORED) f.wd = -1;
                    changes.push_back({f.path, "", true});
                } else if (event.len > 0) {
                    changes.push_back({f.path, std::string(name, ::strnlen(name, event.len)),
                                       (event.mask & kWriting) == 0});
                }
            }
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder counts as changed.
                for (const FileWatch::Folder& f : watch->folders)
                    changes.push_back({f.path, "", true});
            }
        }
    }
    return changes;
}

void FileWatchClose(FileWatch* watch) {
    if (watch->fd >= 0) ::close(watch->fd);
    *watch = FileWatch{};
}
