// The desktop loop's message queue. Platform events become messages; the
// quit message is posted by the loop (Escape, deactivation, close, the end
// of the show) and is taken once no window event waits before it. The queue
// only carries messages: what they do is the loop's (app/desktop.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/run_record.h"

enum class MessageKind {
    None,
    Activate,
    KeyDown,
    Close,
    Paint,
    MouseDown,
    MouseMove,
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
// Queues the quit message; it is retrieved once no other message waits.
void PostQuitMessage();
// The queue's state: whether a quit is posted.
extern const StateRecord kMessagesRecord;
