// The keys of the player and the page: one table of what each key does.
// The player acts on it, the overlay's help and --help are written from it,
// and a test holds the README's and the man page's key tables against it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class KeyAction {
    PlayPause,   // pause and play
    Seek,        // 5 s back (first key) or forward (second); with Shift, 1 s
    WindowJump,  // the previous (first key) or next (second) scene window's start
    Start,       // back to the start
    Step,        // while paused: a frame back (first key) or forward (second)
    Overlay,     // the overlay on or off
    Help,        // the keys' help on or off
    FullScreen,  // window or full screen (the desktop window's own: platform/)
    Quit,        // ends the show
};

struct KeyBinding {
    KeyAction action;
    // The keys, as platform/platform.h codes them (0: none; Alt+Enter is
    // taken by the window before it reaches the show); the second, if any,
    // is the pair's other direction or, with `either`, the same again.
    uint32_t codes[2];
    // The keys as the help and the documentation write them.
    const char* names[2];
    bool either;       // the two keys do the same ("F1 or ?")
    const char* what;  // what they do, in a few words
};

std::span<const KeyBinding> KeyBindings();

// The binding of key code `key` (Shift ignored), and which of its two keys
// it is (0 or 1); null for a key of none.
const KeyBinding* FindKeyBinding(uint32_t key, int* which);

// "Left and Right", "F1 or ?", "Space".
std::string KeyNames(const KeyBinding& binding);
// One line per binding: its keys, then what they do, in two columns.
std::string KeyHelpLine(const KeyBinding& binding);
