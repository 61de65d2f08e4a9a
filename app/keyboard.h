#pragma once
// The transport from the keyboard, on the main window only: Space plays
// when Play is enabled, else pauses when Pause is enabled; Left and Right
// run Back and Step when they are enabled. Each key clicks the button, so
// its own handler runs inside the guard and the buttons' rules hold. Installed once by
// the start-up after the main window exists; GUI thread only; owned by the
// main window.
#include <QObject>

class Tmainform;

class TransportKeys : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TransportKeys)

public:
    explicit TransportKeys(Tmainform* form);

    void PlayOrPause();
    void Back();
    void Step();

private:
    Tmainform* form_;
};
