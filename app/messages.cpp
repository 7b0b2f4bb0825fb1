/*
 * Hands the loop one message per call, made from a platform event or from the quit flag.
 * PostQuitMessage only raises gMessages.quitPosted; PeekMessage polls first and looks at the flag
 * when the poll has no event, so pending events go out ahead of the quit.
 */
#include "app/messages.h"

#include "platform/platform.h"

namespace {

struct MessagesRun {
    bool quitPosted = false;  // a quit waits behind the window events
    bool operator==(const MessagesRun&) const = default;
};

MessagesRun gMessages;

}  // namespace

const StateRecord kMessagesRecord = DescribeRecord<&gMessages>("gMessages", RecordKind::Control);

bool PeekMessage(Message* msg, bool (*pollEvent)(PlatformEvent* event)) {
    PlatformEvent e;
    if (pollEvent(&e)) {
        switch (e.kind) {
        case EventKind::Activate: msg->kind = MessageKind::Activate; break;
        case EventKind::KeyDown: msg->kind = MessageKind::KeyDown; break;
        case EventKind::Close: msg->kind = MessageKind::Close; break;
        case EventKind::Paint: msg->kind = MessageKind::Paint; break;
        case EventKind::MouseDown: msg->kind = MessageKind::MouseDown; break;
        case EventKind::MouseMove: msg->kind = MessageKind::MouseMove; break;
        case EventKind::Resize: msg->kind = MessageKind::Resize; break;
        case EventKind::Other: msg->kind = MessageKind::Other; break;
        }
        msg->param = e.param;
        return true;
    }
    if (gMessages.quitPosted) {
        // Clearing the flag makes one quit out of however many posts came before it.
        gMessages.quitPosted = false;
        msg->kind = MessageKind::Quit;
        msg->param = 0;
        return true;
    }
    // msg->param is left as the caller set it, so only the kind is valid after false.
    msg->kind = MessageKind::None;
    return false;
}

void PostQuitMessage() { gMessages.quitPosted = true; }
