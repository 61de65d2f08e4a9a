#pragma once
// Whether the desktop has a session bus: an address in the environment, or
// the bus socket in the runtime folder. Without one, nothing may start a
// bus of its own (libdbus and GLib would autolaunch one that outlives the
// player). Any thread. Raises nothing.

namespace platform {

bool SessionBusExists();

}  // namespace platform
