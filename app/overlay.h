// The player's overlay, drawn on the CPU into an RGBA picture that the
// device lays over the window: a line with the demo time, the window, the
// frame rate and the render scale over a timeline bar with the fifteen
// windows marked, in the frame's bottom bar; the keys' help in a panel
// above it (app/keys.h); and above those a notice, when there is one (a
// changed data file that was not taken, app/data_reload.h). Text is a
// built-in 5 x 7 font scaled to the drawable (OverlayTextHeight).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/screen_geometry.h"

struct OverlayContent {
    bool info = false;  // the line and the timeline bar
    bool help = false;  // the keys
    float time = 0.0f;  // the player's position (PlayerPosition, app/player.h)
    int window = 0;     // its timeline window
    float fps = 0.0f;   // frames a second over the last second; 0: not yet known
    uint32_t scale = 1;
    bool paused = false;
    std::vector<std::string> notice;  // lines of the notice; none: no notice
    // Where the device shows the picture in the drawable; empty: the
    // largest 4:3 rectangle that fits.
    DrawableRect picture{0, 0, 0, 0};
    bool operator==(const OverlayContent&) const = default;
};

struct OverlayPicture {
    // Where it goes, in drawable pixels from the upper-left corner; an
    // empty size: nothing to show.
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, top row first
    // The timeline bar, in drawable pixels (for clicks); empty without it.
    DrawableRect bar{0, 0, 0, 0};
};

// The height of the overlay's text (its capitals and digits) in a drawable
// of that size: at least 1/60 of the drawable's height and the font's own
// 7 rows, a whole multiple of the font (sharp) where one that high fits the
// frame's width; only in a drawable narrower than about 9:10 of its height
// does the width make it smaller, so that the widest line still fits.
int32_t OverlayTextHeight(int32_t drawableWidth, int32_t drawableHeight);

// `coveredRows`: rows at the bottom of the drawable that something else
// covers (the page's controls); the overlay goes above them.
OverlayPicture DrawOverlay(const OverlayContent& content, int32_t drawableWidth,
                           int32_t drawableHeight, int32_t coveredRows = 0);

// The demo time a click at drawable x means on `bar` (clamped to the show).
float BarTime(const DrawableRect& bar, int32_t x);

// The info line, as the overlay writes it.
std::string OverlayLine(const OverlayContent& content);
