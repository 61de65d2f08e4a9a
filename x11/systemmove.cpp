/*
 * Builds one client message that names the window and sends it to the root, where the window
 * manager picks it up. The root comes from the window's geometry reply, so the call waits for the
 * server.
 */
#include "systemmove.h"

#include <QWindow>
#include <cstdlib>

#include "x11/connection.h"

namespace platform::x11 {

void CancelSystemMove(QWindow* window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) {
        return;
    }
    // The window manager listens on the root of the window's own screen.
    const auto id = xcb_window_t(window->winId());
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    // No reply means the request failed, for instance because the window is gone.
    if (!geometry) {
        return;
    }
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    constexpr uint32_t kMoveResizeCancel = 11;
    constexpr uint32_t kButton1 = 1;
    constexpr uint32_t kSourceApplication = 1;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = Atom(c, "_NET_WM_MOVERESIZE");
    // The first two values, the pointer position, stay zero; a cancel does not need them.
    event.data.data32[2] = kMoveResizeCancel;
    event.data.data32[3] = kButton1;
    event.data.data32[4] = kSourceApplication;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // xcb buffers requests, so without the flush the cancel could wait.
    xcb_flush(c);
}

}  // namespace platform::x11
