/*
 * Builds a _NET_WM_MOVERESIZE client message and sends it to the root window, after checking that
 * the application runs on X11 and the widget has a native window.
 */
#include "wmmove.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace skin {

void CancelSystemMove(QWidget* window) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !window || !window->windowHandle()) {
        return;
    }
    constexpr long kMoveResizeCancel = 11;
    constexpr long kButton1 = 1;
    constexpr long kSourceApplication = 1;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window->winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    // The pointer coordinates in l[0] and l[1] stay zero.
    event.xclient.data.l[2] = kMoveResizeCancel;
    event.xclient.data.l[3] = kButton1;
    event.xclient.data.l[4] = kSourceApplication;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Xlib buffers requests, so the cancel could otherwise wait for later traffic.
    XFlush(display);
}

}  // namespace skin
