/*
 * Checks, identifies, reads and sniffs media files without letting a slow file system hold the
 * caller past its deadline. Each public function hands its blocking work to AwayFromWindows and
 * gets an optional back, empty when no answer came in time. Three of them turn that into the
 * timeout error through NoAnswer; IdentifyMediaFile returns nullopt instead. The work captures its
 * arguments by value, so it holds no reference into the caller's frame.
 */
#include "mediafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "system/boundedread.h"
#include "system/errors.h"
#include "system/openwait.h"

namespace platform {
namespace {

// The file system's reason for the last failure, with the file's name.
QString Reason(const QString& path) {
    // Reads errno, so it must be called before anything else can change it.
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Does not return, which lets callers dereference their optional right after the test.
[[noreturn]] void NoAnswer(const QString& path) {
    throw EMCIDeviceError(texts::kMediaOpenTimeout,
                          path + QStringLiteral(": the file system did not answer"));
}

// The checks themselves; they block as long as the file system takes.
QString CheckNow(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // The type is looked at before opening, so that a FIFO or device found under the name is not
    // opened at all.
    if (::stat(native.constData(), &st) != 0) {
        throw EMCIDeviceError(texts::kMediaFileNotFound, Reason(path));
    }
    if (!S_ISREG(st.st_mode)) {
        throw EMCIDeviceError(texts::kMediaNotAFile, path + QStringLiteral(": not a regular file"));
    }
    // O_NONBLOCK: should the name be swapped for a FIFO now, opening it
    // still does not wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw EMCIDeviceError(texts::kMediaFileUnreadable, Reason(path));
    }
    struct stat opened {};
    // fstat looks at the file actually opened, which may no longer be the one stat saw under that
    // name.
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    char probe = 0;
    // Reading one byte shows both that reads work and that there is content. For a file that isn't
    // regular, got is -1 without a read, and the !regular test below must come first to give the
    // right error.
    const ssize_t got = regular ? ::read(fd, &probe, 1) : -1;
    // Built before close(), which may overwrite errno.
    const QString why = got < 0 ? Reason(path) : QString();
    ::close(fd);
    if (!regular) {
        throw EMCIDeviceError(texts::kMediaNotAFile, path + QStringLiteral(": not a regular file"));
    }
    if (got < 0) {
        throw EMCIDeviceError(texts::kMediaFileUnreadable, why);
    }
    if (got == 0) {
        throw EMCIDeviceError(texts::kMediaFileEmpty, path + QStringLiteral(": empty"));
    }
    return path;
}

}  // namespace

QString CheckMediaFile(const QString& fileName, const QDeadlineTimer& deadline) {
    if (fileName.isEmpty()) {
        throw EMCIDeviceError(texts::kMediaFileNotFound);
    }
    // The absolute path is what gets returned, so later steps given it don't depend on the working
    // directory.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const std::optional<QString> checked =
        AwayFromWindows<QString>(deadline, [path] { return CheckNow(path); });
    if (!checked) {
        NoAnswer(path);
    }
    return *checked;
}

std::optional<MediaFileIdentity> IdentifyMediaFile(const QString& path,
                                                   const QDeadlineTimer& deadline) {
    const QByteArray native = QFile::encodeName(path);
    // The outer optional is empty on timeout, the inner one when stat fails; the caller sees
    // nullopt for both.
    std::optional<std::optional<MediaFileIdentity>> known =
        AwayFromWindows<std::optional<MediaFileIdentity>>(
            deadline, [native]() -> std::optional<MediaFileIdentity> {
                struct stat st {};
                if (::stat(native.constData(), &st) != 0) {
                    return std::nullopt;
                }
                // The modification time is in nanoseconds, widened before multiplying: 2 s and 5
                // ns give 2000000005.
                return MediaFileIdentity{
                    quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                    qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
            });
    return known ? *known : std::nullopt;
}

MediaFileBytes ReadMediaFile(const QString& path, qint64 maxBytes, const QDeadlineTimer& deadline) {
    std::optional<MediaFileBytes> read =
        AwayFromWindows<MediaFileBytes>(deadline, [path, maxBytes] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw EMCIDeviceError(texts::kMediaFileUnreadable,
                                      path + QStringLiteral(": ") + file.errorString());
            }
            MediaFileBytes got;
            got.size = file.size();
            // A file over the limit comes back with its true size and no bytes: with a limit of
            // 1000, a file of 5000 gives size 5000 and empty bytes. The limit is passed to the
            // read as well, since the file may grow after size() was taken.
            if (got.size <= maxBytes) {
                got.bytes = ReadAtMost(file, maxBytes);
            }
            return got;
        });
    if (!read) {
        NoAnswer(path);
    }
    return std::move(*read);
}

MediaContent SniffMediaFile(const QString& path, const QDeadlineTimer& deadline) {
    const std::optional<MediaContent> content =
        AwayFromWindows<MediaContent>(deadline, [path] { return SniffMediaContent(path); });
    // Only a missing answer raises here; a file that cannot be opened comes back as Unknown.
    if (!content) {
        NoAnswer(path);
    }
    return *content;
}

}  // namespace platform
