// The picture in the window the demo really got, seen on an X server with
// no window manager (Xvfb, 1280 x 720): there a desktop-fullscreen request is
// never carried out and the window keeps its own size. Screen grabs (xwd)
// of the playing demo must show the whole 640 x 480 picture, scaled
// aspect-correct and centred, black around it; also in a window of a chosen
// size and after the window is resized (xdotool). The overlay's text in
// the window's pixels, and the pointer as the server shows it. And with
// --watch, the notice a broken save puts over the held picture.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/overlay.h"
#include "hostile_folder.h"
#include "platform/platform.h"
#include "process_support.h"
#include "textures/picture_decode.h"
#include "x11_pointer.h"

using namespace process_support;

namespace {

const std::string kDemo = VELLORAN_DEMO_BINARY;
const std::string kPack = VELLORAN_TEST_DATA_DIR;
const std::string kCapture = VELLORAN_CAPTURE_BINARY;

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // top row first
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

uint32_t Be32(const std::string& d, size_t at) {
    return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
           (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}
uint16_t Be16(const std::string& d, size_t at) {
    return static_cast<uint16_t>((uint8_t(d[at]) << 8) | uint8_t(d[at + 1]));
}

int Shift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// An xwd dump of a 24/32-bit window. False when it is not one.
bool ParseXwd(const std::string& d, Image* img, std::string* why) {
    if (d.size() < 100) {
        *why = "xwd output too short";
        return false;
    }
    const uint32_t headerSize = Be32(d, 0), version = Be32(d, 4), format = Be32(d, 8);
    const uint32_t width = Be32(d, 16), height = Be32(d, 20), byteOrder = Be32(d, 28);
    const uint32_t bpp = Be32(d, 44), bytesPerLine = Be32(d, 48), visualClass = Be32(d, 52);
    const uint32_t masks[3] = {Be32(d, 56), Be32(d, 60), Be32(d, 64)};
    const uint32_t ncolors = Be32(d, 76);
    if (version != 7 || format != 2 || bpp != 32 || width == 0 || height == 0 || width > 8192 ||
        height > 8192) {
        *why = "unexpected xwd layout";
        return false;
    }
    const size_t colours = headerSize;
    const size_t pixels = colours + size_t(ncolors) * 12;
    if (d.size() < pixels + size_t(bytesPerLine) * height) {
        *why = "xwd output cut short";
        return false;
    }
    // DirectColor: each field indexes the colour map; TrueColor: the value.
    std::vector<uint8_t> lut[3];
    if (visualClass == 5 && ncolors >= 256) {
        for (auto& l : lut) l.assign(256, 0);
        for (uint32_t i = 0; i < ncolors; ++i) {
            const size_t e = colours + size_t(i) * 12;
            const uint32_t pixel = Be32(d, e);
            for (int c = 0; c < 3; ++c) {
                const uint32_t index = (pixel & masks[c]) >> Shift(masks[c]);
                if (index < 256) lut[c][index] = static_cast<uint8_t>(Be16(d, e + 4 + 2 * c) >> 8);
            }
        }
    }
    img->w = static_cast<int>(width);
    img->h = static_cast<int>(height);
    img->rgb.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = pixels + size_t(y) * bytesPerLine + size_t(x) * 4;
            uint32_t p = 0;
            for (int b = 0; b < 4; ++b) {
                const uint32_t byte = uint8_t(d[at + b]);
                p |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (3 - b));
            }
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (p & masks[c]) >> Shift(masks[c]);
                img->rgb[(size_t(y) * width + x) * 3 + c] =
                    lut[c].empty() ? static_cast<uint8_t>(v) : lut[c][v & 255];
            }
        }
    return true;
}

// A channel through a 5- or 6-bit texture and back to 8 bits, as the bars
// are stored.
int Through(int v, int levels) {
    const long stored = std::lrint(static_cast<float>(v) * levels / 255.0f);
    return static_cast<int>(std::lrint(static_cast<float>(stored) * 255.0f / levels));
}

// The two bars of the 640 x 480 picture as the demo draws them at full
// brightness (rows 0-59 and 420-479; the rows between are left at 0).
Image ReferenceBars() {
    Image ref;
    ref.w = 640;
    ref.h = 480;
    ref.rgb.assign(640 * 480 * 3, 0);
    SetDataRoot(kPack);
    for (const auto& [name, top] :
         {std::pair{"pr0n\\top_bar.jpg", 0}, {"pr0n\\bottom_bar.jpg", 420}}) {
        Picture p;
        std::string message;
        EXPECT_TRUE(LoadPictureFile(name, &p, &message)) << message;
        if (p.width != 640 || p.height != 60) continue;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint32_t argb = p.pixels[size_t(y) * 640 + x];
                uint8_t* o = &ref.rgb[(size_t(top + y) * 640 + x) * 3];
                o[0] = static_cast<uint8_t>(Through((argb >> 16) & 255, 31));
                o[1] = static_cast<uint8_t>(Through((argb >> 8) & 255, 63));
                o[2] = static_cast<uint8_t>(Through(argb & 255, 31));
            }
    }
    SetDataRoot("");
    return ref;
}

// Where the picture should be in a window of w x h: at the largest whole
// multiple of 640 x 480 that fits, else the largest 4:3 rectangle, centred.
struct Rect {
    int x0, y0, w, h;
};
Rect Fit(int w, int h) {
    const int k = std::min(w / 640, h / 480);
    if (k >= 1) return {(w - 640 * k) / 2, (h - 480 * k) - (h - 480 * k) / 2, 640 * k, 480 * k};
    const float s = std::min(static_cast<float>(w) / 640.0f, static_cast<float>(h) / 480.0f);
    const int pw = static_cast<int>(std::lrintf(s * 640.0f));
    const int ph = static_cast<int>(std::lrintf(s * 480.0f));
    return {(w - pw) / 2, (h - ph) - (h - ph) / 2, pw, ph};
}

// Checks a grab: black outside the picture's rectangle (one pixel of slack
// for the filtered edge), and the bars inside it matching the reference
// block by block (8 x 6 blocks per bar of 80 x 10 picture pixels).
bool PictureFits(const Image& g, const Image& ref, std::string* report) {
    const Rect r = Fit(g.w, g.h);
    std::ostringstream why;
    size_t strays = 0;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const bool inside =
                x >= r.x0 - 1 && x < r.x0 + r.w + 1 && y >= r.y0 - 1 && y < r.y0 + r.h + 1;
            if (inside) continue;
            const uint8_t* p = g.At(x, y);
            if (p[0] | p[1] | p[2]) ++strays;
        }
    if (strays) why << strays << " lit pixels outside the picture; ";
    const float s = static_cast<float>(r.w) / 640.0f;
    int worst = 0;
    for (int bar : {0, 420})
        for (int by = 0; by < 60; by += 10)
            for (int bx = 0; bx < 640; bx += 80) {
                // Window pixels whose centres fall in the block, one pixel in
                // from its border.
                const int gx0 = r.x0 + static_cast<int>(std::ceil(bx * s)) + 1;
                const int gx1 = r.x0 + static_cast<int>(std::floor((bx + 80) * s)) - 1;
                const int gy0 = r.y0 + static_cast<int>(std::ceil((bar + by) * s)) + 1;
                const int gy1 = r.y0 + static_cast<int>(std::floor((bar + by + 10) * s)) - 1;
                double got[3] = {0, 0, 0}, want[3] = {0, 0, 0};
                int n = 0;
                for (int y = gy0; y < gy1; ++y)
                    for (int x = gx0; x < gx1; ++x) {
                        if (x < 0 || y < 0 || x >= g.w || y >= g.h) continue;
                        const int px = std::min(
                            639, static_cast<int>((static_cast<float>(x - r.x0) + 0.5f) / s));
                        const int py = std::min(
                            479, static_cast<int>((static_cast<float>(y - r.y0) + 0.5f) / s));
                        for (int c = 0; c < 3; ++c) {
                            got[c] += g.At(x, y)[c];
                            want[c] += ref.At(px, py)[c];
                        }
                        ++n;
                    }
                if (n == 0) {
                    worst = 255;
                    continue;
                }
                for (int c = 0; c < 3; ++c)
                    worst = std::max(
                        worst, static_cast<int>(std::lround(std::fabs(got[c] - want[c]) / n)));
            }
    if (worst > 6) why << "bars differ from the picture's by up to " << worst << " levels; ";
    *report = "window " + std::to_string(g.w) + "x" + std::to_string(g.h) +
              ", picture expected at " + std::to_string(r.x0) + "," + std::to_string(r.y0) +
              " size " + std::to_string(r.w) + "x" + std::to_string(r.h) + ": " + why.str();
    return strays == 0 && worst <= 6;
}

// An X server of its own, 1280 x 720 unless asked, no window manager.
class XServer {
public:
    explicit XServer(const std::string& size = "1280x720") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        Command c;
        c.argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                  "-screen",   "0",          size + "x24",
                  "-nolisten", "tcp",        "-noreset"};
        c.timeoutSeconds = 600;
        server_ = std::make_unique<Background>(c, folder_.path.string() + "/xvfb.log", fds[1]);
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        char ch = 0;
        while (::poll(&p, 1, 15000) > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    const std::string& Display() const { return display_; }
    const std::string& Folder() const { return folder_.path.native(); }

private:
    TempFolder folder_;
    std::unique_ptr<Background> server_;
    std::string display_;
};

class WindowPicture : public ::testing::Test {
protected:
    explicit WindowPicture(const std::string& screen = "1280x720") : x_(screen) {}
    void SetUp() override {
        ASSERT_FALSE(x_.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
        ref_ = ReferenceBars();
    }

    // The demo on this server, playing from the generated pack, silent.
    std::unique_ptr<Background> StartDemo(std::vector<std::string> args) {
        Command c;
        c.argv = {kDemo, "--data", kPack, "--mute", "--end-at", "250"};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.setEnv = {
            {"DISPLAY", x_.Display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
        c.unsetEnv = {"WAYLAND_DISPLAY"};
        c.timeoutSeconds = 300;
        // The demo takes a quit only between frames: one asked while it is
        // still loading (the screen already shows the picture then) waits
        // for loading to end, which is slow under the sanitizers.
        c.killAfterSeconds = 60;
        return std::make_unique<Background>(c, x_.Folder() + "/demo.log");
    }

    Command On(std::vector<std::string> argv) {
        Command c;
        c.argv = std::move(argv);
        c.setEnv = {{"DISPLAY", x_.Display()}};
        c.timeoutSeconds = 30;
        return c;
    }

    std::string DemoLog() {
        std::ifstream in(x_.Folder() + "/demo.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Grabs the demo's window until the picture fits it, or gives up after
    // two minutes (loading, and the dim bars of the loading fade, come first).
    ::testing::AssertionResult ShowsWholePicture(Background* demo, Image* last) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::string report = "no grab of the window";
        while (std::chrono::steady_clock::now() < deadline) {
            if (!demo->Running())
                return ::testing::AssertionFailure() << "the demo ended: " << DemoLog();
            const Outcome o = RunToEnd(On({"xwd", "-silent", "-name", kWindowTitle}));
            Image g;
            std::string why;
            if (o.exitCode == 0 && ParseXwd(o.out, &g, &why)) {
                *last = g;
                if (PictureFits(g, ref_, &report)) return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return ::testing::AssertionFailure() << report;
    }

    // Moves the window to the screen's corner (a grab sees only what is on
    // the screen) and gives it a new size, as a user dragging its border would.
    void Resize(int w, int h) {
        const std::string name = std::string("^") + kWindowTitle + "$";
        const Outcome o =
            RunToEnd(On({"xdotool", "search", "--name", name, "windowmove", "--sync", "0", "0",
                         "windowsize", "--sync", std::to_string(w), std::to_string(h)}));
        EXPECT_EQ(o.exitCode, 0) << o.err;
    }

    // The demo's window, given the keyboard's focus, gets these key presses.
    void PressKeys(std::vector<std::string> keys) {
        const std::string name = std::string("^") + kWindowTitle + "$";
        std::vector<std::string> argv = {"xdotool",     "search", "--name", name,
                                         "windowfocus", "--sync", "key"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        const Outcome o = RunToEnd(On(argv));
        EXPECT_EQ(o.exitCode, 0) << o.err;
    }

    // A grab of the window, once one succeeds (within 30 s).
    Image Grab() {
        Image g;
        std::string why;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const Outcome o = RunToEnd(On({"xwd", "-silent", "-name", kWindowTitle}));
            if (o.exitCode == 0 && ParseXwd(o.out, &g, &why)) return g;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no grab of the window: " << why;
        return g;
    }

    // Polls the pointer until the server shows it as `wanted`, for at most
    // `seconds`; answers what it was last.
    X11Pointer PointerBecomes(X11Pointer wanted, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        X11Pointer seen = X11PointerOn(x_.Display());
        while (seen != wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = X11PointerOn(x_.Display());
        }
        return seen;
    }

    XServer x_;
    Image ref_;
};

// The heights of the lines of white text that `after` shows and `before`
// does not (the overlay's text, laid over a held picture): the runs of rows
// holding such pixels.
std::vector<int> TextLineHeights(const Image& before, const Image& after) {
    std::vector<int> heights;
    if (before.w != after.w || before.h != after.h) return heights;
    const auto white = [](const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
    int run = 0;
    for (int y = 0; y <= after.h; ++y) {
        bool any = false;
        for (int x = 0; y < after.h && x < after.w && !any; ++x)
            any = white(after.At(x, y)) && !white(before.At(x, y));
        if (any) {
            ++run;
        } else if (run > 0) {
            heights.push_back(run);
            run = 0;
        }
    }
    return heights;
}

}  // namespace

TEST_F(WindowPicture, FullscreenNotCarriedOutStillShowsTheWholePicture) {
    auto demo = StartDemo({});
    Image g;
    EXPECT_TRUE(ShowsWholePicture(demo.get(), &g));
    // The window kept a size of its own, smaller than the screen.
    EXPECT_LT(g.w, 1280);
    EXPECT_LT(g.h, 720);
    EXPECT_EQ(demo->Stop(), 143) << DemoLog();  // SIGTERM, through the shutdown
}

TEST_F(WindowPicture, ChosenWindowSizeAndResizes) {
    auto demo = StartDemo({"--window", "800x600"});
    Image g;
    EXPECT_TRUE(ShowsWholePicture(demo.get(), &g));
    EXPECT_EQ(g.w, 800);
    EXPECT_EQ(g.h, 600);
    // Wider than 4:3: black bands left and right; taller: above and below.
    for (const auto& [w, h] : {std::pair{1000, 500}, {500, 700}, {1280, 720}}) {
        Resize(w, h);
        EXPECT_TRUE(ShowsWholePicture(demo.get(), &g)) << w << "x" << h;
        EXPECT_EQ(g.w, w);
        EXPECT_EQ(g.h, h);
    }
    EXPECT_EQ(demo->Stop(), 143) << DemoLog();  // SIGTERM, through the shutdown
}

// A person's use of the player in a window: the mouse moves over it and the
// pointer shows, then hides once the mouse has been still for 2 s; the
// overlay and the help come up (O, F1), and the pointer shows with them;
// their text is at least 1/60 of the window's height, in a 640 x 480 window
// and after a resize to 1280 x 720 (the window's own pixels, grabbed).
TEST_F(WindowPicture, OverlayTextAndThePointerAsTheWindowShowsThem) {
    ASSERT_NE(X11PointerOn(x_.Display()), X11Pointer::Unknown)
        << "the X server's pointer cannot be read (XFIXES and its library, libxfixes-dev)";
    auto demo = StartDemo({"--window", "640x480", "--start", "100", "--paused"});
    Image g;
    ASSERT_TRUE(ShowsWholePicture(demo.get(), &g));
    Resize(640, 480);  // in the screen's corner, under the pointer's moves

    const auto moved = std::chrono::steady_clock::now();
    const Outcome move = RunToEnd(On({"xdotool", "mousemove", "--sync", "320", "240"}));
    ASSERT_EQ(move.exitCode, 0) << move.err;
    EXPECT_EQ(PointerBecomes(X11Pointer::Shown, 20), X11Pointer::Shown) << "after a move";
    EXPECT_EQ(PointerBecomes(X11Pointer::Hidden, 20), X11Pointer::Hidden) << "once still";
    const std::chrono::duration<double> still = std::chrono::steady_clock::now() - moved;
    EXPECT_GE(still.count(), 2.0) << "hidden only after 2 s still";

    const size_t lines = 10;  // the help's nine and the info line
    for (const auto& [w, h] : {std::pair{640, 480}, {1280, 720}}) {
        if (w != 640) {
            Resize(w, h);
            ASSERT_TRUE(ShowsWholePicture(demo.get(), &g)) << w << "x" << h;
        }
        const Image before = Grab();
        PressKeys({"o", "F1"});
        EXPECT_EQ(PointerBecomes(X11Pointer::Shown, 20), X11Pointer::Shown)
            << "with the overlay up, the mouse still";
        std::vector<int> heights;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (heights.size() != lines && std::chrono::steady_clock::now() < deadline)
            heights = TextLineHeights(before, Grab());
        ASSERT_EQ(heights.size(), lines) << w << "x" << h;
        for (int line : heights) {
            EXPECT_GE(line, (h + 59) / 60) << w << "x" << h << ": at least 1/60 of the height";
            EXPECT_EQ(line, heights[0]) << w << "x" << h;
        }
        PressKeys({"o", "F1"});
        EXPECT_EQ(PointerBecomes(X11Pointer::Hidden, 20), X11Pointer::Hidden)
            << "the overlay gone, the mouse still";
    }
    EXPECT_EQ(demo->Stop(), 143) << DemoLog();  // SIGTERM, through the shutdown
}

// `velloran --watch`, paused in a 640 x 480 window on a copy of the pack:
// a mesh saved broken leaves the picture as it was and lays the notice
// over it (the window is the held picture with the overlay's notice of
// that fault over it, pixel for pixel); the good file saved again takes
// the notice away.
TEST_F(WindowPicture, ABrokenSaveUnderWatchIsNamedOverTheHeldPicture) {
    hostile::PackFolder folder(kPack);
    const std::vector<uint8_t> mesh = folder.Original("star0.q3d");
    folder.Write("star0.q3d", mesh);
    Command c;
    c.argv = {kDemo,     "--data",   folder.Root().string(),
              "--mute",  "--window", "640x480",
              "--watch", "--paused", "--start",
              "72"};
    c.setEnv = {
        {"DISPLAY", x_.Display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
    c.unsetEnv = {"WAYLAND_DISPLAY"};
    c.timeoutSeconds = 300;
    c.killAfterSeconds = 60;
    auto demo = std::make_unique<Background>(c, x_.Folder() + "/demo.log");
    const auto save = [&](const std::vector<uint8_t>& bytes) {
        const std::string scratch = folder.File(".star0.q3d.swp").string();
        hostile::WriteBytes(scratch, bytes);
        std::filesystem::rename(scratch, folder.File("star0.q3d"));
    };
    const auto times = [&](const std::string& line) {
        const std::string log = DemoLog();
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    const std::string taken = "velloran: pr0n\\star0.q3d: taken";
    // Until the show is up and watching a save goes unseen: the file as it
    // is, saved again until it is taken (the picture stays the same).
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (times(taken) == 0 && demo->Running() && std::chrono::steady_clock::now() < limit) {
        save(mesh);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_GE(times(taken), 1u) << DemoLog();
    // The held picture: two grabs alike in a row.
    Image held, g;
    limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit &&
           !((g = Grab()).w == 640 && g.h == 480 && g.rgb == held.rgb))
        held = g;
    ASSERT_EQ(held.w, 640);
    ASSERT_EQ(held.h, 480);
    const size_t warmUp = times(taken);

    std::vector<uint8_t> cut = mesh;
    cut.resize(cut.size() / 2);
    save(cut);
    limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit && (g = Grab()).rgb == held.rgb)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(g.rgb, held.rgb) << "nothing shown within 20 s of the broken save: " << DemoLog();
    ASSERT_EQ(g.w, 640);
    ASSERT_EQ(g.h, 480);
    // The fault, as standard error names it.
    const std::string log = DemoLog();
    const std::string tail = " (not taken: the show goes on with what it had)";
    const size_t end = log.find(tail), start = log.rfind("velloran: ", end);
    ASSERT_NE(end, std::string::npos) << log;
    OverlayContent content;
    content.notice = {"Not taken (the show goes on with what it had):",
                      log.substr(start + 10, end - start - 10)};
    ASSERT_EQ(content.notice[1].rfind("pr0n\\star0.q3d: ", 0), 0u) << content.notice[1];
    const OverlayPicture notice = DrawOverlay(content, 640, 480);
    ASSERT_GT(notice.height, 0);
    // Each pixel: the overlay's, straight alpha, over the held picture's.
    int worst = 0, underNotice = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int nx = x - notice.x, ny = y - notice.y;
            const bool in = nx >= 0 && ny >= 0 && nx < notice.width && ny < notice.height;
            const uint8_t* o =
                in ? &notice.rgba[(static_cast<size_t>(ny) * notice.width + nx) * 4] : nullptr;
            for (int k = 0; k < 3; ++k) {
                const int under = held.At(x, y)[k];
                const int want = o ? (o[k] * o[3] + under * (255 - o[3]) + 127) / 255 : under;
                const int off = std::abs(g.At(x, y)[k] - want);
                worst = std::max(worst, off);
                if (in && off > 2) ++underNotice;
            }
        }
    EXPECT_LE(worst, 2) << "not the held picture with the notice over it (" << underNotice
                        << " channels off under the notice)";
    EXPECT_TRUE(demo->Running()) << "a broken file ends nothing";

    // The good file again: the held picture, with nothing over it.
    save(mesh);
    limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit && (g = Grab()).rgb != held.rgb)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(g.rgb == held.rgb) << "the notice is still there: " << DemoLog();
    EXPECT_GT(times(taken), warmUp);
    EXPECT_EQ(demo->Stop(), 143) << DemoLog();  // SIGTERM, through the shutdown
}

namespace {

// A screen large enough for a window of twice the picture's size.
class WindowPictureWide : public WindowPicture {
protected:
    WindowPictureWide() : WindowPicture("1920x1080") {}
};

// The frame velloran-capture writes for demo time `t` at `scale`, read back.
bool CapturedFrame(const std::string& folder, float t, int scale, Image* out, std::string* why) {
    const std::string png = folder + "/frame.png";
    Command c;
    c.argv = {
        kCapture, "--data", kPack, "--frame", std::to_string(t), "--scale", std::to_string(scale),
        "--out",  png};
    c.setEnv = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
    c.unsetEnv = {"DISPLAY"};
    c.timeoutSeconds = 120;
    const Outcome o = RunToEnd(c);
    if (o.exitCode != 0) {
        *why = "velloran-capture: " + o.err;
        return false;
    }
    SetDataRoot(folder);
    Picture p;
    const bool ok = LoadPictureFile("frame.png", &p, why);
    SetDataRoot("");
    if (!ok) return false;
    out->w = static_cast<int>(p.width);
    out->h = static_cast<int>(p.height);
    out->rgb.resize(p.pixels.size() * 3);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        out->rgb[i * 3] = static_cast<uint8_t>(p.pixels[i] >> 16);
        out->rgb[i * 3 + 1] = static_cast<uint8_t>(p.pixels[i] >> 8);
        out->rgb[i * 3 + 2] = static_cast<uint8_t>(p.pixels[i]);
    }
    return true;
}

// Window pixels that differ from `frame` shown at whole multiple k at
// (x0, y0), black around it.
size_t DifferentPixels(const Image& g, const Image& frame, int k, int x0, int y0) {
    size_t wrong = 0;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const bool inside = x >= x0 && y >= y0 && x < x0 + frame.w * k && y < y0 + frame.h * k;
            const uint8_t black[3] = {0, 0, 0};
            const uint8_t* want = inside ? frame.At((x - x0) / k, (y - y0) / k) : black;
            if (std::memcmp(g.At(x, y), want, 3) != 0) ++wrong;
        }
    return wrong;
}

}  // namespace

// Paused at a moment, the player's window shows exactly the frame the
// capture tool writes for it at the same render scale, each pixel a square
// of k x k window pixels at the whole multiple k that fits, black around it.
TEST_F(WindowPictureWide, WholeMultiplesShowTheCapturedFrameExactly) {
    struct Case {
        int scale, k;
    };
    for (const Case c : {Case{1, 2}, Case{2, 1}}) {
        Image frame;
        std::string why;
        ASSERT_TRUE(CapturedFrame(x_.Folder(), 100.0f, c.scale, &frame, &why)) << why;
        auto demo = StartDemo({"--window", "1920x1080", "--start", "100", "--paused", "--scale",
                               std::to_string(c.scale)});
        const int x0 = (1920 - frame.w * c.k) / 2, y0 = (1080 - frame.h * c.k) / 2;
        size_t wrong = SIZE_MAX;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (wrong != 0 && std::chrono::steady_clock::now() < deadline && demo->Running()) {
            const Outcome o = RunToEnd(On({"xwd", "-silent", "-name", kWindowTitle}));
            Image g;
            if (o.exitCode == 0 && ParseXwd(o.out, &g, &why) && g.w == 1920 && g.h == 1080)
                wrong = DifferentPixels(g, frame, c.k, x0, y0);
            if (wrong != 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        EXPECT_EQ(wrong, 0u) << "scale " << c.scale << ": window pixels unlike the capture's; "
                             << DemoLog();
        EXPECT_EQ(demo->Stop(), 143) << DemoLog();
    }
}
