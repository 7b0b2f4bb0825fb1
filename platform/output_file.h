// Output files written whole: the bytes go to a scratch name in the same
// folder, which is renamed to the real name only once every byte is
// written and the file closed. A file under its real name is thus always
// complete; a failed write (a full disk, an interruption) leaves the old
// file, or none, and no scratch file. A link is written through (the file
// it names is replaced); a device or pipe (/dev/null) is written directly.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes to `path`. Returns an error text naming the file and
// the system's reason ("cannot write out/f.png: No space left on device"),
// empty on success. A second SIGINT or SIGTERM during the write removes the
// scratch file (platform/interrupt.h).
std::string WriteOutputFile(const std::string& path, const void* data, size_t size);

// The same rules for a file another program writes (an encoder): where it
// goes and under which name it is made.
struct OutputFilePlan {
    std::string path;     // the file replaced: the target, or the file its link names
    std::string scratch;  // made here, then renamed onto `path`; empty: write `path` directly
};
// Plans the output `target`. The scratch name keeps the target's extension
// last (".NAME.part-PID-N.EXT"), for programs that choose the format by it;
// the scratch file is made (empty, exclusively) so that the name is taken.
// Returns an error text naming the target, empty on success.
std::string PlanOutputFile(const std::string& target, OutputFilePlan* plan);
// Renames the scratch file onto the path (nothing when written directly);
// an error text naming `target`, empty on success. The scratch file is gone
// either way.
std::string CommitOutputFile(const OutputFilePlan& plan, const std::string& target);
// Removes the scratch file, if any.
void DiscardOutputFile(const OutputFilePlan& plan);
