/*
 * Turns a left press on the panel into a window move carried out by the window system.
 */
#include "KZMovPnl.h"

#include <QMouseEvent>
#include <QWindow>

#include "platform/guard.h"

TKZMovePanel::TKZMovePanel(QWidget* parent, const QString& name) : platform::TPanel(parent, name) {
    resize(25, 25);
}

void TKZMovePanel::mousePressEvent(QMouseEvent* event) {
    platform::Guard([&] { StartFormDrag(this, event->button()); });
}

void StartFormDrag(QWidget* sender, Qt::MouseButton button) {
    if (button != Qt::LeftButton || !sender) {
        return;
    }
    QWidget* window = sender->window();
    // windowHandle() is null until the native window exists; a press then moves nothing.
    if (QWindow* handle = window->windowHandle()) {
        handle->startSystemMove();
    }
}
