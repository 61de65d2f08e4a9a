#pragma once
// Reading what a file holds, up to a limit, without trusting the limit as a
// size: memory grows with the bytes actually read. QIODevice::read(n) sets
// aside all n bytes before it reads one, so a generous limit on a small file
// asks for hundreds of MiB, which an address-space limit (ulimit -v) or
// strict overcommit refuses. Raises nothing; a read error ends the data.
#include <QByteArray>

class QIODevice;

namespace platform {

// From the device's position to its end, but at most limit bytes.
QByteArray ReadAtMost(QIODevice& device, qint64 limit);

}  // namespace platform
