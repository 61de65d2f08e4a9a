/*
 * Sends one text to the root window as a chain of client messages. Each piece names the same
 * temporary window, which is never mapped and lets a receiver join the pieces; it is destroyed
 * once the last piece is queued.
 */
#include "startupnotification.h"

#include <algorithm>
#include <cstring>

#include "x11/connection.h"

namespace platform::x11 {

void CompleteStartupNotification(const QByteArray& id) {
    xcb_connection_t* c = Connection();
    if (id.isEmpty() || !c) {
        return;
    }
    const xcb_window_t root = Root(c);
    const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
    // The message goes out from a window of ours, in pieces of 20 bytes,
    // the last one ended by a NUL.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    QByteArray message = "remove: ID=" + id;
    // The NUL counts towards the length: a 12 byte id gives 11 + 12 + 1 = 24 bytes, sent as pieces
    // of 20 and 4.
    message.append('\0');
    for (qsizetype at = 0; at < message.size(); at += 20) {
        // Zeroed for each piece, so a short last one is padded with NULs.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + at,
                    size_t(std::min<qsizetype>(20, message.size() - at)));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(c, window);
    xcb_flush(c);
}

}  // namespace platform::x11
