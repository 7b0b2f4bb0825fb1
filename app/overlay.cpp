#include "app/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/keys.h"
#include "app/timeline.h"

namespace {

// A 5 x 7 glyph: seven rows, top first, the leftmost pixel in bit 4.
struct Glyph {
    char c;
    uint8_t rows[7];
};

// Capitals, digits and the punctuation the overlay writes; small letters
// are drawn as capitals.
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'|', {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'\\', {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}},
    {'"', {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
};

const Glyph* GlyphOf(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;  // a space, or a character the font lacks
}

constexpr int kGlyphWidth = 5, kGlyphHeight = 7;
// In font pixels: a glyph and the space after it, a line and the space
// under it, the panel's margin.
constexpr int kCellWidth = 6, kLinePitch = 11, kMargin = 4;

// The text is at least this fraction of the drawable's height.
constexpr int32_t kTextRowsPerDrawable = 60;

struct Rgba {
    uint8_t r, g, b, a;
};
constexpr Rgba kPanel{0, 0, 0, 176};
constexpr Rgba kTrack{96, 96, 96, 255};
constexpr Rgba kPlayed{200, 200, 200, 255};
constexpr Rgba kMark{0, 0, 0, 255};
constexpr Rgba kHead{255, 200, 64, 255};
constexpr Rgba kNoticePanel{96, 16, 16, 208};

int32_t Whole(float v) { return static_cast<int32_t>(std::lrintf(v)); }
int32_t Floor(float v) { return Whole(std::floor(v)); }
int32_t Ceil(float v) { return Whole(std::ceil(v)); }

struct Canvas {
    int32_t width, height;
    std::vector<uint8_t>* rgba;
    // How much of each pixel the text covers, 0 to 1; laid over the panel
    // in white by Finish.
    std::vector<float> cover;

    void Fill(int32_t x0, int32_t y0, int32_t w, int32_t h, Rgba c) const {
        const int32_t x1 = std::min(width, x0 + w), y1 = std::min(height, y0 + h);
        for (int32_t y = std::max(0, y0); y < y1; ++y) {
            for (int32_t x = std::max(0, x0); x < x1; ++x) {
                uint8_t* p = rgba->data() + (static_cast<size_t>(y) * width + x) * 4;
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        }
    }
    // The square [x0, x0 + s) x [y0, y0 + s) added to the text's cover,
    // each pixel by the area of it that the square takes.
    void Cover(float x0, float y0, float s) {
        const float x1 = x0 + s, y1 = y0 + s;
        for (int32_t y = std::max(0, Floor(y0)); y < std::min(height, Ceil(y1)); ++y) {
            const float fy =
                std::min(y1, static_cast<float>(y + 1)) - std::max(y0, static_cast<float>(y));
            for (int32_t x = std::max(0, Floor(x0)); x < std::min(width, Ceil(x1)); ++x) {
                const float fx =
                    std::min(x1, static_cast<float>(x + 1)) - std::max(x0, static_cast<float>(x));
                cover[static_cast<size_t>(y) * width + x] += fx * fy;
            }
        }
    }
    // Text from (x, y), each pixel of the font an s x s square (s need not
    // be whole: the edges are then shaded by how much of a pixel they
    // cover). Each glyph starts on a whole pixel, so that at a whole s the
    // text is sharp.
    void Text(int32_t x, int32_t y, const std::string& text, float s) {
        for (size_t i = 0; i < text.size(); ++i) {
            const Glyph* g = GlyphOf(text[i]);
            if (!g) continue;  // a space, or a character the font lacks
            const float left = static_cast<float>(
                x + Whole(static_cast<float>(i) * static_cast<float>(kCellWidth) * s));
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < kGlyphWidth; ++col)
                    if (g->rows[row] & (0x10 >> col))
                        Cover(left + static_cast<float>(col) * s,
                              static_cast<float>(y) + static_cast<float>(row) * s, s);
        }
    }
    // The text, white, over what is drawn under it.
    void Finish() const {
        for (size_t i = 0; i < cover.size(); ++i) {
            const float c = std::min(1.0f, cover[i]);
            if (c <= 0.0f) continue;
            uint8_t* p = rgba->data() + i * 4;
            // Straight alpha: white at coverage c over the colour below.
            const float below = static_cast<float>(p[3]) / 255.0f;
            const float alpha = c + below * (1.0f - c);
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(
                    Whole((255.0f * c + static_cast<float>(p[k]) * below * (1.0f - c)) / alpha));
            p[3] = static_cast<uint8_t>(Whole(255.0f * alpha));
        }
    }
};

// `text` broken into lines of at most `columns` characters, at spaces
// where it can be.
std::vector<std::string> Wrapped(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    std::string rest = text;
    columns = std::max<size_t>(columns, 8);
    while (rest.size() > columns) {
        size_t cut = rest.rfind(' ', columns);
        if (cut == std::string::npos || cut < columns / 2) cut = columns;
        lines.push_back(rest.substr(0, cut));
        rest = rest.substr(cut);
        while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
    }
    if (!rest.empty()) lines.push_back(rest);
    return lines;
}

// The most characters a line of the overlay can hold: the longest line of
// the help, or of the info line (the longest window name, every field at
// its widest).
int32_t WidestLine() {
    size_t widest = 0;
    for (const KeyBinding& b : KeyBindings()) widest = std::max(widest, KeyHelpLine(b).size());
    OverlayContent c;
    c.time = kDemoEnd;
    c.fps = 999.0f;
    c.scale = kMaxRenderScale;
    c.paused = true;
    for (int i = 0; i < kTimelineWindows; ++i) {
        c.window = i;
        widest = std::max(widest, OverlayLine(c).size());
    }
    return static_cast<int32_t>(widest);
}

}  // namespace

std::string OverlayLine(const OverlayContent& c) {
    char line[160];
    const int window = std::clamp(c.window, 0, kTimelineWindows - 1);
    char fps[24] = "-";
    if (c.fps > 0.0f) std::snprintf(fps, sizeof fps, "%.0f", static_cast<double>(c.fps));
    std::snprintf(line, sizeof line, "%7.2f s  %d/%d %s  %s fps  scale %u%s",
                  static_cast<double>(c.time), window + 1, kTimelineWindows,
                  TimelineWindowName(window), fps, c.scale, c.paused ? "  paused" : "");
    return line;
}

float BarTime(const DrawableRect& bar, int32_t x) {
    if (bar.width <= 0) return 0.0f;
    const float f = static_cast<float>(x - bar.x) / static_cast<float>(bar.width);
    return std::clamp(f, 0.0f, 1.0f) * kDemoEnd;
}

int32_t OverlayTextHeight(int32_t dw, int32_t dh) {
    const DrawableRect frame = FrameInDrawable(dw, dh);
    // At least 1/60 of the drawable's height, and the font's own size.
    const int32_t least =
        std::max<int32_t>(kGlyphHeight, (dh + kTextRowsPerDrawable - 1) / kTextRowsPerDrawable);
    // The most at which the widest line and its margins fit the frame's width.
    const int32_t fits = frame.width * kGlyphHeight / (WidestLine() * kCellWidth + 2 * kMargin);
    // A whole multiple of the font is sharp: taken where one that high fits.
    const int32_t whole = (least + kGlyphHeight - 1) / kGlyphHeight * kGlyphHeight;
    if (whole <= fits) return whole;
    return std::max<int32_t>(kGlyphHeight, std::min(least, fits));
}

OverlayPicture DrawOverlay(const OverlayContent& c, int32_t dw, int32_t dh, int32_t coveredRows) {
    OverlayPicture out;
    if ((!c.info && !c.help && c.notice.empty()) || dw <= 0 || dh <= 0) return out;
    const DrawableRect frame = c.picture.width > 0 ? c.picture : FrameInDrawable(dw, dh);
    // Every length in font pixels of s drawable pixels each.
    const float s = static_cast<float>(OverlayTextHeight(dw, dh)) / kGlyphHeight;
    const int32_t unit = std::max(1, Whole(s));  // the bar's marks and gaps
    const int32_t margin = Whole(kMargin * s);
    const int32_t line = Whole(kLinePitch * s);
    // The info goes in the frame's bottom bar, or more rows where its text
    // and bar need them.
    const int32_t band = std::max(frame.height * static_cast<int32_t>(kLetterboxFirstRow) /
                                      static_cast<int32_t>(kFramePixelsHigh),
                                  2 * margin + line + 4 * unit);
    const auto keys = KeyBindings();
    const int32_t helpHeight = c.help ? static_cast<int32_t>(keys.size()) * line + 2 * margin : 0;
    const int32_t infoHeight = c.info ? band : 0;
    std::vector<std::string> notice;
    const size_t columns = static_cast<size_t>(std::max(
        1.0f, std::floor(static_cast<float>(frame.width - 2 * margin) / (kCellWidth * s))));
    for (const std::string& l : c.notice)
        for (const std::string& part : Wrapped(l, columns)) notice.push_back(part);
    const int32_t noticeHeight =
        notice.empty() ? 0 : static_cast<int32_t>(notice.size()) * line + 2 * margin;
    out.width = frame.width;
    out.height = std::min(frame.height, noticeHeight + infoHeight + helpHeight);
    out.x = frame.x;
    // In the frame's bottom band, or above what covers the drawable's bottom.
    out.y =
        std::max(0, std::min(frame.y + frame.height, dh - std::max(0, coveredRows)) - out.height);
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    Canvas canvas{out.width, out.height, &out.rgba,
                  std::vector<float>(static_cast<size_t>(out.width) * out.height, 0.0f)};

    // Top down: the notice, the help, the info band.
    const int32_t helpTop = out.height - infoHeight - helpHeight;
    if (!notice.empty()) {
        const int32_t top = helpTop - noticeHeight;
        canvas.Fill(0, top, out.width, noticeHeight, kNoticePanel);
        for (size_t i = 0; i < notice.size(); ++i)
            canvas.Text(margin, top + margin + static_cast<int32_t>(i) * line, notice[i], s);
    }
    if (c.help) {
        canvas.Fill(0, helpTop, out.width, helpHeight, kPanel);
        for (size_t i = 0; i < keys.size(); ++i)
            canvas.Text(margin, helpTop + margin + static_cast<int32_t>(i) * line,
                        KeyHelpLine(keys[i]), s);
    }
    if (c.info) {
        const int32_t top = out.height - band;
        canvas.Fill(0, top, out.width, band, kPanel);
        canvas.Text(margin, top + margin, OverlayLine(c), s);
        // The bar: the whole show, the windows' starts marked, the part
        // played lighter, the time shown as a bright mark.
        const int32_t barTop = top + margin + line + unit;
        const int32_t barHeight = std::max(3 * unit, band - (barTop - top) - margin);
        const DrawableRect bar{margin, barTop, out.width - 2 * margin, barHeight};
        canvas.Fill(bar.x, bar.y, bar.width, bar.height, kTrack);
        const auto xAt = [&](float t) {
            return bar.x + Whole(t / kDemoEnd * static_cast<float>(bar.width));
        };
        const int32_t head = std::clamp(xAt(c.time), bar.x, bar.x + bar.width - 1);
        canvas.Fill(bar.x, bar.y, head - bar.x, bar.height, kPlayed);
        for (int i = 1; i < kTimelineWindows; ++i)
            canvas.Fill(xAt(TimelineWindowStart(i)), bar.y, unit, bar.height, kMark);
        canvas.Fill(head - unit, bar.y - unit, 2 * unit, bar.height + 2 * unit, kHead);
        out.bar = DrawableRect{out.x + bar.x, out.y + bar.y, bar.width, bar.height};
    }
    canvas.Finish();
    return out;
}
