#include "boundedread.h"

#include <QIODevice>
#include <algorithm>

namespace platform {

QByteArray ReadAtMost(QIODevice& device, qint64 limit) {
    QByteArray data;
    if (limit <= 0) {
        return data;
    }
    // What the device says is there comes in one read; a file that has grown
    // since, or a device that cannot tell, in chunks after it.
    if (!device.isSequential()) {
        const qint64 expected = std::clamp<qint64>(device.size() - device.pos(), 0, limit);
        data.resize(qsizetype(expected));
        const qint64 got = expected > 0 ? device.read(data.data(), expected) : 0;
        data.resize(qsizetype(std::max<qint64>(got, 0)));
        if (got < expected) {
            return data;
        }
    }
    char chunk[16 * 1024];
    while (data.size() < limit) {
        const qint64 got =
            device.read(chunk, std::min<qint64>(qint64(sizeof chunk), limit - data.size()));
        if (got <= 0) {
            break;
        }
        data.append(chunk, qsizetype(got));
    }
    return data;
}

}  // namespace platform
