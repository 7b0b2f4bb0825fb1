// velloran-forge --out DIR: writes DIR/pr0n/ (the demo's data pack) and
// DIR/contact-sheet.png. --icon FILE: writes the program's icon.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "forge.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"

namespace {

void Usage(std::FILE* to) {
    std::fputs(
        "usage: velloran-forge --out DIR\n"
        "       velloran-forge --icon FILE.png [--icon-size N]\n"
        "Generates the demo's data pack in DIR/pr0n/ (34 pictures, 6 meshes, 7 tracks and\n"
        "the music) and an overview in DIR/contact-sheet.png. Every run writes the same\n"
        "bytes.\n"
        "--icon writes the program's icon, a square RGBA PNG of N x N pixels (default\n"
        "256, 16 to 1024). Both may be given in one run.\n"
        "Each file is written under a scratch name and renamed when whole.\n"
        "Exit status: 0 when every file was written, 1 when one could not be (the\n"
        "message says which and why), 2 for a wrong argument; Ctrl-C or SIGTERM end\n"
        "it at once with 130 or 143, the files already written left whole.\n",
        to);
}

}  // namespace

bool WriteIcon(const std::string& path, int size) {
    try {
        const forge::Bytes png = forge::MakeIcon(size);
        const std::string error = WriteOutputFile(path, png.data(), png.size());
        if (!error.empty()) throw std::runtime_error(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velloran-forge: %s\n", e.what());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    // Nothing waits to be finished: a signal ends the run at once, taking
    // the file being written with it. Output into a closed pipe is dropped.
    CatchInterrupts("velloran-forge", true);
    IgnoreBrokenPipes();
    std::string out;
    std::string icon;
    int iconSize = 256;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            Usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        if (!std::strcmp(argv[i], "--icon") && i + 1 < argc) {
            icon = argv[++i];
            continue;
        }
        if (!std::strcmp(argv[i], "--icon-size") && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || n < forge::kMinIconSize ||
                n > forge::kMaxIconSize) {
                std::fprintf(stderr, "velloran-forge: --icon-size wants %d to %d, not '%s'\n",
                             forge::kMinIconSize, forge::kMaxIconSize, argv[i]);
                return 2;
            }
            iconSize = static_cast<int>(n);
            continue;
        }
        std::fprintf(stderr, "velloran-forge: unknown argument '%s'\n", argv[i]);
        Usage(stderr);
        return 2;
    }
    if (out.empty() && icon.empty()) {
        Usage(stderr);
        return 2;
    }
    if (!icon.empty() && !WriteIcon(icon, iconSize)) return 1;
    if (out.empty()) return 0;
    auto start = std::chrono::steady_clock::now();
    // One status line, rewritten in place.
    auto progress = [](const std::string& step, int done, int total) {
        std::fprintf(stderr, "\rvelloran-forge: [%2d/%d] %-24s", done, total, step.c_str());
        std::fflush(stderr);
    };
    std::string error;
    if (!forge::WritePack(out, progress, &error)) {
        std::fprintf(stderr, "\nvelloran-forge: %s\n", error.c_str());
        return 1;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\rvelloran-forge: wrote %s/pr0n in %.1f s%-16s\n", out.c_str(), seconds,
                 "");
    return 0;
}
