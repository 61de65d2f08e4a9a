#include "instance.h"

#include "app/commandline.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <utility>

namespace {

// True when the peer of a connected local socket runs as this user.
bool SameUser(const QLocalSocket& socket) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
        return false;
    }
    return cred.uid == getuid();
}

}  // namespace

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), path_(socketPath.isEmpty() ? DefaultSocketPath() : socketPath) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();  // removes the socket file
    }
}

QString SingleInstance::DefaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime + QStringLiteral("/orvids-media-player.socket");
    }
    return QDir::tempPath() + QStringLiteral("/orvids-media-player-%1.socket").arg(getuid());
}

SingleInstance::Role SingleInstance::Start(const QString& file, int timeoutMs) {
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);  // a lock is stale only when its process is gone
    if (!lock.tryLock(timeoutMs)) {
        error_ = QStringLiteral("Could not lock %1").arg(lock.fileName());
        return Role::Failed;
    }
    if (handOver(file, timeoutMs)) {
        return Role::HandedOver;
    }
    if (!error_.isEmpty()) {
        return Role::Failed;  // a player answered, but not as expected
    }
    return listen() ? Role::Primary : Role::Failed;
}

bool SingleInstance::handOver(const QString& file, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;  // nobody listens: no socket, or one left by a crash
    }
    if (!SameUser(socket)) {
        // Someone else's socket under our name (a shared temporary folder).
        error_ = QStringLiteral("%1 belongs to another user").arg(path_);
        return false;
    }
    QByteArray request = file.toUtf8();
    request.append('\0');
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        error_ = QStringLiteral("The running player did not take the request");
        return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            error_ = QStringLiteral("The running player did not answer");
            return false;
        }
    }
    if (socket.readLine().trimmed() != "ok") {
        error_ = QStringLiteral("The running player refused the request");
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Under the lock no player is listening: what is left is a stale socket.
    QLocalServer::removeServer(path_);
    if (!server_->listen(path_)) {
        error_ = server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (server_->hasPendingConnections()) {
            acceptConnection();
        }
    });
    return true;
}

void SingleInstance::acceptConnection() {
    QLocalSocket* socket = server_->nextPendingConnection();
    if (!socket) {
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!SameUser(*socket)) {
        socket->abort();
        return;
    }
    // A peer that never finishes its request is dropped.
    QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        const qsizetype end = request.indexOf('\0');
        if (end < 0) {
            if (request.size() > kMaxRequestBytes) {
                socket->abort();
            } else {
                socket->setProperty("request", request);
            }
            return;
        }
        const QString file = QString::fromUtf8(request.left(end));
        if (!file.isEmpty() && !QDir::isAbsolutePath(file) &&
            file != QLatin1String(kAudioCdRequest)) {
            socket->write("refused\n");
            socket->disconnectFromServer();
            return;
        }
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        // Handled from the loop: the request may open message boxes.
        const QString cleaned = QDir::isAbsolutePath(file) ? QDir::cleanPath(file) : file;
        QTimer::singleShot(0, this, [this, cleaned] { deliver(cleaned); });
    });
}

void SingleInstance::deliver(const QString& file) {
    if (onRequest_) {
        onRequest_(file);
    } else {
        pending_ << file;
    }
}

void SingleInstance::SetOnRequest(std::function<void(const QString& file)> handler) {
    onRequest_ = std::move(handler);
    if (!onRequest_) {
        return;
    }
    const QStringList waiting = std::exchange(pending_, {});
    for (const QString& file : waiting) {
        QTimer::singleShot(0, this, [this, file] { deliver(file); });
    }
}
