#include "windowtype.h"

#include <QByteArray>
#include <QWindow>
#include <cstdlib>

#include "x11/connection.h"

namespace platform::x11 {

namespace {

// The window property `property` of `window` as bytes; empty when unset.
QByteArray Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    QByteArray bytes;
    if (reply && reply->format != 0) {
        // The value's length is in bytes already.
        bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return bytes;
}

// The running window manager's name, as it publishes it (EWMH); empty
// when none says.
QByteArray WindowManagerName(xcb_connection_t* c) {
    const QByteArray check =
        Property(c, Root(c), Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() < int(sizeof(xcb_window_t))) {
        return {};
    }
    const xcb_window_t wm = *reinterpret_cast<const xcb_window_t*>(check.constData());
    return Property(c, wm, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"));
}

}  // namespace

void AskForCloseBoxOnly(QWindow* window) {
    xcb_connection_t* c = Connection();
    if (!c || !window || WindowManagerName(c) != "Openbox") {
        return;
    }
    const xcb_atom_t types[] = {Atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                Atom(c, "_NET_WM_WINDOW_TYPE_DIALOG")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                        Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(c);
}

}  // namespace platform::x11
