/*
 * Turns a form's border style, icons and stay-on-top setting into Qt window flags, and decides
 * what showing and closing the form do. Each setter stores its value and has applyFlags() rebuild
 * the whole set of flags. On a show event, tool windows and dialogs are tied to the application's
 * main form. On close, the FormClose handler picks an action, and an accepted close of the main
 * form ends the message loop.
 */
#include "form.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QWindow>

#include "application.h"
#include "x11/windowtype.h"

namespace platform {

namespace {

// Assistive technology sees a form as a frame, or a dialog for a dialog's
// border, named by its title (QAccessibleWidget names windows so); a plain
// widget would read as a filler.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(TForm* form) : QAccessibleWidget(form, QAccessible::Window) {}
    // Read from the border style at each query, so a later setBorderStyle() is reflected.
    QAccessible::Role role() const override {
        const auto* form = static_cast<const TForm*>(widget());
        return form->BorderStyle() == TBorderStyle::bsDialog ? QAccessible::Dialog
                                                             : QAccessible::Window;
    }
};

QAccessibleInterface* FormAccessibleFactory(const QString&, QObject* object) {
    if (auto* form = qobject_cast<TForm*>(object)) {
        return new FormAccessible(form);
    }
    // Null lets Qt go on to its other factories for objects that are not forms.
    return nullptr;
}

}  // namespace

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    // The static initialiser runs once per process, so the factory is installed once however many
    // forms are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(FormAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // A closed form is only hidden, so pointers to it stay valid and it can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    applyFlags();
}

void TForm::setBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    if (style == TBorderStyle::bsToolWindow || style == TBorderStyle::bsSizeToolWin) {
        toolWindow_ = true;
    } else if (style != TBorderStyle::bsNone) {
        toolWindow_ = false;
    }
    applyFlags();
}

void TForm::setStayOnTop(bool onTop) {
    stayOnTop_ = onTop;
    applyFlags();
}

void TForm::setBorderIcons(bool systemMenu, bool minimize, bool maximize) {
    systemMenu_ = systemMenu;
    minimize_ = minimize;
    maximize_ = maximize;
    applyFlags();
}

void TForm::applyFlags() {
    Qt::WindowFlags flags;
    switch (borderStyle_) {
        case TBorderStyle::bsNone:
            flags = (toolWindow_ ? Qt::Tool : Qt::Window) | Qt::FramelessWindowHint;
            break;
        case TBorderStyle::bsSingle:
        case TBorderStyle::bsSizeable:
            flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            // Without the system menu the minimise and maximise buttons go too, whatever their own
            // settings.
            if (systemMenu_) {
                flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
                if (minimize_) {
                    flags |= Qt::WindowMinimizeButtonHint;
                }
                if (maximize_) {
                    flags |= Qt::WindowMaximizeButtonHint;
                }
            }
            break;
        case TBorderStyle::bsDialog:
            flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            break;
        case TBorderStyle::bsToolWindow:
            flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint;
            break;
        case TBorderStyle::bsSizeToolWin:
            flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (maximize_) {
                flags |= Qt::WindowMaximizeButtonHint;
            }
            break;
    }
    if (stayOnTop_) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    // setWindowFlags() hides the window, so its visibility is read first and restored at the end.
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    const bool sizable =
        borderStyle_ == TBorderStyle::bsSizeable || borderStyle_ == TBorderStyle::bsSizeToolWin;
    if (!sizable) {
        // Freezes the size the form has now; setClientSize() can still change it later.
        setFixedSize(size());
    } else {
        // Lifts the limits that an earlier fixed-size style may have left behind.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (wasVisible) {
        show();
    }
}

void TForm::setClientSize(int width, int height) {
    const bool sizable =
        borderStyle_ == TBorderStyle::bsSizeable || borderStyle_ == TBorderStyle::bsSizeToolWin;
    if (sizable) {
        resize(width, height);
    } else {
        // A plain resize() would be held to the limits applyFlags() set, so both limits move with
        // the size.
        setFixedSize(width, height);
    }
}

void TForm::CenterOnScreen() {
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // A 300 by 200 form on a 1920 by 1080 screen at the origin goes to (810, 440). The frame
        // is not counted.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

bool TForm::IsMainForm() const {
    const TApplication* app = Application();
    return app && app->MainForm() == this;
}

void TForm::Show() {
    show();
    raise();
    activateWindow();
}

bool TForm::event(QEvent* event) {
    // Sent before the window is mapped: a tool window and a dialog are
    // transient for the main form (X11 WM_TRANSIENT_FOR, the Wayland
    // parent, which the compositor places the dialog over) from the start.
    const bool dialog = borderStyle_ == TBorderStyle::bsDialog;
    // Uses toolWindow_ rather than the border style, so a tool window made borderless is still
    // tied to the main form.
    if (event->type() == QEvent::Show && (toolWindow_ || dialog) && windowHandle()) {
        TApplication* app = Application();
        QWidget* main = app ? app->MainForm() : nullptr;
        if (main && main != this) {
            // winId() forces the native window into being; before that windowHandle() may be null.
            main->winId();
            windowHandle()->setTransientParent(main->windowHandle());
        }
        if (dialog) {
            x11::AskForCloseBoxOnly(windowHandle());
        }
    }
    return QWidget::event(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = IsMainForm() ? TCloseAction::caFree : TCloseAction::caHide;
    // Cleared only when FormClose returns normally. Guard() swallows the error, so this flag is
    // how the failure is noticed and the close refused.
    bool failed = true;
    Guard([&] {
        FormClose(this, action);
        failed = false;
    });
    if (failed || action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    if (action == TCloseAction::caMinimize) {
        event->ignore();
        showMinimized();
        return;
    }
    // caHide and caFree end alike here: the window is hidden and nothing is deleted. For the main
    // form, either one also quits.
    event->accept();
    if (IsMainForm()) {
        QApplication::quit();
    }
}

}  // namespace platform
