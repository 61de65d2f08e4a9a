#include "filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QThread>
#include <cerrno>

namespace platform {

namespace {

// True when descriptor fd is still the file at path.
bool StillNamed(int fd, const QByteArray& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(const QString& path, int waitMs, File file)
    : path_(QFile::encodeName(path)), file_(file) {
    for (int waitedMs = 0;; waitedMs += 10) {
        if (fd_ < 0) {
            fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd_ < 0) {
                error_ = errno;
                return;
            }
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            if (file_ == File::Kept || StillNamed(fd_, path_)) {
                locked_ = true;
                return;
            }
            // The holder before removed the file: lock the one named now.
            ::close(fd_);
            fd_ = -1;
            continue;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waitedMs >= waitMs) {
            error_ = errno;
            return;
        }
        QThread::msleep(10);
    }
}

FileLock::~FileLock() {
    unlock();
}

void FileLock::unlock() {
    if (fd_ >= 0) {
        if (locked_ && file_ == File::Removed) {
            ::unlink(path_.constData());  // still held: nobody has it open to lock
        }
        ::close(fd_);  // releases the lock
        fd_ = -1;
    }
    locked_ = false;
}

}  // namespace platform
