// Window, events, fatal message, counter and exit in a web page. The
// window is the page's canvas; its events come from the browser through
// emscripten's callbacks and wait in a queue until the frame loop polls.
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
    const uint32_t code = KeyCode(e);
    if (code == 0) {
        gEvents.push_back(PlatformEvent{EventKind::KeyDown, e->keyCode | 0x10000u});
        return EM_FALSE;  // every other key keeps its browser meaning
    }
    gEvents.push_back(PlatformEvent{EventKind::KeyDown, code});
    return EM_TRUE;
}

// A click on the canvas, in drawing-buffer pixels.
EM_BOOL OnMouseDown(int, const EmscriptenMouseEvent* e, void*) {
    if (e->button != 0) return EM_FALSE;
    double cssWidth = 0.0, cssHeight = 0.0;
    int width = 0, height = 0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    emscripten_get_canvas_element_size(kCanvas, &width, &height);
    if (cssWidth <= 0.0 || cssHeight <= 0.0) return EM_FALSE;
    const auto scaled = [](double v, double from, int to) {
        const long p = std::lround(v * to / from);
        return static_cast<uint32_t>(p < 0 ? 0 : p > 0xFFFF ? 0xFFFF : p);
    };
    const uint32_t x = scaled(e->targetX, cssWidth, width);
    const uint32_t y = scaled(e->targetY, cssHeight, height);
    gEvents.push_back(PlatformEvent{EventKind::MouseDown, x | y << 16});
    return EM_FALSE;
}

// The page sizes the canvas to the window; the demo hears of it.
EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
    gEvents.push_back(PlatformEvent{EventKind::Resize, 0});
    return EM_FALSE;
}

// Leaving the page (another tab, another window) is a deactivation: the
// show pauses, as the desktop player does in a window, or ends in full
// screen.
EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    gEvents.push_back(PlatformEvent{EventKind::Activate, 0});
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (e->hidden) gEvents.push_back(PlatformEvent{EventKind::Activate, 0});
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
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouseDown);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnResize);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnBlur);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
    gWindowOpen = true;
    PlatformShowCursor(false);
    return true;
}

void PlatformDestroyWindow() {
    if (!gWindowOpen) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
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
