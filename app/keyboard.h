#pragma once
// The transport from the keyboard, on the main window only: Space plays
// when Play is enabled, else pauses when Pause is enabled; Left and Right
// run Back and Step when they are enabled. Each key is the player service's
// operation, so the button's own handler runs inside the guard and the
// buttons' rules hold. Installed once by the start-up on the main window,
// which owns it; GUI thread only.
#include <QObject>

class QWidget;

class TransportKeys : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TransportKeys)

public:
    explicit TransportKeys(QWidget* mainWindow);

    void PlayOrPause();
    void Back();
    void Step();
};
