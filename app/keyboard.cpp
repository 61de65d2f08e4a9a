#include "keyboard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "player/playerservice.h"
#include "toolkit/form.h"

namespace {

// One of the player's own windows (not a message box or the open dialog).
bool isPlayerWindow(const QWidget* window) {
    return qobject_cast<const platform::TForm*>(window) != nullptr;
}

bool isTransportKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) {
        return false;
    }
    switch (key.key()) {
        case Qt::Key_Space:
            return !key.isAutoRepeat();
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            return false;
    }
}

}  // namespace

TransportKeys::TransportKeys(QWidget* mainWindow) : QObject(mainWindow) {
    qApp->installEventFilter(this);
}

TransportKeys::~TransportKeys() {
    qApp->removeEventFilter(this);
}

bool TransportKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (!isTransportKey(key) || !isPlayerWindow(widget->window())) {
        return false;
    }
    // A list would only search for a blank: Space is the player's there.
    const bool spaceOnAList =
        key.key() == Qt::Key_Space && qobject_cast<QAbstractItemView*>(widget) != nullptr;
    // Every control on the way has let the key pass.
    const bool reachedTheWindow = widget->isWindow();
    if (!spaceOnAList && !reachedTheWindow) {
        return false;
    }
    return run(key);
}

bool TransportKeys::run(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Space:
            PlayOrPause();
            return true;
        case Qt::Key_Left:
            Back();
            return true;
        case Qt::Key_Right:
            Step();
            return true;
        default:
            return false;
    }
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
