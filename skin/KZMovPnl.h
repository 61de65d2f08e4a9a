#pragma once
// TKZMovePanel: a panel that stands in for a title bar. A left press on it
// (not on its buttons) moves the window that contains it.
#include "platform/panel.h"

class TKZMovePanel : public platform::TPanel {
    Q_OBJECT
    Q_DISABLE_COPY(TKZMovePanel)

public:
    explicit TKZMovePanel(QWidget* parent, const QString& name = {});

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Moves the window that contains sender, for a left press; else nothing.
void StartFormDrag(QWidget* sender, Qt::MouseButton button);
