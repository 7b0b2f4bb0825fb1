// The player's controls, on the show interface (app/show.h): pause and
// resume, seeks, frame steps and jumps between the timeline's windows, the
// overlay (time, window, frame rate, render scale and a timeline bar to
// click) with the keys' help, and the render scale chosen for the window's
// size.
//
// Every seek, step or pause shows the frame a capture at kShowFrameRate
// shows for that time (the show's seek), and when the show plays on, it
// goes on from there on the machine's counter with the music at the same
// demo time. Seeks and steps go on from the time asked for, not from the
// frame shown (which lies up to a frame later): three Rights from 269 s
// show the frames for 274, 279 and 284 s. The pointer shows while the
// overlay or the help is up and while the mouse moves.
#pragma once

#include <cstdint>

#include "platform/run_record.h"

class GlDeviceControl;

// What the player is asked to do at the start (the command line).
struct PlayerSettings {
    // Keys other than Escape, clicks, size changes and the windowed focus
    // rule act on the show. Off: the demo as it always was (the page's
    // frame mode and the tests run it so).
    bool controls = false;
    float start = 0.0f;      // demo time to begin at once loading ends
    bool paused = false;     // begin paused
    bool autoScale = false;  // the render scale follows the drawable (AutoRenderScale)
    // The page's rule: Escape closes the help or the overlay while either is
    // shown, and only then ends the show.
    bool escapeClosesPanels = false;
    bool operator==(const PlayerSettings&) const = default;
};

// The player's state for the run: the overlay and help shown, the frame
// rate measured, the overlay picture.
extern const StateRecord kPlayerRecord;

// At the show's start (after ShowStart): chooses the render scale and goes
// to `start`. `control`, the OpenGL device's (null for another device),
// takes the overlay and the render scale.
void PlayerBegin(const PlayerSettings& settings, GlDeviceControl* control);
// At the run's end: the player holds nothing any more.
void PlayerEnd();

// The player's part of the window procedure. Each does nothing when the
// controls are off.
void PlayerKey(uint32_t key);
// Drawable pixels from the upper-left corner; true when the click sought on
// the overlay's timeline bar.
bool PlayerClick(int32_t x, int32_t y);
// The mouse moved over the window (or a button was pressed): the pointer
// shows, until it has been still for kPointerIdleSeconds.
void PlayerPointerMoved();
// Escape: true when it closed the help or the overlay (escapeClosesPanels);
// false when it ends the show.
bool PlayerEscape();
void PlayerResized();
// The window lost the focus: a windowed player pauses and answers true;
// otherwise (fullscreen, or no controls) false, and the show ends.
bool PlayerFocusLost();

// What the page's control bar does: seek to demo time t (paused or playing
// on as before), pause or play.
void PlayerSeek(float t);
void PlayerSetPaused(bool paused);
// Seek to demo time t and hold there, paused (a drag on the page's scrubber).
void PlayerSeekPaused(float t);
// Drawable rows at the bottom that the page's controls cover: the overlay
// and the help are laid out above them.
void PlayerSetCoveredRows(int32_t rows);

// The demo time the player is at, which the overlay and the page show and
// the seek keys go on from: the time the last seek or step asked for while
// its frame is shown, otherwise (the show played on since, or there was
// none) the demo time of the frame shown.
float PlayerPosition();

// After a frame of the show, before it is presented.
void PlayerFrameShown();
// A pass of the loop while paused, before the picture is presented again.
void PlayerHoldPass();

// Seconds a Left or Right key moves, without and with Shift.
constexpr float kSeekStep = 5.0f;
constexpr float kSeekFineStep = 1.0f;
// Seconds the mouse stays still before the pointer hides.
constexpr float kPointerIdleSeconds = 2.0f;

// --scale auto: the largest whole scale whose frame fits the drawable, at
// most `maxScale`; 1 on a software rasterizer, where the costliest windows
// already take longer than a display refresh at scale 1.
uint32_t AutoRenderScale(int32_t drawableWidth, int32_t drawableHeight, bool softwareRenderer,
                         uint32_t maxScale);
// Whether a GL_RENDERER string names a rasterizer that runs on the CPU.
bool IsSoftwareRenderer(const char* renderer);

// The demo time Page Up (back) or Page Down (forward) takes the show to,
// from the position `from` (PlayerPosition) in the window of the frame
// shown (`window`).
float WindowJumpTarget(float from, int window, bool forward);
