// velloran-forge --out DIR: writes DIR/pr0n/ (the demo's data pack) and
// DIR/contact-sheet.png. --icon FILE: writes the program's icon.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "forge.h"
#include "platform/command_line.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"

namespace {

const char* const kUsage =
    "Usage: velloran-forge --out DIR\n"
    "       velloran-forge --icon FILE.png [--icon-size N]\n"
    "\n"
    "Generates the demo's data pack in DIR/pr0n/ (34 pictures, 6 meshes, 7 tracks and\n"
    "the music) and an overview in DIR/contact-sheet.png. Every run writes the same\n"
    "bytes. Each file is written under a scratch name and renamed when whole.\n"
    "\n"
    "  --out DIR         write the data pack and the contact sheet into DIR\n"
    "  --icon FILE.png   write the program's icon, a square RGBA PNG\n"
    "  --icon-size N     the icon's side in pixels, 16 to 1024 (default 256)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "--out and --icon may be given in one run.\n"
    "\n"
    "Exit status:\n"
    "  0    every file asked for was written\n"
    "  1    a file could not be written (the message says which and why)\n"
    "  2    a wrong option or value\n"
    "  130  interrupted by Ctrl-C (SIGINT): it ends at once, the files already\n"
    "       written left whole\n"
    "  143  interrupted by SIGTERM, the same way\n";

// A wrong option or value: one line, exit status 2.
[[noreturn]] void Refuse(const std::string& text) {
    std::fprintf(stderr, "velloran-forge: %s\n", text.c_str());
    std::exit(2);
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
        // "--name=value" carries its value; "--name value" takes the next argument.
        std::string name = argv[i];
        std::string inlineValue;
        bool hasInlineValue = false;
        if (name.starts_with("--") && name.find('=') != std::string::npos) {
            inlineValue = name.substr(name.find('=') + 1);
            name.resize(name.find('='));
            hasInlineValue = true;
        }
        auto value = [&](const char* what) -> std::string {
            if (!hasInlineValue && i + 1 >= argc) Refuse(name + " needs " + what);
            std::string v = hasInlineValue ? inlineValue : argv[++i];
            if (v.empty()) Refuse(name + " needs " + what + ", not \"\"");
            return v;
        };
        if (name == "--help" || name == "-h" || name == "--version") {
            if (hasInlineValue) Refuse(name + " takes no value");
            if (name == "--version") {
                std::printf("%s\n", VersionLine("velloran-forge").c_str());
            } else {
                std::fputs(kUsage, stdout);
            }
            return 0;
        }
        if (name == "--out") {
            out = value("a folder");
        } else if (name == "--icon") {
            icon = value("a file");
        } else if (name == "--icon-size") {
            const std::string v = value("a size");
            uint64_t n = 0;
            if (!ParseWholeNumber(v, forge::kMinIconSize, forge::kMaxIconSize, &n))
                Refuse("--icon-size wants a whole number from " +
                       std::to_string(forge::kMinIconSize) + " to " +
                       std::to_string(forge::kMaxIconSize) + ", not \"" + v + "\"");
            iconSize = static_cast<int>(n);
        } else if (name.starts_with("-")) {
            Refuse("unknown option \"" + std::string(argv[i]) + "\" (see --help)");
        } else {
            Refuse("unexpected argument \"" + name + "\" (see --help)");
        }
    }
    if (out.empty() && icon.empty())
        Refuse("nothing to do: give --out DIR or --icon FILE.png (see --help)");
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
