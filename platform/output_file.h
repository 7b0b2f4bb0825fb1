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
// scratch file (platform/interrupt.h). One write at a time per process.
std::string WriteOutputFile(const std::string& path, const void* data, size_t size);
