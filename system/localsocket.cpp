/*
 * Carries bytes over a Unix-domain stream socket through two buffers: queued_ holds what the
 * kernel has not taken yet, received_ what nobody has read yet. The notifiers of the event loop
 * and the blocking waits drive the same two steps, sendQueued() and receiveAvailable(), so either
 * way of use leaves the same state. A step that finds the connection over has its caller run
 * closeNow(). The listening end accepts descriptors, gives each to a socket through adopt() and
 * keeps these in pending_ until they are taken.
 */
#include "localsocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <thread>

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// Reads errno, so it has to run before any other call can change it: the failure paths below build
// their message first and close the descriptor afterwards.
QString SystemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The address of path; false when it does not fit.
bool AddressOf(const QString& path, sockaddr_un& address) {
    const QByteArray native = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the memset has put there. With the
    // 108 bytes sun_path has on Linux, a path of 107 bytes fits and one of 108 is refused.
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return true;
}

int NewSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Waits at most what is left of deadline for events on fd; false on none.
bool Await(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is taken afresh after each interrupted poll, so signals don't lengthen the
        // wait. An expired deadline gives 0, a mere look; one that never passes gives -1, which
        // poll takes as no limit. A hang-up counts as an event too, and the send or recv that
        // follows finds out.
        const int got = ::poll(&p, 1, int(deadline.remainingTime()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got > 0;
    }
}

}  // namespace

LocalSocket::LocalSocket(QObject* parent) : QObject(parent) {}

LocalSocket::~LocalSocket() {
    // The notifiers go before the descriptor they watch is closed. Unlike closeNow(), this emits
    // no disconnected().
    reader_.reset();
    writer_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LocalSocket::connectTo(const QString& path, int timeoutMs) {
    // A connection still open is dropped first, which emits disconnected().
    abort();
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        return false;
    }
    const int fd = NewSocket();
    if (fd < 0) {
        return false;
    }
    // A listener whose backlog is full refuses at once (EAGAIN): the
    // socket stays unconnected, and the connect is tried again until the
    // listener takes it or the time is up.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            break;
        }
        int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN && !deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The connect goes on by itself: the socket turns writable when it is decided, and
        // SO_ERROR then holds the outcome, 0 for connected. ETIMEDOUT only marks the failure here,
        // as the caller learns no more than false.
        if (error == EINPROGRESS) {
            socklen_t size = sizeof error;
            if (!Await(fd, POLLOUT, deadline) ||
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                error = ETIMEDOUT;
            }
            if (error == 0) {
                break;
            }
        }
        ::close(fd);
        return false;
    }
    adopt(fd);
    return true;
}

// Takes over a connected descriptor, which this object closes from now on. Both connectTo() and
// the server's onReadable() end here.
void LocalSocket::adopt(int fd) {
    fd_ = fd;
    closing_ = false;
    reader_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(reader_.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
}

void LocalSocket::write(const QByteArray& bytes) {
    if (fd_ < 0) {
        return;
    }
    // New bytes go behind those still waiting, so the order holds even when an earlier send was
    // cut short.
    queued_.append(bytes);
    if (!sendQueued()) {
        closeNow();
    }
}

// True means the connection holds, not that all is sent: queued_ may still have a rest, with
// writer_ enabled to send it. MSG_NOSIGNAL turns a vanished peer into an error here instead of a
// SIGPIPE that would end the process.
bool LocalSocket::sendQueued() {
    while (!queued_.isEmpty()) {
        const ssize_t sent =
            ::send(fd_, queued_.constData(), size_t(queued_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN) {
                return false;
            }
            // The rest goes when the socket takes more.
            if (!writer_) {
                writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
                connect(writer_.get(), &QSocketNotifier::activated, this, [this] { onWritable(); });
            }
            writer_->setEnabled(true);
            return true;
        }
        // A send may take only a part: of 10000 bytes queued and 4096 taken, 5904 stay for the
        // next round.
        queued_.remove(0, qsizetype(sent));
    }
    // A socket with room is writable all the time, so a notifier left enabled with nothing to send
    // would wake the event loop without end.
    if (writer_) {
        writer_->setEnabled(false);
    }
    return true;
}

void LocalSocket::flush() {
    if (fd_ >= 0 && !sendQueued()) {
        closeNow();
    }
}

void LocalSocket::onWritable() {
    if (!sendQueued()) {
        closeNow();
        return;
    }
    // This completes a disconnectFromServer() that found bytes still queued.
    if (closing_ && queued_.isEmpty()) {
        closeNow();
    }
}

bool LocalSocket::waitForBytesWritten(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (fd_ >= 0 && !queued_.isEmpty()) {
        if (!sendQueued()) {
            closeNow();
            return false;
        }
        // Tries first and waits only for what the socket did not take, so an empty or short queue
        // never blocks.
        if (!queued_.isEmpty() && !Await(fd_, POLLOUT, deadline)) {
            return false;
        }
    }
    return fd_ >= 0;
}

bool LocalSocket::receiveAvailable() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            received_.append(buffer, qsizetype(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // An emptied socket (EAGAIN) is the good end of the loop. A recv of 0 is the peer's close,
        // and gives false as an error does; what was read before it is already in received_.
        return got < 0 && errno == EAGAIN;
    }
}

bool LocalSocket::waitForReadyRead(int timeoutMs) {
    if (fd_ < 0 || !Await(fd_, POLLIN, QDeadlineTimer(timeoutMs))) {
        return false;
    }
    const qsizetype before = received_.size();
    const bool open = receiveAvailable();
    const bool got = received_.size() > before;
    if (!open) {
        closeNow();
    }
    // Bytes that came together with the peer's close still count: the result is true although the
    // socket is closed by now. readyRead() is not emitted on this path.
    return got;
}

void LocalSocket::onReadable() {
    const qsizetype before = received_.size();
    const bool open = receiveAvailable();
    // A slot of readyRead() may delete this socket, so no member is touched afterwards unless it
    // is still alive. The close comes after the signal, so the last bytes are announced before
    // disconnected().
    const QPointer<LocalSocket> alive(this);
    if (received_.size() > before) {
        emit readyRead();
    }
    if (alive && !open) {
        closeNow();
    }
}

QByteArray LocalSocket::readLine() {
    // With "ab\ncd" received, the first call gives "ab\n" and the next "cd", a line not yet
    // complete; canReadLine() tells the two apart beforehand.
    const qsizetype end = received_.indexOf('\n');
    const qsizetype length = end < 0 ? received_.size() : end + 1;
    QByteArray line = received_.left(length);
    received_.remove(0, length);
    return line;
}

QByteArray LocalSocket::readAll() {
    return std::exchange(received_, {});
}

void LocalSocket::disconnectFromServer() {
    if (fd_ < 0) {
        return;
    }
    if (queued_.isEmpty()) {
        closeNow();
    } else {
        // The close is left to onWritable(), which needs the event loop to run.
        closing_ = true;
    }
}

void LocalSocket::abort() {
    queued_.clear();
    closeNow();
}

void LocalSocket::closeNow() {
    if (fd_ < 0) {
        return;
    }
    reader_.reset();
    writer_.reset();
    ::close(fd_);
    // The socket reads as unconnected before disconnected() goes out, and a second call does
    // nothing. received_ is kept, so what arrived before the end can still be read.
    fd_ = -1;
    queued_.clear();
    emit disconnected();
}

LocalServer::LocalServer(QObject* parent) : QObject(parent) {}

LocalServer::~LocalServer() {
    close();
}

bool LocalServer::listen(const QString& path) {
    close();
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        error_ = QStringLiteral("%1: the name is too long for a socket").arg(path);
        return false;
    }
    const int fd = NewSocket();
    if (fd < 0) {
        error_ = SystemReason();
        return false;
    }
    // bind creates the socket file and fails when the path exists, so a socket left there has to
    // go through removeServer() first.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error_ = QStringLiteral("%1: %2").arg(path, SystemReason());
        ::close(fd);
        return false;
    }
    // The mode is set between bind and listen: until listen, connects are refused, so nobody gets
    // in under the wider mode. On failure the file is removed here, because close() does so only
    // once fd_ is set.
    if (::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        error_ = QStringLiteral("%1: %2").arg(path, SystemReason());
        ::close(fd);
        ::unlink(address.sun_path);
        return false;
    }
    fd_ = fd;
    path_ = path;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
    return true;
}

void LocalServer::close() {
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        removeServer(path_);
    }
    // Only connections nobody has taken are deleted here; those handed out live on as children of
    // this server.
    for (LocalSocket* socket : std::exchange(pending_, {})) {
        delete socket;
    }
}

void LocalServer::removeServer(const QString& path) {
    if (!path.isEmpty()) {
        ::unlink(QFile::encodeName(path).constData());
    }
}

void LocalServer::onReadable() {
    bool accepted = false;
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        auto* socket = new LocalSocket(this);
        socket->adopt(fd);
        pending_.push_back(socket);
        accepted = true;
    }
    // One signal stands for all connections accepted in this round, so its receiver should call
    // nextPendingConnection() until it gives null. A waiting socket already reads, so it may hold
    // bytes whose readyRead() went unheard.
    if (accepted) {
        emit newConnection();
    }
}

LocalSocket* LocalServer::nextPendingConnection() {
    if (pending_.empty()) {
        return nullptr;
    }
    LocalSocket* socket = pending_.front();
    // Once out of pending_, the socket is no longer deleted by close().
    pending_.erase(pending_.begin());
    return socket;
}

}  // namespace platform
