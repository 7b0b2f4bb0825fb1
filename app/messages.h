// The demo's message queue and window procedure. Platform events become
// messages; the quit message is posted by the window procedure (Escape,
// deactivation, close) and by the timeline at the end of the show.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/run_record.h"

enum class MessageKind {
    None,
    Activate,
    KeyDown,
    Close,
    Destroy,
    Paint,
    MouseDown,
    Resize,
    Other,
    Quit
};

struct Message {
    MessageKind kind;
    uint32_t param;
};

// Takes one message: a pending window event (from `pollEvent`) first, else
// a posted quit. Returns false when there is none, and the caller draws a
// frame instead.
bool PeekMessage(Message* msg, bool (*pollEvent)(PlatformEvent* event));
// Handles one message as the window procedure does; with the player's
// controls on (app/player.h) the other keys, clicks, size changes and a
// windowed deactivation go to them.
void DispatchMessage(const Message& msg);
// Queues the quit message; it is retrieved once no other message waits.
void PostQuitMessage();
// The queue's state: whether a quit is posted.
extern const StateRecord kMessagesRecord;
