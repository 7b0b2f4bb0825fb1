/*
 * Answers key lookups and writes help text from one constant table. FindKeyBinding turns a key
 * code into a row and the place matched within its pair, and KeyNames and KeyHelpLine turn a row
 * into text. The table is static, so returned pointers and spans stay valid.
 */
#include "app/keys.h"

#include "platform/platform.h"

namespace {

// clang-format off
constexpr KeyBinding kKeys[] = {
    {KeyAction::PlayPause,  {kKeySpace, 0},           {"Space", nullptr},         false,
     "pause and play"},
    {KeyAction::Seek,       {kKeyLeft, kKeyRight},    {"Left", "Right"},          false,
     "5 s back and forward, Shift: 1 s"},
    {KeyAction::WindowJump, {kKeyPageUp, kKeyPageDown}, {"Page Up", "Page Down"}, false,
     "previous and next window"},
    {KeyAction::Start,      {kKeyHome, 0},            {"Home", nullptr},          false,
     "back to the start"},
    {KeyAction::Step,       {kKeyComma, kKeyPeriod},  {",", "."},                 false,
     "paused: a frame back and forward"},
    {KeyAction::Overlay,    {kKeyO, 0},               {"O", nullptr},             false,
     "the overlay: time, window, timeline bar"},
    {KeyAction::Help,       {kKeyF1, kKeyQuestion},   {"F1", "?"},                true,
     "these keys"},
    {KeyAction::FullScreen, {0, 0},                   {"Alt+Enter", nullptr},     false,
     "window or full screen"},
    {KeyAction::Quit,       {kKeyEscape, 0},          {"Escape", nullptr},        false,
     "quit"},
};
// clang-format on

constexpr size_t kNameColumn = 23;  // the width of the keys' column in a help line

}  // namespace

std::span<const KeyBinding> KeyBindings() { return kKeys; }

const KeyBinding* FindKeyBinding(uint32_t key, int* which) {
    // Shift+Left finds the same row as Left, so a caller wanting the shorter seek must test the
    // Shift bit itself.
    key &= ~kKeyShift;
    for (const KeyBinding& b : kKeys) {
        for (int k = 0; k < 2; ++k) {
            // Code 0 marks an unused place; without this test a key of 0 would match the
            // FullScreen row.
            if (b.codes[k] != 0 && b.codes[k] == key) {
                if (which) *which = k;
                return &b;
            }
        }
    }
    return nullptr;
}

std::string KeyNames(const KeyBinding& b) {
    std::string names = b.names[0];
    if (b.names[1]) names += std::string(b.either ? " or " : " and ") + b.names[1];
    return names;
}

std::string KeyHelpLine(const KeyBinding& b) {
    std::string line = KeyNames(b);
    // "Page Up and Page Down" has 21 characters and gets 2 spaces; names of 23 or more still get
    // one.
    line.append(line.size() < kNameColumn ? kNameColumn - line.size() : 1, ' ');
    return line + b.what;
}
