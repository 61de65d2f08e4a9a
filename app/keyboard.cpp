#include "keyboard.h"

#include <QShortcut>
#include <QWidget>

#include "player/playerservice.h"

TransportKeys::TransportKeys(QWidget* mainWindow) : QObject(mainWindow) {
    // Window shortcuts: they fire only while the main window is active, never
    // in the file list window or a dialog.
    auto add = [this, mainWindow](Qt::Key key, void (TransportKeys::*action)()) {
        auto* shortcut = new QShortcut(QKeySequence(key), mainWindow);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(key != Qt::Key_Space);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(Qt::Key_Space, &TransportKeys::PlayOrPause);
    add(Qt::Key_Left, &TransportKeys::Back);
    add(Qt::Key_Right, &TransportKeys::Step);
}

void TransportKeys::PlayOrPause() {
    if (PlayerService* player = PlayerService::Instance(); player && !player->Play()) {
        player->Pause();
    }
}

void TransportKeys::Back() {
    if (PlayerService* player = PlayerService::Instance()) {
        player->Back();
    }
}

void TransportKeys::Step() {
    if (PlayerService* player = PlayerService::Instance()) {
        player->Step();
    }
}
