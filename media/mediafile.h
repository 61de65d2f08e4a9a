#pragma once
// Checks made on a media file before a decoder sees it. GUI thread; raises
// EMCIDeviceError with the file devices' texts (system/errors.h).
#include <QDeadlineTimer>
#include <QString>
#include <optional>

#include "media/mediacontent.h"
#include "media/mediadevice.h"

namespace platform {

// What every file device answers alike: one medium, one track starting at
// 0, milliseconds only, no door.
class FileMediaDevice : public MediaDevice {
public:
    bool canEject() const override { return false; }
    std::optional<uint32_t> tracks() override { return 1u; }
    std::optional<uint32_t> trackStart(uint32_t track) override {
        return track == 1 ? std::optional<uint32_t>(0) : std::nullopt;
    }
    int timeFormat() const override { return tfMilliseconds; }
    bool setTimeFormat(int format) override { return format == tfMilliseconds; }
    bool eject() override { return false; }
};

// How long the check may wait on the file system when the caller gives no
// deadline of its own.
constexpr int kMediaCheckTimeoutMs = 15000;
// How long a file's whole open may take: the check, the decoder's open and
// a fall-back to another device.
constexpr int kMediaOpenTimeoutMs = 15000;

// The absolute path of a regular, readable, non-empty file, or raises with
// one of those texts. FIFOs, folders and devices never reach a decoder.
// The stat and the one-byte read run off the GUI thread while the windows
// paint (AwayFromWindows); a file system that has not answered by the
// deadline raises kMediaOpenTimeout (the stuck read is left to end by
// itself).
QString CheckMediaFile(const QString& fileName,
                       const QDeadlineTimer& deadline = QDeadlineTimer(kMediaCheckTimeoutMs));

// A file's size and its first bytes, at most maxBytes (none when the file
// is larger than maxBytes), read away from the windows as CheckMediaFile
// checks. Raises kMediaFileUnreadable with the system's reason, or
// kMediaOpenTimeout when the file system has not answered by the deadline.
struct MediaFileBytes {
    qint64 size = 0;
    QByteArray bytes;
};
MediaFileBytes ReadMediaFile(const QString& path, qint64 maxBytes,
                             const QDeadlineTimer& deadline = QDeadlineTimer(kMediaCheckTimeoutMs));

// What the file's first bytes say it holds (SniffMediaContent), read away
// from the windows as CheckMediaFile reads; raises kMediaOpenTimeout when
// the file system has not answered by the deadline.
MediaContent SniffMediaFile(const QString& path,
                            const QDeadlineTimer& deadline = QDeadlineTimer(kMediaCheckTimeoutMs));

// A file as the file system has it now: another file put under the same
// name, or the same one written to, truncated or touched since, has another
// identity.
struct MediaFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const MediaFileIdentity&) const = default;
};

// The identity of the file path names (links followed), asked away from the
// windows; nullopt when there is none (no such file) or the file system has
// not answered by the deadline.
std::optional<MediaFileIdentity> IdentifyMediaFile(
    const QString& path, const QDeadlineTimer& deadline = QDeadlineTimer(kMediaCheckTimeoutMs));

}  // namespace platform
