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

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    const bool escape = e->keyCode == kDomEscape || std::string(e->key) == "Escape";
    gEvents.push_back(
        PlatformEvent{EventKind::KeyDown, escape ? kKeyEscape : (e->keyCode | 0x10000u)});
    // Only Escape is the demo's; every other key keeps its browser meaning.
    return escape ? EM_TRUE : EM_FALSE;
}

// Leaving the page (another tab, another window) is a deactivation, which
// ends the demo as it does on the desktop.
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
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnBlur);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
    gWindowOpen = true;
    PlatformShowCursor(false);
    return true;
}

void PlatformDestroyWindow() {
    if (!gWindowOpen) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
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
