// The screen the demo draws: a 640 x 480 frame with a 60-pixel picture bar
// at the top and at the bottom, every scene drawing into the 640 x 360
// letterbox between them. Whole pixels for viewports and targets; the same
// values as floats for pre-transformed vertices.
#pragma once

#include <cstdint>

constexpr uint32_t kFramePixelsWide = 640;
constexpr uint32_t kFramePixelsHigh = 480;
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
