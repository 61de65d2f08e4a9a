#pragma once
// The window manager's side of a caption drag. Called on the GUI thread;
// owns nothing, raises nothing.
class QWindow;

namespace platform::x11 {

// Tells the window manager to drop a move started by QWindow::startSystemMove
// that it has not finished (_NET_WM_MOVERESIZE_CANCEL). Does nothing off X11
// or for a null window.
void CancelSystemMove(QWindow* window);

}  // namespace platform::x11
