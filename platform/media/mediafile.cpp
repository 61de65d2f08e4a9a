/*
 * Checks a media file's name and returns its absolute path. The name is looked up with stat first,
 * then the file is opened, checked again through its descriptor and probed with a one-byte read. A
 * failure at one of these steps raises EMCIDeviceError with a text for its kind.
 */
#include "mediafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "platform/errors.h"

namespace platform {

QString CheckMediaFile(const QString& fileName) {
    if (fileName.isEmpty()) {
        throw EMCIDeviceError(texts::kMediaFileNotFound);
    }
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        throw EMCIDeviceError(texts::kMediaFileNotFound);
    }
    if (!S_ISREG(st.st_mode)) {
        throw EMCIDeviceError(texts::kMediaNotAFile);
    }
    // O_NONBLOCK: should the name be swapped for a FIFO now, opening it
    // still does not wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw EMCIDeviceError(texts::kMediaFileUnreadable);
    }
    struct stat opened {};
    // Asked of the open descriptor, because the name may have come to mean another file since
    // stat.
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    char probe = 0;
    const ssize_t got = regular ? ::read(fd, &probe, 1) : -1;
    ::close(fd);
    // Tested before got, which is also -1 for a file that is not regular and would give the wrong
    // text.
    if (!regular) {
        throw EMCIDeviceError(texts::kMediaNotAFile);
    }
    if (got < 0) {
        throw EMCIDeviceError(texts::kMediaFileUnreadable);
    }
    if (got == 0) {
        throw EMCIDeviceError(texts::kMediaFileEmpty);
    }
    return path;
}

}  // namespace platform
