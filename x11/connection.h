#pragma once
// The program's X11 connection: the one Qt opened, and its atoms. Internal
// to omp_x11.
#include <xcb/xcb.h>

namespace platform::x11 {

// Qt's connection to the X server, or nullptr when the program does not run
// on X11 (Wayland, offscreen) or has no QGuiApplication.
xcb_connection_t* Connection();

// The first screen's root window of `c`.
xcb_window_t Root(xcb_connection_t* c);

// The atom named `name`, made if the server has none yet; XCB_ATOM_NONE when
// the server does not answer.
xcb_atom_t Atom(xcb_connection_t* c, const char* name);

}  // namespace platform::x11
