/*
 * Borrows the connection Qt owns, so callers must not close it. Root and Atom need it non-null.
 * Atom waits for the server's answer on each call, as nothing is cached.
 */
#include "connection.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {

xcb_connection_t* Connection() {
    auto* native =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The reply belongs to the caller; free accepts the null one.
    std::free(reply);
    return atom;
}

}  // namespace platform::x11
