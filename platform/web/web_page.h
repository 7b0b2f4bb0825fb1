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
// Whether the page itself takes a key: a focused button its Space and
// Enter, the focused scrubber its arrows, Page Up and Down, Home and End,
// and Escape in full screen (the browser leaves full screen with it). The
// show does not see such a key.
bool WebPageTakesKey(const char* key);
// The show has come to its end, or Escape ended it: the page offers to
// watch it again.
void WebPageShowEnded();

// The music: the page streams the music file of its pack from the server
// through an audio element (HTTP Range requests), so the show need not wait
// for the whole file. Open answers false where the page has no audio.
bool WebMusicOpen(uint32_t frequency);
// Whether the page streams `path` (its pack lists the file, which is then
// not in the program's file system).
bool WebPageStreamsMusic(const char* path);
// Takes the page's audio element for `path`; false when it has none.
bool WebMusicLoad(const char* path);
// Plays from where the music was put (the start, a seek, a pause), as soon
// as the browser has the data there.
bool WebMusicPlay();
// While the show plays, once a frame: puts the music back at the demo time
// when it has drifted off it (after a stall of the download, say).
void WebMusicKeepInStep(double demoTime);
// Where the music is, in seconds; Pause holds it there, Seek puts it
// elsewhere (playing on if it was playing).
double WebMusicPosition();
void WebMusicPause();
void WebMusicSeek(double seconds);
void WebMusicStop();
void WebMusicClose();

// Frame mode: hands the page one read-back frame (RGB rows, top first).
void WebPageFrame(float demoTime, const uint8_t* rgb, uint32_t width, uint32_t height);
// Frame mode: the last frame asked for has been handed over.
void WebPageFramesDone();
// A report of the run for the page (whole-show timing, as JSON).
void WebPageReport(const char* text);
}
