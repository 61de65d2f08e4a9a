#pragma once
// An exclusive flock() on a lock file, held while the object lives. The
// kernel lets it go when the descriptor closes, the process's death among
// it, so no lock is ever left stale. The file is only a name to lock and is
// never flushed to disk: nothing in it needs to survive a crash.
#include <QByteArray>
#include <QString>

namespace platform {

class FileLock {
public:
    // Whether the file stays when the lock is let go, or is removed (then a
    // lock taken on a file removed meanwhile is taken again on the new one).
    enum class File { Kept, Removed };
    // Opens (making it, mode 0600) and locks path, waiting at most waitMs
    // for another holder to let it go.
    FileLock(const QString& path, int waitMs, File file = File::Kept);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return locked_; }
    // The errno of the open or of the lock that failed; 0 when locked.
    int error() const { return error_; }
    // Lets the lock go before the object ends.
    void unlock();

private:
    QByteArray path_;
    File file_;
    int fd_ = -1;
    bool locked_ = false;
    int error_ = 0;
};

}  // namespace platform
