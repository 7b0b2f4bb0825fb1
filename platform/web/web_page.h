// What the web platform layer tells the page it runs in (the page's own
// script, library_velloran.js, does the showing).
#pragma once

#include <cstdint>

extern "C" {
// A start-up failure, shown on the page.
void WebPageFatal(const char* text);
// The demo has ended (Escape, the end of the show, or a failure).
void WebPageEnded(int code);
// Cursor over the canvas.
void WebPageShowCursor(bool show);

// The music: a WebAudio output that plays one file of the data pack,
// decoded by the browser. Open answers false where the page has no audio.
bool WebAudioOpen(uint32_t frequency);
// Starts decoding `path` (a file of the page's file system); false when it
// cannot be read. Decoding goes on in the background.
bool WebAudioLoad(const char* path);
// Plays from where the music was put (the start, a seek, a pause), or as
// soon as decoding is done, skipping what was missed meanwhile so that the
// music keeps in step with the clock.
bool WebAudioPlay();
// Where the music is, in seconds; Pause holds it there, Seek puts it
// elsewhere (playing on if it was playing).
double WebAudioPosition();
void WebAudioPause();
void WebAudioSeek(double seconds);
void WebAudioStop();
void WebAudioClose();

// Frame mode: hands the page one read-back frame (RGB rows, top first).
void WebPageFrame(float demoTime, const uint8_t* rgb, uint32_t width, uint32_t height);
// Frame mode: the last frame asked for has been handed over.
void WebPageFramesDone();
// A report of the run for the page (whole-show timing, as JSON).
void WebPageReport(const char* text);
}
