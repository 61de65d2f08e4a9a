#pragma once
// The window type a fixed dialog declares, for the window managers that
// read its buttons off the type alone. Called on the GUI thread; owns
// nothing, raises nothing.
class QWindow;

namespace platform::x11 {

// A dialog with a close box alone. Every window manager that follows the
// hints is told so already: the dialog type, fixed size hints, no minimise
// or maximise among the Motif functions, transient for the main window.
// Openbox 3.6 keeps minimise on every dialog and normal window whatever the
// Motif hints say, and its title bar draws a button wherever one between
// it and the title is drawn: with its default layout (minimise, maximise,
// close) the maximise box stays wherever minimise is, though a fixed size
// takes its action away. It leaves both off a toolbar alone; under openbox
// the window is therefore typed a toolbar first, a dialog after. Call it before the
// window is mapped (openbox reads the type then). Does nothing off X11, for
// a null window, or under another window manager.
void AskForCloseBoxOnly(QWindow* window);

}  // namespace platform::x11
