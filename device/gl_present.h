// Showing the offscreen target in the window, and pacing presents to the
// display's refresh where the driver does not wait for it.
#pragma once

#include <cstdint>

#include "device/gl_state_cache.h"
#include "device/screen_geometry.h"

// ---------------------------------------------------------------- pacing
// The pacer works on times in nanoseconds from any fixed origin, handed to
// it by the caller, so that it runs on a real clock in the device and on
// made-up times in tests. Before each swap it says until when to wait;
// after each swap it learns when the swap returned. A driver that returns
// from the swap well before a refresh period has passed, three frames in a
// row, does not wait for the display: from then on the pacer spaces the
// swaps a period apart itself (and so it does from the start when the
// driver refused a swap interval).
struct PresentPacer {
    int64_t period;        // one refresh, ns
    bool vsyncMissing;     // the pacer spaces the swaps
    int64_t nextDeadline;  // the next swap waits until then
    int64_t lastSwap;      // when the last swap returned
    int shortSwaps;        // swaps in a row that came back within half a period
    bool swapped;          // a swap has happened
};

// refreshHz 0 = unknown (60 assumed); vsyncAccepted = the driver took a
// swap interval.
PresentPacer MakePresentPacer(uint32_t refreshHz, bool vsyncAccepted);
// The time to wait until before the swap; `now` or earlier means no wait.
// `pacing` false: never wait (tests, benchmarks, capture).
int64_t PacerWaitUntil(PresentPacer* pacer, int64_t now, bool pacing);
void PacerSwapReturned(PresentPacer* pacer, int64_t now);

// ---------------------------------------------------------------- the picture
// Where the target goes in a drawable of the given size: the largest 4:3
// rectangle that fits, centred (black around it). x0, y0 is the lower-left
// corner in GL window coordinates.
struct GlWindowRect {
    int32_t x0, y0, width, height;
    bool operator==(const GlWindowRect&) const = default;
};
GlWindowRect LetterboxInDrawable(int32_t drawableWidth, int32_t drawableHeight);
// A rectangle in drawable pixels from the upper-left corner, in GL window
// coordinates.
GlWindowRect GlWindowRectOf(const DrawableRect& r, int32_t drawableHeight);

// What the window's back buffers hold around the picture. Where a swap
// hands back buffers as they were drawn (GlContextKeepsDrawnBuffers), the
// black around the picture stays black once every buffer of the chain has
// had it: the present clears only the parts outside the picture, and only
// in the first kWindowBuffers presents after the layout changed (Mesa keeps
// at most four buffers a window). Elsewhere it clears those parts at every
// present.
constexpr int kWindowBuffers = 4;
struct GlWindowLayout {
    int32_t drawableWidth = 0, drawableHeight = 0;
    GlWindowRect picture{0, 0, 0, 0};
    int cleared = 0;  // presents since the layout changed that cleared the borders
};

// Copies the target (framebuffer `fbo`, width x height pixels, rendered at
// `scale`) into framebuffer `window` of drawableWidth x drawableHeight
// pixels at PictureInDrawable's place, flipped (the window's row 0 is the
// bottom one), black around it: nearest texel where the picture is a whole
// multiple of the target, filtered where it is stretched by another factor.
// `bordersDrawn`: something was drawn outside the picture since the last
// present (an overlay), or the window's buffers are not kept, so the
// borders are cleared again. Leaves the target bound for drawing and the
// scissor test off.
void BlitTargetToWindow(GlStateCache* cache, GlWindowLayout* layout, GLuint fbo, uint32_t width,
                        uint32_t height, uint32_t scale, GLuint window, int32_t drawableWidth,
                        int32_t drawableHeight, bool wholeMultiples, bool bordersDrawn);

// ---------------------------------------------------------------- the overlay
// A picture laid over the window after the target (the player's controls),
// straight-alpha RGBA, placed in drawable pixels from the upper-left corner.
struct GlOverlay {
    GLuint program = 0;
    GLint rectLocation = -1;
    GLuint texture = 0;
    int32_t width = 0, height = 0;  // 0: nothing shown
    int32_t x = 0, y = 0;
};
// Takes a new picture (null or an empty size: none). False on a GL error.
bool GlOverlaySet(GlStateCache* cache, GlOverlay* overlay, const uint8_t* rgba, int32_t width,
                  int32_t height, int32_t x, int32_t y);
// Blends it over the window's back buffer (framebuffer 0 bound for drawing).
void GlOverlayDraw(GlStateCache* cache, GlOverlay* overlay);
void GlOverlayDelete(GlStateCache* cache, GlOverlay* overlay);
