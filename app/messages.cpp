#include "app/messages.h"

#include <cstdio>

#include "app/player.h"
#include "platform/platform.h"

namespace {

struct MessagesRun {
    bool quitPosted = false;  // a quit waits behind the window events
    bool operator==(const MessagesRun&) const = default;
};

MessagesRun gMessages;

}  // namespace

const StateRecord kMessagesRecord = DescribeRecord<&gMessages>("gMessages", RecordKind::Run);

bool PeekMessage(Message* msg, bool (*pollEvent)(PlatformEvent* event)) {
    PlatformEvent e;
    if (pollEvent(&e)) {
        switch (e.kind) {
        case EventKind::Activate: msg->kind = MessageKind::Activate; break;
        case EventKind::KeyDown: msg->kind = MessageKind::KeyDown; break;
        case EventKind::Close: msg->kind = MessageKind::Close; break;
        case EventKind::Paint: msg->kind = MessageKind::Paint; break;
        case EventKind::MouseDown: msg->kind = MessageKind::MouseDown; break;
        case EventKind::Resize: msg->kind = MessageKind::Resize; break;
        case EventKind::Other: msg->kind = MessageKind::Other; break;
        }
        msg->param = e.param;
        return true;
    }
    if (gMessages.quitPosted) {
        gMessages.quitPosted = false;
        msg->kind = MessageKind::Quit;
        msg->param = 0;
        return true;
    }
    msg->kind = MessageKind::None;
    return false;
}

void DispatchMessage(const Message& msg) {
    switch (msg.kind) {
    case MessageKind::Activate:
        // Only a plain deactivation ends the demo; one that carries the
        // minimised flag in its high half does not.
        // The player in a window pauses instead: a window loses nothing
        // when it loses focus.
        if (msg.param == 0 && !PlayerFocusLost()) {
            std::fprintf(stderr,
                         "velloran: the show ended: switching away from it in full screen ends "
                         "it (in a window, --window, it pauses instead)\n");
            PostQuitMessage();
        }
        break;
    case MessageKind::KeyDown:
        if (msg.param == kKeyEscape) {
            PostQuitMessage();
        } else {
            PlayerKey(msg.param);
        }
        break;
    case MessageKind::MouseDown:
        PlayerClick(static_cast<int32_t>(msg.param & 0xFFFFu),
                    static_cast<int32_t>(msg.param >> 16));
        break;
    case MessageKind::Resize: PlayerResized(); break;
    case MessageKind::Close:
    case MessageKind::Destroy: PostQuitMessage(); break;
    default: break;
    }
}

void PostQuitMessage() { gMessages.quitPosted = true; }
