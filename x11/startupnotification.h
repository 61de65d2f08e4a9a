#pragma once
// The launcher's startup notification, for a launch that shows no window.
#include <QByteArray>

namespace platform::x11 {

// Completes the launcher's startup notification `id` (DESKTOP_STARTUP_ID,
// which Qt takes from the environment as the application starts) with a
// "remove" message to the root window. Does nothing off X11 or for an
// empty id.
void CompleteStartupNotification(const QByteArray& id);

}  // namespace platform::x11
