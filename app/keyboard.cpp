/*
 * Watches the key presses of the whole application and turns those that name a transport operation
 * into calls on the player service. The filter can meet one press several times, first at the
 * focused widget and then at each parent Qt passes it on to, so it lets the early sightings go and
 * acts once the press arrives at a top-level form. A press it acts on is consumed. The service is
 * looked up at each use, and without one the operations do nothing.
 */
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
    // Arrows on the keypad carry KeypadModifier; masking it makes them count as plain arrows,
    // while Ctrl, Alt or Meta still rule a press out.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
        case Qt::Key_Space:
            // A held Space would flip between play and pause with each repeat. The arrows take
            // repeats, so holding one goes on jumping.
            return mods == Qt::NoModifier && !key.isAutoRepeat();
        case Qt::Key_Left:
        case Qt::Key_Right:
            return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
        case Qt::Key_MediaPlay:
        case Qt::Key_MediaPause:
        case Qt::Key_MediaTogglePlayPause:
        case Qt::Key_MediaStop:
        case Qt::Key_MediaNext:
        case Qt::Key_MediaPrevious:
            return !key.isAutoRepeat();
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
    // Objects that are not widgets, such as a QWindow, get key presses too, and the cast below is
    // valid for widgets only.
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

// True means consumed, not done: a transport key is used up even when there is no service or the
// operation was not possible.
bool TransportKeys::run(const QKeyEvent& key) {
    PlayerService* player = PlayerService::Instance();
    const bool shift = key.modifiers() & Qt::ShiftModifier;
    switch (key.key()) {
        case Qt::Key_Space:
        case Qt::Key_MediaTogglePlayPause:
            PlayOrPause();
            return true;
        case Qt::Key_Left:
            shift ? Back() : JumpBy(-kArrowStepMs);
            return true;
        case Qt::Key_Right:
            shift ? Step() : JumpBy(kArrowStepMs);
            return true;
        case Qt::Key_MediaPlay:
            if (player) {
                player->Play();
            }
            return true;
        case Qt::Key_MediaPause:
            if (player) {
                player->Pause();
            }
            return true;
        case Qt::Key_MediaStop:
            if (player) {
                player->Stop();
            }
            return true;
        case Qt::Key_MediaNext:
            if (player) {
                player->GoNext();
            }
            return true;
        case Qt::Key_MediaPrevious:
            if (player) {
                player->GoPrevious();
            }
            return true;
        default:
            return false;
    }
}

void TransportKeys::PlayOrPause() {
    // Play's own result decides, so no playback state is read here: only when Play did not run is
    // Pause tried.
    if (PlayerService* player = PlayerService::Instance(); player && !player->Play()) {
        player->Pause();
    }
}

// Where SeekBy fails only the sign of offsetMs counts: -5000 becomes Back, 5000 becomes Step.
void TransportKeys::JumpBy(qint64 offsetMs) {
    PlayerService* player = PlayerService::Instance();
    if (!player || player->SeekBy(offsetMs)) {
        return;
    }
    // A disc has no seek bar: there the buttons' own jump.
    offsetMs < 0 ? player->Back() : player->Step();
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
