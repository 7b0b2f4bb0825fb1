// Changes to the files of a few folders, as the system reports them (inotify
// on Linux): a file saved in place, written under another name and renamed
// into place (as editors save), replaced, removed, its permissions changed;
// a folder itself replaced. Nothing is read of the files here.
#pragma once

#include <string>
#include <vector>

// What is watched, owned by whoever opened it.
struct FileWatch {
    int fd = -1;  // the inotify instance, -1 when closed
    struct Folder {
        int wd = -1;       // its watch, -1 while it is gone
        std::string path;  // as given
        bool operator==(const Folder&) const = default;
    };
    std::vector<Folder> folders;
    bool operator==(const FileWatch&) const = default;
};

// A name of a watched folder that changed.
struct FileChange {
    std::string folder;  // the watched folder's path, as given
    std::string name;    // the entry's name in it
    // The change is complete (closed after writing, renamed into place or
    // away, removed, permissions changed), not a write that may go on.
    bool done = false;
};

// Starts a watch; false (with the system's reason in `error`) when the
// system offers none.
bool FileWatchOpen(FileWatch* watch, std::string* error);
// Watches `folder` (again, after it was replaced: its old watch goes); false
// when it cannot (it does not exist, say), and then nothing in it is seen
// until it is added again.
bool FileWatchAdd(FileWatch* watch, const std::string& folder, std::string* error);
// The changes reported since the last call, in order, without waiting. A
// watched folder that went away (removed, renamed) is reported as the name
// "" of itself; add it again when it is back.
std::vector<FileChange> FileWatchPoll(FileWatch* watch);
void FileWatchClose(FileWatch* watch);
