// velloran --check-data: the data folder checked file by file with the
// demo's own readers and decoders, without a window or a sound device.
#pragma once

#include <cstdio>
#include <string>

// Checks the pack under `root` (the folder that holds pr0n; "" = the
// working directory), which becomes the data root, and writes one line per
// file to `out`: the name the demo asks for, the name it was found under,
// its type by content, its size, what it decodes to, and "OK" or the
// message the demo would give; then a last line with the verdict, which
// names the pr0n folder checked (an absolute path). Returns 0
// when the show can play (a music file that would not play only silences
// it), 1 otherwise.
int CheckDataFolder(const std::string& root, std::FILE* out);
