// The screen the demo draws: a 640 x 480 frame with a 60-pixel picture bar
// at the top and at the bottom, every scene drawing into the 640 x 360
// letterbox between them. Whole pixels for viewports and targets; the same
// values as floats for pre-transformed vertices.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/frame_size.h"

constexpr uint32_t kLetterboxFirstRow = 60;  // rows of the top bar above it
constexpr uint32_t kLetterboxRows = 360;     // 16:9 of the frame's width

constexpr float kScreenWidth = kFramePixelsWide;
constexpr float kScreenHeight = kFramePixelsHigh;
constexpr float kLetterboxTop = kLetterboxFirstRow;
constexpr float kLetterboxHeight = kLetterboxRows;
constexpr float kLetterboxBottom = kLetterboxTop + kLetterboxHeight;  // first row of the bottom bar
constexpr float kScreenCentreX = kScreenWidth / 2.0f;
constexpr float kScreenCentreY = kScreenHeight / 2.0f;  // also the letterbox's centre
static_assert(kLetterboxBottom + kLetterboxTop == kScreenHeight);

// Render scales on offer: the frame drawn at 1 to 8 times its size, every
// pixel of the frame an exact square of scale x scale pixels.
constexpr uint32_t kMaxRenderScale = 8;

// Where the frame goes in a window's drawable of the given size: the
// largest 4:3 rectangle that fits, centred (black around it). x, y is the
// upper-left corner, in pixels from the drawable's upper-left corner.
struct DrawableRect {
    int32_t x, y, width, height;
    bool operator==(const DrawableRect&) const = default;
};
inline DrawableRect FrameInDrawable(int32_t drawableWidth, int32_t drawableHeight) {
    const float s = std::min(static_cast<float>(drawableWidth) / kScreenWidth,
                             static_cast<float>(drawableHeight) / kScreenHeight);
    const auto w = static_cast<int32_t>(std::lrintf(s * kScreenWidth));
    const auto h = static_cast<int32_t>(std::lrintf(s * kScreenHeight));
    // The spare rows split as OpenGL counts them, from the bottom.
    const int32_t below = (drawableHeight - h) / 2;
    return DrawableRect{(drawableWidth - w) / 2, drawableHeight - below - h, w, h};
}

// Where the device shows a frame rendered at `scale` (a target of scale x
// 640 x 480 pixels) in a drawable. At the largest whole multiple of the
// target's size that fits, centred as above: every target pixel becomes a
// square of whole pixels, so the picture is the frame itself, only larger.
// Where not even the target fits, or `wholeMultiples` is off (a layout of
// its own fills the drawable, as the page's does), the picture is stretched
// to FrameInDrawable's rectangle, and shown filtered unless that too is a
// whole multiple.
inline DrawableRect PictureInDrawable(int32_t drawableWidth, int32_t drawableHeight, uint32_t scale,
                                      bool wholeMultiples) {
    const auto tw = static_cast<int32_t>(kFramePixelsWide * std::max(1u, scale));
    const auto th = static_cast<int32_t>(kFramePixelsHigh * std::max(1u, scale));
    const int32_t k = std::min(drawableWidth / tw, drawableHeight / th);
    if (!wholeMultiples || k < 1) return FrameInDrawable(drawableWidth, drawableHeight);
    const int32_t w = k * tw, h = k * th;
    const int32_t below = (drawableHeight - h) / 2;
    return DrawableRect{(drawableWidth - w) / 2, drawableHeight - below - h, w, h};
}
