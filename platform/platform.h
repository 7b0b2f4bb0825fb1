// The platform layer: what the demo needs of its operating system, in its
// own terms. Window and events, the fatal message, the counter, the data
// folder and the music output. SDL appears only behind these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame_size.h"

constexpr const char* kWindowTitle = "Vesperine x08 - Velloran Demo";

// ---------------------------------------------------------------- window
// How the window opens: borderless desktop fullscreen (the default), or a
// resizable window of the given size in screen pixels.
struct WindowMode {
    bool fullscreen = true;
    int width = kFramePixelsWide;
    int height = kFramePixelsHigh;
    bool operator==(const WindowMode&) const = default;
};
// Takes effect at the next PlatformCreateWindow.
void PlatformSetWindowMode(const WindowMode& mode);

// Opens the one OpenGL-capable window as the window mode says and hides the
// cursor over it. Returns false when no display can give one; the reason is
// kept for PlatformLastError.
bool PlatformCreateWindow();
void PlatformDestroyWindow();
void* PlatformWindow();  // the SDL_Window, or null
void PlatformShowCursor(bool show);
const char* PlatformLastError();
// Switches the open window between desktop fullscreen and a resizable
// window (Alt+Enter does this while events are polled). False when there is
// no window or the system refuses.
bool PlatformToggleFullscreen();
bool PlatformIsFullscreen();

// ---------------------------------------------------------------- events
// One raw window event, already in the terms of the demo's window procedure.
enum class EventKind {
    Activate,   // param: 0 = deactivated; bit 16 set = minimised
    KeyDown,    // param: one of the key codes below, else another key's code
    Close,      // the window manager asks the window to close
    Paint,      // the window needs repainting
    MouseDown,  // param: x | y << 16, in drawable pixels from the upper-left corner
    MouseMove,  // the pointer moved over the window; param as MouseDown's
    Resize,     // the drawable changed size
    Other,      // anything else; takes the place of a frame all the same
};
constexpr uint32_t kActivateMinimised = 1u << 16;

// Key codes. Other keys arrive as their system code with bit 16 set, so
// that none of them reads as one of these.
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeySpace = ' ';
constexpr uint32_t kKeyComma = ',';
constexpr uint32_t kKeyPeriod = '.';
constexpr uint32_t kKeyQuestion = '?';
constexpr uint32_t kKeyO = 'o';
constexpr uint32_t kKeyLeft = 0x101;
constexpr uint32_t kKeyRight = 0x102;
constexpr uint32_t kKeyPageUp = 0x103;
constexpr uint32_t kKeyPageDown = 0x104;
constexpr uint32_t kKeyHome = 0x105;
constexpr uint32_t kKeyF1 = 0x106;
// Set in a key's code while Shift is held (never on Escape).
constexpr uint32_t kKeyShift = 1u << 24;

struct PlatformEvent {
    EventKind kind;
    uint32_t param;
};

// Takes the next pending window event, if any. Never blocks. Alt+Enter is
// handled here (window/fullscreen switch) and reported as Other.
bool PlatformPollEvent(PlatformEvent* event);

// ---------------------------------------------------------------- fatal message
// Shows a start-up failure to the user: a message box captioned with the
// window title where a display can show one, standard error otherwise (the
// text always reaches standard error too).
void ShowFatalMessage(const char* text);

// ---------------------------------------------------------------- counter
// The high-resolution counter that the frame clock reads.
uint64_t CounterNow();
uint64_t CounterFrequency();

// A counter as the frame clock sees it: the machine's, or a virtual one.
struct CounterSource {
    uint64_t (*now)();
    uint64_t (*frequency)();  // counts per second
    bool operator==(const CounterSource&) const = default;
};

// ---------------------------------------------------------------- exit
[[noreturn]] void ExitProcess(int code);

// ---------------------------------------------------------------- data folder
// Turns a compiled-in data name such as "pr0n\\loading_screen.jpg" into a
// path under the data root (the working directory unless set). The folder
// and file parts are matched exactly first, then without regard to case,
// because data folders copied from other systems differ in case. Only
// existing entries of the data root can be chosen this way.
std::string ResolveDataPath(const char* name);
void SetDataRoot(const std::string& dir);  // "" = working directory
// A data name as messages give it: the name itself, followed by
// "(found as PATH)" when the file on disk is spelt in another case.
std::string DataNameForMessage(const char* name);

// Whether `dir` holds a pr0n folder (its name matched without regard to case).
bool HasDataPack(const std::string& dir);
// The data pack installed with the program: <folder of exePath>/../share/velloran
// (where the install puts it), or "" when that folder holds no pr0n.
std::string InstalledDataRoot(const std::string& exePath);
// The path of the running program, or "" when the system does not say.
std::string ExecutablePath();
// Where a program looks for the data pack when no option names a folder,
// in order: the working directory (""), the folder "data" beside the
// program (a build tree: build/velloran next to build/data, where the build
// generates the pack), and the installed pack (share/velloran next to the
// program's bin/). Without exePath, only the working directory.
std::vector<std::string> DataRootCandidates(const std::string& exePath);
// The first candidate that holds a pr0n folder; false when none does, with
// `tried` (when given) listing them for a message: absolute paths, the
// working directory marked as such.
bool FindDataRoot(const std::string& exePath, std::string* root, std::string* tried = nullptr);
