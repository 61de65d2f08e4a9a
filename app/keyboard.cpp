#include "keyboard.h"

#include <QShortcut>

#include "player/mainwindow.h"

namespace {

// A click on the button: its own handler runs, inside the guard, when it is
// enabled; false when it is not.
bool Press(platform::TToolbarButton97* button) {
    if (!button->isEnabled()) {
        return false;
    }
    button->click();
    return true;
}

}  // namespace

TransportKeys::TransportKeys(Tmainform* form) : QObject(form), form_(form) {
    // Window shortcuts: they fire only while the main window is active, never
    // in the file list window or a dialog.
    auto add = [this, form](Qt::Key key, void (TransportKeys::*action)()) {
        auto* shortcut = new QShortcut(QKeySequence(key), form);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(key != Qt::Key_Space);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(Qt::Key_Space, &TransportKeys::PlayOrPause);
    add(Qt::Key_Left, &TransportKeys::Back);
    add(Qt::Key_Right, &TransportKeys::Step);
}

void TransportKeys::PlayOrPause() {
    if (!Press(form_->ToolbarButton975)) {
        Press(form_->ToolbarButton976);
    }
}

void TransportKeys::Back() {
    Press(form_->ToolbarButton9710);
}

void TransportKeys::Step() {
    Press(form_->ToolbarButton9711);
}
