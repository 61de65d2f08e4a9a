/*
 * Keeps the program's title and current hint, and hides and brings back the other windows when the
 * main one is minimised. The constructor installs the object as an event filter on qApp, so status
 * tips sent to widgets end up in setHint, while tool tips stop in the filter. Minimize fills a
 * list of the windows it hid, and a later state change of the main window empties that list
 * through restoreHidden.
 */
#include "application.h"

#include <QApplication>
#include <QEvent>
#include <QStatusTipEvent>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "guard.h"

namespace platform {
namespace {
TApplication* g_application = nullptr;
}

TApplication* Application() {
    return g_application;
}

TApplication::TApplication(QObject* parent) : QObject(parent) {
    g_application = this;
    qApp->installEventFilter(this);
}

TApplication::~TApplication() {
    // Only the registered instance clears the pointer, so destroying an older one leaves a newer
    // one reachable.
    if (g_application == this) {
        g_application = nullptr;
    }
}

void TApplication::setTitle(const QString& title) {
    title_ = title;
}

void TApplication::setHint(const QString& hint) {
    if (hint == hint_) {
        return;
    }
    hint_ = hint;
    if (OnHint) {
        Guard([&] { OnHint(this); });
    }
}

void TApplication::setMainForm(QWidget* form) {
    if (mainForm_) {
        mainForm_->removeEventFilter(this);
    }
    mainForm_ = form;
    if (form) {
        form->installEventFilter(this);
    }
}

void TApplication::Minimize() {
    if (!mainForm_) {
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != mainForm_ && w->isVisible() && w->isWindow()) {
            // Held as a QPointer, so a window destroyed while hidden reads as null and is skipped
            // on restoring.
            hiddenByMinimize_.emplace_back(w);
            w->hide();
        }
    }
    mainForm_->showMinimized();
}

bool TApplication::HiddenByMinimize(const QWidget* w) const {
    return std::any_of(hiddenByMinimize_.begin(), hiddenByMinimize_.end(),
                       [w](const QPointer<QWidget>& hidden) { return hidden == w; });
}

void TApplication::restoreHidden() {
    // The list is emptied before any window is shown, so events raised by show() find nothing left
    // to restore and HiddenByMinimize already answers false.
    auto hidden = std::move(hiddenByMinimize_);
    hiddenByMinimize_.clear();
    for (const auto& w : hidden) {
        if (w) {
            w->show();
        }
    }
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            return true;
        case QEvent::StatusTip:
            setHint(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        case QEvent::WindowStateChange:
            if (watched == mainForm_ && !mainForm_->isMinimized() && !hiddenByMinimize_.empty()) {
                restoreHidden();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
