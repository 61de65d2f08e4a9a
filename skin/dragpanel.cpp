#include "dragpanel.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include "toolkit/guard.h"
#include "x11/systemmove.h"

namespace {

// Moves a window by the mouse's travel from where the drag began, while
// the grabbing widget receives the moves, until the left button is up.
class FormDragTracker : public QObject {
public:
    FormDragTracker(QWidget* grabber, QWidget* window, QPoint pressedAt)
        : grabber_(grabber), window_(window), startMouse_(pressedAt), startWindow_(window->pos()) {
        grabber->installEventFilter(this);
        grabber->grabMouse();
        connect(grabber, &QObject::destroyed, this, &QObject::deleteLater);
    }

    ~FormDragTracker() override { finish(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (finished_ || watched != grabber_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::MouseMove: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                follow(mouse->globalPosition().toPoint());
                if (!(mouse->buttons() & Qt::LeftButton)) {
                    finish();
                }
                return true;
            }
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton) {
                    follow(mouse->globalPosition().toPoint());
                    finish();
                }
                return true;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return true;
            case QEvent::Hide:
                finish();
                return false;
            default:
                return false;
        }
    }

private:
    // Ends the drag at once; the next press starts afresh.
    void finish() {
        if (finished_) {
            return;
        }
        finished_ = true;
        if (grabber_) {
            grabber_->removeEventFilter(this);
            grabber_->releaseMouse();
        }
        deleteLater();
    }

    void follow(QPoint mouse) {
        if (window_) {
            window_->move(startWindow_ + (mouse - startMouse_));
        }
    }

    QPointer<QWidget> grabber_;
    QPointer<QWidget> window_;
    QPoint startMouse_;
    QPoint startWindow_;
    bool finished_ = false;
};

// Watches the press that started a window manager's move: a release that
// still reaches the panel came before the manager took the pointer over,
// and the manager is told to drop the move, or it would follow the mouse
// with the button up.
class SystemMoveWatch : public QObject {
public:
    SystemMoveWatch(QWidget* grabber, QWidget* window) : grabber_(grabber), window_(window) {
        grabber->installEventFilter(this);
        connect(grabber, &QObject::destroyed, this, &QObject::deleteLater);
    }

    ~SystemMoveWatch() override {
        if (grabber_) {
            grabber_->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_ || watched != grabber_) {
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (window_) {
                platform::x11::CancelSystemMove(window_->windowHandle());
            }
            finish();
        } else if (event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::MouseButtonDblClick) {
            finish();  // a new press: this move is over
        }
        return false;
    }

private:
    void finish() {
        done_ = true;
        if (grabber_) {
            grabber_->removeEventFilter(this);
        }
        deleteLater();
    }

    QPointer<QWidget> grabber_;
    QPointer<QWidget> window_;
    bool done_ = false;
};

}  // namespace

TKZMovePanel::TKZMovePanel(QWidget* parent, const QString& name) : platform::TPanel(parent, name) {
    resize(25, 25);
}

void TKZMovePanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        platform::TPanel::mousePressEvent(event);
        return;
    }
    platform::Guard(
        [&] { StartFormDrag(this, event->button(), event->globalPosition().toPoint()); });
}

void StartFormDrag(QWidget* sender, Qt::MouseButton button, std::optional<QPoint> pressedAt) {
    if (button != Qt::LeftButton || !sender) {
        return;
    }
    // The window that contains the panel: parents upwards to a window.
    QWidget* window = sender;
    while (!window->isWindow() && window->parentWidget()) {
        window = window->parentWidget();
    }
    QWindow* handle = window->windowHandle();
    if (handle && handle->startSystemMove()) {
        new SystemMoveWatch(sender, window);
        return;
    }
    new FormDragTracker(sender, window, pressedAt.value_or(QCursor::pos()));
}
