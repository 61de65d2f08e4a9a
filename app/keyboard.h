#pragma once
// The transport from the keyboard, in every window of the player: Space
// plays when Play is enabled, else pauses when Pause is enabled; Left and
// Right jump kArrowStepMs back and on while Back and Step are enabled (on a
// disc, which has no seek bar, they are Back and Step), and with Shift they
// run Back and Step, a hundredth of the medium. The media keys, where the
// desktop hands them to the focused window, play, pause, stop, and step
// to the next and previous file or track as MPRIS does. A key counts only where
// the focused control has no use for it: the key reaches the window
// unaccepted (Qt hands a key a widget ignores on to its parents), or it is
// Space on a list, whose only use for it would be a search for a blank.
// Keys in message boxes and the open dialog stay theirs. Each key is the
// player service's operation, so the button's own handler runs inside the
// guard and the buttons' rules hold. Installed once by the start-up as an
// application event filter, owned by the main window; GUI thread only.
#include <QObject>
#include <QtGlobal>

class QWidget;
class QKeyEvent;

class TransportKeys : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TransportKeys)

public:
    explicit TransportKeys(QWidget* mainWindow);
    ~TransportKeys() override;

    static constexpr qint64 kArrowStepMs = 5000;

    void PlayOrPause();
    // kArrowStepMs or any other offset; Back and Step where it does not apply.
    void JumpBy(qint64 offsetMs);
    void Back();
    void Step();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the key's operation; false when key is none of the player's.
    bool run(const QKeyEvent& key);
};
