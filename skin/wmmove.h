#pragma once
// The window manager's side of a caption drag. Called by StartFormDrag on
// the GUI thread; owns nothing, raises nothing.
#include <QWidget>

namespace skin {

// Tells the window manager to drop a move started by QWindow::startSystemMove
// that it has not finished (_NET_WM_MOVERESIZE_CANCEL on X11). Does nothing
// elsewhere.
void CancelSystemMove(QWidget* window);

}  // namespace skin
