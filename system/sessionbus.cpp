/*
 * Accepts the address variable even when it is set but empty, before trying the socket.
 */
#include "sessionbus.h"

#include <QFileInfo>
#include <QString>

namespace platform {

bool SessionBusExists() {
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
           QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus"));
}

}  // namespace platform
