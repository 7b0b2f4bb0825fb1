/*
 * Turns the argument list into a DemoOptions and builds the help text. ParseDemoOptions walks the
 * arguments left to right, splits each into a name and perhaps a value, and passes values to the
 * small readers above it, which report bad text by -1 or false. The caller words the message,
 * since it knows the option. The first mistake returns through Failed, and --help or --version
 * returns at once, so arguments after either are not read. Nothing is kept between calls.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "app/keys.h"
#include "app/timeline.h"
#include "device/screen_geometry.h"
#include "platform/command_line.h"

namespace {

// The text is in two halves so that DemoUsage can put the key list between them. The figures in
// both are typed in, so a changed limit such as kMaxRenderScale does not reach them by itself.
const char* const kUsageHead =
    "Usage: velloran [options]\n"
    "\n"
    "Plays \"Vesperine x08 - Velloran Demo\": 287 seconds of real-time effects in step\n"
    "with its music, full screen. Escape, switching away or closing the window ends it\n"
    "(in a window, switching away pauses it). Needs OpenGL 3.3 (core profile).\n"
    "\n";

// Then the keys, from their table, then:
const char* const kUsageOptions =
    "  --data DIR      the folder that holds pr0n/ (default: the first that holds it\n"
    "                  of the working directory, the folder data/ beside the program\n"
    "                  and the installed data pack)\n"
    "  --window [WxH]  play in a resizable window, 640x480 unless a size is given\n"
    "                  (e.g. --window 1280x960); the picture keeps its 4:3 shape.\n"
    "                  Alt+Enter switches between window and fullscreen while playing\n"
    "  --mute          play without sound and without opening a sound device\n"
    "  --start T       begin at demo time T seconds once loading ends\n"
    "  --paused        begin paused (Space plays)\n"
    "  --scale auto|N  render at N times 640 x 480 (N = 1 to 8), letterboxed into\n"
    "                  the window; auto (the default) takes the largest N that\n"
    "                  fits, or 1 on a software rasterizer\n"
    "  --end-at T      stop at demo time T seconds, exit code 0, and print the time\n"
    "                  reached (for checks of an installation)\n"
    "  --check-data [DIR]  check the data folder (DIR, else as --data) file by file\n"
    "                  without opening a window or a sound device: one line per\n"
    "                  file, then the verdict naming the folder checked\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Exit status:\n"
    "  0    the show ended: at its end, by Escape, by switching away, by closing\n"
    "       the window or at --end-at; with --check-data, the show can play\n"
    "  1    a start-up failure (no OpenGL, no sound device, no data pack, a missing\n"
    "       or broken data file), after its message; with --check-data, the show\n"
    "       cannot play\n"
    "  2    a wrong option or value\n"
    "  130  interrupted by Ctrl-C (SIGINT), through the same shutdown, also while the\n"
    "       pictures load\n"
    "  143  interrupted by SIGTERM, the same way\n";

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A whole decimal number with no sign, or -1.
long WholeNumber(std::string_view s) {
    uint64_t v = 0;
    // The bound 999999999 fits even a 32-bit long, and -1 cannot be mistaken for a number that was
    // read, since those start at 0.
    return ParseWholeNumber(s, 0, 999999999, &v) ? static_cast<long>(v) : -1;
}

// "WIDTHxHEIGHT" with both sides in range.
bool ParseWindowSize(std::string_view s, int* w, int* h) {
    // The first x splits the text: "800x600" gives "800" and "600", while "800x600x2" leaves
    // "600x2", which is no whole number.
    const size_t x = s.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    const long width = WholeNumber(s.substr(0, x));
    const long height = WholeNumber(s.substr(x + 1));
    // The -1 of an unreadable side is below kMinWindowSide, so it fails here without a test of its
    // own. The outputs are written only once both sides pass; the limit on the total is checked by
    // the caller.
    if (width < kMinWindowSide || width > kMaxWindowSide) return false;
    if (height < kMinWindowSide || height > kMaxWindowSide) return false;
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

// Seconds of demo time, 0 to the end of the show. Read without regard to
// the locale.
bool ParseDemoTime(std::string_view s, float* t) {
    // The empty test comes first because front() needs a character. The minus has to be refused
    // here: "-0" would read as negative zero, which is not below 0 and would pass the range test.
    if (s.empty() || s.front() == '+' || s.front() == '-') return false;
    float v = 0.0f;
    // The fixed format knows no exponent, so "1e2" stops after the 1 and is refused for its
    // leftover text.
    const auto [end, ec] =
        std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan", hence the finite test; "12s" fails because reading
    // ends before the s.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    // The end of the show itself is accepted, which --end-at uses and --start rules out for
    // itself.
    if (v < 0.0f || v > kDemoEnd) return false;
    *t = v;
    return true;
}

// Starts from fresh options, so settings read before the mistake are dropped.
DemoOptions Failed(std::string text) {
    DemoOptions o;
    o.action = DemoOptions::Action::Error;
    o.error = std::move(text);
    return o;
}

}  // namespace

std::string DemoUsage() {
    std::string usage =
        std::string(kUsageHead) + "Keys (a click on the overlay's bar seeks there):\n";
    // One line per entry of the key table, so a key added there appears in the help too.
    for (const KeyBinding& b : KeyBindings()) usage += "  " + KeyHelpLine(b) + "\n";
    return usage + "\n" + kUsageOptions;
}

std::string DemoVersionLine() { return VersionLine("velloran"); }

DemoOptions ParseDemoOptions(int argc, const char* const* argv) {
    DemoOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // "--name=value" carries its value; "--name value" takes the next argument.
        std::string_view name = arg;
        std::string_view inlineValue;
        bool hasInlineValue = false;
        if (arg.starts_with("--")) {
            // Only the first equals sign splits, so "--data=a=b" names the folder "a=b". The flag
            // tells "--data=" (an empty value) from "--data" (no value yet).
            const size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
                hasInlineValue = true;
            }
        }
        // Says only that another argument follows, not that it looks like a value.
        const bool nextIsValue = i + 1 < argc;
        // Takes the next argument whatever it starts with: "--end-at -1" hands "-1" to
        // ParseDemoTime, which refuses it. Advancing i keeps the loop from reading the value again
        // as an option.
        auto requiredValue = [&](std::string_view* value) {
            if (hasInlineValue) {
                *value = inlineValue;
                return true;
            }
            if (!nextIsValue) return false;
            *value = argv[++i];
            return true;
        };
        auto noValue = [&]() { return !hasInlineValue; };

        if (name == "--help" || name == "-h") {
            if (!noValue()) return Failed(std::string(name) + " takes no value");
            o.action = DemoOptions::Action::Help;
            return o;
        }
        if (name == "--version") {
            if (!noValue()) return Failed("--version takes no value");
            o.action = DemoOptions::Action::Version;
            return o;
        }
        if (name == "--data") {
            std::string_view dir;
            if (!requiredValue(&dir)) return Failed("--data needs a folder");
            if (dir.empty()) return Failed("--data needs a folder, not \"\"");
            o.dataDir = dir;
        } else if (name == "--window") {
            // The size is optional: the next argument is taken as the size
            // unless it is another option.
            std::string_view size;
            bool haveSize = false;
            if (hasInlineValue) {
                size = inlineValue;
                haveSize = true;
            } else if (nextIsValue && argv[i + 1][0] != '-') {
                // An empty argument also arrives here, as its first character is not a dash, and
                // ParseWindowSize then refuses it.
                size = argv[++i];
                haveSize = true;
            }
            // A repeated --window without a size returns to these defaults instead of keeping the
            // earlier size.
            int w = kFramePixelsWide, h = kFramePixelsHigh;
            if (haveSize && !ParseWindowSize(size, &w, &h))
                return Failed("--window wants WIDTHxHEIGHT, " + std::to_string(kMinWindowSide) +
                              " to " + std::to_string(kMaxWindowSide) +
                              " pixels a side (such as 800x600), not " + Quoted(size));
            // Sides that each pass can still be too many pixels together: 16384x900 is exactly the
            // 14745600 allowed, 16384x901 is refused.
            if (int64_t{w} * h > kMaxWindowPixels)
                return Failed("--window " + std::string(size) + " is " +
                              std::to_string(int64_t{w} * h) +
                              " pixels, more than a window may have (at most " +
                              std::to_string(kMaxWindowPixels) + ", 5120x2880)");
            o.windowed = true;
            o.windowWidth = w;
            o.windowHeight = h;
        } else if (name == "--mute") {
            if (!noValue()) return Failed("--mute takes no value");
            o.mute = true;
        } else if (name == "--end-at") {
            std::string_view value;
            if (!requiredValue(&value)) return Failed("--end-at needs a demo time in seconds");
            float t = 0.0f;
            if (!ParseDemoTime(value, &t))
                return Failed("--end-at wants a demo time in seconds from 0 to 287, not " +
                              Quoted(value));
            o.endAt = t;
        } else if (name == "--start") {
            std::string_view value;
            if (!requiredValue(&value)) return Failed("--start needs a demo time in seconds");
            float t = 0.0f;
            // The show must have something left to play, so the end itself is excluded here.
            if (!ParseDemoTime(value, &t) || !(t < kDemoEnd))
                return Failed("--start wants a demo time in seconds from 0 to below 287, not " +
                              Quoted(value));
            o.start = t;
        } else if (name == "--paused") {
            if (!noValue()) return Failed("--paused takes no value");
            o.paused = true;
        } else if (name == "--scale") {
            std::string_view value;
            if (!requiredValue(&value)) return Failed("--scale needs auto or a number");
            // For "auto" this gives -1, which does no harm because the word is tested first. A
            // typed 0 is refused, as 0 is how the options store auto.
            const long n = WholeNumber(value);
            if (value == "auto") {
                o.scale = 0;
            } else if (n >= 1 && n <= static_cast<long>(kMaxRenderScale)) {
                o.scale = static_cast<uint32_t>(n);
            } else {
                return Failed("--scale wants auto or 1 to " + std::to_string(kMaxRenderScale) +
                              ", not " + Quoted(value));
            }
        } else if (name == "--check-data") {
            // The folder is optional, as the size of --window is.
            // A folder given empty is refused, as --data "" is, rather than
            // taken as none.
            if (hasInlineValue) {
                if (inlineValue.empty()) return Failed("--check-data needs a folder, not \"\"");
                o.dataDir = inlineValue;
            } else if (nextIsValue && argv[i + 1][0] == '\0') {
                // Tested before the dash: an empty argument would otherwise pass as a folder and
                // leave dataDir empty, which means not given.
                return Failed("--check-data needs a folder, not \"\"");
            } else if (nextIsValue && argv[i + 1][0] != '-') {
                // Shares dataDir with --data, so the later of the two wins. A folder whose name
                // starts with a dash has to be given as "--check-data=DIR".
                o.dataDir = argv[++i];
            }
            // Without a folder of its own dataDir stays untouched, so "--data D --check-data"
            // checks D.
            o.checkData = true;
        } else if (arg.starts_with("-")) {
            // A lone "-" ends here as well.
            return Failed("unknown option " + Quoted(arg) + " (see --help)");
        } else {
            return Failed("unexpected argument " + Quoted(arg) + " (see --help)");
        }
    }
    return o;
}
