#pragma once
// X11 helpers for the skin tests: the window's shape as the X server holds
// it (XShapeGetRectangles), and real pointer events through XTest, on a
// connection of the test's own.
#include <QPoint>
#include <QRegion>
#include <QWindow>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace xtest {

inline Display* Connection() {
    static Display* display = XOpenDisplay(nullptr);
    if (!display) {
        qFatal("no X display");
    }
    return display;
}

// The bounding shape of an X window in its own coordinates, in device pixels.
inline QRegion BoundingShape(WId window) {
    Display* d = Connection();
    XSync(d, False);
    int count = 0;
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, Window(window), ShapeBounding, &count, &ordering);
    QRegion region;
    for (int i = 0; i < count; ++i) {
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    }
    if (rects) {
        XFree(rects);
    }
    return region;
}

// Where the X window's top-left corner is on the screen, in device pixels,
// as the X server has it.
inline QPoint RootPosition(WId window) {
    Display* d = Connection();
    XSync(d, False);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return QPoint(x, y);
}

// Whether the window carries a shape at all (else its shape is its rectangle).
inline bool IsShaped(WId window) {
    Display* d = Connection();
    Bool bounding = False, clip = False;
    int xb, yb, xc, yc;
    unsigned wb, hb, wc, hc;
    XShapeQueryExtents(d, Window(window), &bounding, &xb, &yb, &wb, &hb, &clip, &xc, &yc, &wc, &hc);
    return bounding;
}

// Real pointer events, in device pixels on the screen.
inline void MoveTo(QPoint screenPx) {
    Display* d = Connection();
    XTestFakeMotionEvent(d, -1, screenPx.x(), screenPx.y(), CurrentTime);
    XSync(d, False);
}

inline void Button(unsigned button, bool down) {
    Display* d = Connection();
    XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
    XSync(d, False);
}

// The deepest window at a screen point, as the server's stacking and shapes say.
inline WId WindowAt(QPoint screenPx) {
    Display* d = Connection();
    XSync(d, False);
    Window w = DefaultRootWindow(d);
    int x = screenPx.x();
    int y = screenPx.y();
    for (;;) {
        Window child = None;
        int nx = 0, ny = 0;
        XTranslateCoordinates(d, w, w, x, y, &nx, &ny, &child);
        if (child == None) {
            return WId(w);
        }
        Window ignored = None;
        XTranslateCoordinates(d, w, child, x, y, &nx, &ny, &ignored);
        w = child;
        x = nx;
        y = ny;
    }
}

inline QPoint PointerPx() {
    Display* d = Connection();
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

// No client holds the pointer: a window manager's move is over.
inline bool PointerFree() {
    Display* d = Connection();
    const int result = XGrabPointer(d, DefaultRootWindow(d), False, 0, GrabModeAsync, GrabModeAsync,
                                    None, None, CurrentTime);
    if (result != GrabSuccess) {
        return false;
    }
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return true;
}

// Drags with the given button from one screen point to another in steps,
// letting the program and the window manager follow.
inline void Drag(unsigned button, QPoint fromPx, QPoint toPx, int steps = 12) {
    QTRY_VERIFY_WITH_TIMEOUT(PointerFree(), 10000);
    MoveTo(fromPx);
    QTest::qWait(50);
    Button(button, true);
    QTest::qWait(100);
    for (int i = 1; i <= steps; ++i) {
        MoveTo(fromPx + (toPx - fromPx) * i / steps);
        QTest::qWait(30);
    }
    QTest::qWait(50);
    Button(button, false);
    QTRY_VERIFY_WITH_TIMEOUT(PointerFree(), 10000);
}

inline bool HasWindowManager() {
    Display* d = Connection();
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success &&
        items > 0;
    if (data) {
        XFree(data);
    }
    return found;
}

}  // namespace xtest
