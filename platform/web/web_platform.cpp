// Window, events, fatal message, counter and exit in a web page. The
// window is the page's canvas; its keys and size changes come from the
// browser through emscripten's callbacks and wait in a queue until the frame
// loop polls. The page itself handles what only it can tell apart: a click
// on the picture or on a control, a control taking the focus or the page
// losing it (app/web/main.cpp has the calls it makes).
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/platform.h"
#include "platform/web/web_page.h"

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr uint32_t kDomEscape = 27;

bool gWindowOpen = false;
std::string gLastError;
std::deque<PlatformEvent> gEvents;

// The demo's code for a key of the page, or 0 for one it leaves alone.
uint32_t KeyCode(const EmscriptenKeyboardEvent* e) {
    const std::string key = e->key;
    uint32_t code = 0;
    if (key == "Escape" || e->keyCode == kDomEscape) return kKeyEscape;
    if (key == " ") code = kKeySpace;
    if (key == ",") code = kKeyComma;
    if (key == ".") code = kKeyPeriod;
    if (key == "?") code = kKeyQuestion;
    if (key == "o" || key == "O") code = kKeyO;
    if (key == "ArrowLeft") code = kKeyLeft;
    if (key == "ArrowRight") code = kKeyRight;
    if (key == "PageUp") code = kKeyPageUp;
    if (key == "PageDown") code = kKeyPageDown;
    if (key == "Home") code = kKeyHome;
    if (key == "F1") code = kKeyF1;
    if (code == 0 || e->ctrlKey || e->altKey || e->metaKey) return 0;
    return e->shiftKey ? code | kKeyShift : code;
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    if (WebPageTakesKey(e->key)) return EM_FALSE;
    const uint32_t code = KeyCode(e);
    if (code == 0) {
        gEvents.push_back(PlatformEvent{EventKind::KeyDown, e->keyCode | 0x10000u});
        return EM_FALSE;  // every other key keeps its browser meaning
    }
    gEvents.push_back(PlatformEvent{EventKind::KeyDown, code});
    return EM_TRUE;
}

// The page sizes the canvas to the window; the demo hears of it.
EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
    gEvents.push_back(PlatformEvent{EventKind::Resize, 0});
    return EM_FALSE;
}

}  // namespace

bool PlatformPollEvent(PlatformEvent* out) {
    if (!gWindowOpen || gEvents.empty()) return false;
    *out = gEvents.front();
    gEvents.pop_front();
    return true;
}

void ShowFatalMessage(const char* text) {
    std::fprintf(stderr, "velloran: %s\n", text);
    WebPageFatal(text);
}

// The page's high-resolution clock in nanoseconds, as the desktop counter.
uint64_t CounterNow() { return static_cast<uint64_t>(std::llrint(emscripten_get_now() * 1.0e6)); }
uint64_t CounterFrequency() { return 1000000000u; }

// The page cannot end its process: the frame loop stops, the page is told,
// and the stack unwinds back to the browser.
void ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    WebPageEnded(code);
    emscripten_cancel_main_loop();
    emscripten_force_exit(code);
}

bool PlatformCreateWindow() {
    if (gWindowOpen) return true;
    double w = 0.0, h = 0.0;
    if (emscripten_get_element_css_size(kCanvas, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS) {
        gLastError = "the page has no canvas";
        return false;
    }
    gEvents.clear();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKeyDown);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnResize);
    gWindowOpen = true;
    PlatformShowCursor(false);
    return true;
}

void PlatformDestroyWindow() {
    if (!gWindowOpen) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    gEvents.clear();
    gWindowOpen = false;
}

void* PlatformWindow() { return gWindowOpen ? const_cast<char*>(kCanvas) : nullptr; }

void PlatformShowCursor(bool show) { WebPageShowCursor(show); }

// The canvas always fills the page's frame; the page itself switches to
// and from fullscreen (its button, a double-click), as browsers only allow
// that from a gesture the page receives.
void PlatformSetWindowMode(const WindowMode&) {}

bool PlatformIsFullscreen() {
    EmscriptenFullscreenChangeEvent status;
    return emscripten_get_fullscreen_status(&status) == EMSCRIPTEN_RESULT_SUCCESS &&
           status.isFullscreen;
}

bool PlatformToggleFullscreen() { return false; }

const char* PlatformLastError() { return gLastError.c_str(); }
