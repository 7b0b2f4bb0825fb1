// Folder watches in a web page: a page cannot watch the user's folders.
// The page reads a folder chosen in it again itself (on focus, on R) and
// hands the program what changed (app/web/chosen_folder.cpp).
#include "platform/file_watch.h"

bool FileWatchOpen(FileWatch* watch, std::string* error) {
    *watch = FileWatch{};
    *error = "a web page cannot watch a folder";
    return false;
}

bool FileWatchAdd(FileWatch*, const std::string&, std::string* error) {
    *error = "a web page cannot watch a folder";
    return false;
}

std::vector<FileChange> FileWatchPoll(FileWatch*) { return {}; }

void FileWatchClose(FileWatch* watch) { *watch = FileWatch{}; }
