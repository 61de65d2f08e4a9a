#pragma once
// TKZMovePanel: a panel that stands in for a title bar. A left press on it
// (not on its buttons, which are child widgets and take their own clicks)
// moves the window that contains it, however deeply it is nested. GUI
// thread only; the panel owns nothing beyond the drag in progress.
#include <QPoint>
#include <optional>

#include "toolkit/panel.h"

class TKZMovePanel : public platform::TPanel {
    Q_OBJECT
    Q_DISABLE_COPY(TKZMovePanel)

public:
    explicit TKZMovePanel(QWidget* parent, const QString& name = {});

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Moves the window that contains sender, for a left press; else nothing.
// The window manager moves it (QWindow::startSystemMove); where there is
// none, the window follows the mouse, grabbed by sender, until the button
// is released, by the mouse's travel from pressedAt (the press's screen
// position; the pointer's position when not given). Returns at once.
void StartFormDrag(QWidget* sender, Qt::MouseButton button,
                   std::optional<QPoint> pressedAt = std::nullopt);
