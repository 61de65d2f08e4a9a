#include "instance.h"

#include "app/commandline.h"
#include "app/handoverrequest.h"
#include "system/filelock.h"
#include "system/openwait.h"
#include "toolkit/guard.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace {

// True when the peer of a connected local socket runs as this user.
bool SameUser(const platform::LocalSocket& socket) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(socket.descriptor(), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
        return false;
    }
    return cred.uid == getuid();
}

// The process at the other end of a connected local socket; 0 when unknown.
qint64 PeerProcess(const platform::LocalSocket& socket) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(socket.descriptor(), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
        return 0;
    }
    return cred.pid;
}

constexpr const char* kPeerProcess = "peerProcess";

QString FileNamePart(QString text) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return text.replace(unsafe, QStringLiteral("_"));
}

QString SystemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The property of a connection whose request has come whole.
constexpr char kRequestComplete[] = "requestComplete";

}  // namespace

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), path_(socketPath.isEmpty() ? DefaultSocketPath() : socketPath) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();  // removes the socket file
    }
}

// "host:display.screen" of X11 as "x11-display" for this machine's server.
QString SingleInstance::X11Key(const QString& display) {
    const qsizetype colon = display.lastIndexOf(u':');
    if (colon < 0) {
        return {};
    }
    QString host = display.left(colon);
    QString number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf(u'.'); dot >= 0) {
        number.truncate(dot);  // the screen: the same server
    }
    if (host == QLatin1String("unix") || host == QLatin1String("localhost") ||
        host.startsWith(u'/')) {  // launchd-style socket paths are local too
        host.clear();
    }
    return FileNamePart(host.isEmpty() ? QStringLiteral("x11-%1").arg(number)
                                       : QStringLiteral("x11-%1-%2").arg(host, number));
}

QString SingleInstance::DisplayKey() {
    const QString platform = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::platformName()
                                 : QString();
    const QString x11 = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (platform.startsWith(QLatin1String("wayland")) ||
        (platform != QLatin1String("xcb") && x11.isEmpty() && !wayland.isEmpty())) {
        const QString name = wayland.isEmpty() ? QStringLiteral("wayland-0") : wayland;
        return FileNamePart(name.startsWith(QLatin1String("wayland"))
                                ? name
                                : QStringLiteral("wayland-") + QFileInfo(name).fileName());
    }
    if (!x11.isEmpty() && (platform.isEmpty() || platform == QLatin1String("xcb"))) {
        if (QString key = X11Key(x11); !key.isEmpty()) {
            return key;
        }
    }
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    return session.isEmpty() ? QStringLiteral("default")
                             : FileNamePart(QStringLiteral("session-") + session);
}

QString SingleInstance::DefaultSocketPath() {
    const QString name = QStringLiteral("orvids-media-player-%1.socket").arg(DisplayKey());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        QString path = runtime + u'/' + name;
        // A socket's address holds at most sun_path's bytes: a longer one
        // could not be listened on, and a second player would start.
        if (size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path)) {
            return path;
        }
    }
    // A folder of this user's own: the temporary folder is shared.
    return QDir::tempPath() + QStringLiteral("/orvids-media-player-%1/").arg(getuid()) + name;
}

QString SingleInstance::CheckPrivateFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("%1 cannot be made: %2").arg(folder, SystemReason());
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        return QStringLiteral("%1: %2").arg(folder, SystemReason());
    }
    if (!S_ISDIR(st.st_mode)) {
        return QStringLiteral("%1 is not a folder").arg(folder);
    }
    if (st.st_uid != geteuid()) {
        return QStringLiteral("%1 belongs to another user").arg(folder);
    }
    if ((st.st_mode & 077) != 0) {
        return QStringLiteral("%1 is open to other users (mode %2)")
            .arg(folder)
            .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    }
    return {};
}

SingleInstance::Role SingleInstance::Start(const QString& file, int timeoutMs) {
    // Only a folder nobody else can write into: no one can plant a lock or
    // a socket there, so nothing below waits on another user.
    if (const QString why = CheckPrivateFolder(QFileInfo(path_).absolutePath()); !why.isEmpty()) {
        error_ = why;
        return Role::Failed;
    }
    // Held while this launch looks for a player and, finding none, starts
    // listening, so that of two launches at once one becomes the player.
    const QString lockPath = path_ + QStringLiteral(".lock");
    platform::FileLock lock(lockPath, timeoutMs, platform::FileLock::File::Removed);
    if (!lock.locked()) {
        error_ = QStringLiteral("Could not lock %1: %2")
                     .arg(lockPath, QString::fromLocal8Bit(std::strerror(lock.error())));
        return Role::Failed;
    }
    if (handOver(file, timeoutMs, lock)) {
        return Role::HandedOver;
    }
    if (!error_.isEmpty()) {
        return Role::Failed;  // a player answered, but did not take it
    }
    return listen() ? Role::Primary : Role::Failed;
}

bool SingleInstance::handOver(const QString& file, int timeoutMs, platform::FileLock& lock) {
    platform::LocalSocket socket;
    if (!socket.connectTo(path_, timeoutMs)) {
        return false;  // nobody listens: no socket, or one left by a crash
    }
    // A player listens: launches beside this one may connect while it
    // waits for its answer (the player takes requests in order).
    lock.unlock();
    if (!SameUser(socket)) {
        error_ = QStringLiteral("%1 belongs to another user").arg(path_);
        return false;
    }
    QByteArray request;
    if (const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN"); !token.isEmpty()) {
        request.append(kHandOverTokenMark).append(token).append('\0');
    }
    request.append(file.toUtf8()).append('\0');
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        error_ = QStringLiteral("The running player did not take the request");
        return false;
    }
    // The player answers once it has acted on the request.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs)) {
            error_ = QStringLiteral("The running player did not answer");
            refusedByPlayer_ = true;
            return false;
        }
    }
    const QString answer = QString::fromUtf8(socket.readLine()).trimmed();
    socket.disconnectFromServer();
    if (answer == QLatin1String("ok")) {
        return true;
    }
    refusedByPlayer_ = true;
    if (answer.startsWith(QLatin1String("failed "))) {
        error_ =
            QStringLiteral("The running player could not play %1: %2").arg(file, answer.mid(7));
    } else {
        error_ = QStringLiteral("The running player refused the request");
    }
    return false;
}

bool SingleInstance::listen() {
    server_ = new platform::LocalServer(this);
    // Under the lock no player is listening: what is left is a stale socket.
    platform::LocalServer::removeServer(path_);
    if (!server_->listen(path_)) {
        error_ = server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &platform::LocalServer::newConnection, this, [this] {
        while (server_->hasPendingConnections()) {
            acceptConnection();
        }
    });
    return true;
}

void SingleInstance::acceptConnection() {
    platform::LocalSocket* socket = server_->nextPendingConnection();
    if (!socket) {
        return;
    }
    connect(socket, &platform::LocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!SameUser(*socket)) {
        socket->abort();
        return;
    }
    socket->setProperty(kPeerProcess, PeerProcess(*socket));
    connections_.emplace_back(socket);
    keepConnectionsBounded();
    if (!socket->connected()) {
        return;  // closed to stay within the bound
    }
    // A peer that never finishes its request is dropped.
    auto* unfinished = new QTimer(socket);
    unfinished->setSingleShot(true);
    connect(unfinished, &QTimer::timeout, socket, &platform::LocalSocket::abort);
    unfinished->start(10000);
    connect(socket, &platform::LocalSocket::readyRead, this, [this, socket, unfinished] {
        if (!unfinished->isActive()) {
            socket->readAll();  // the request is complete: nothing more is read
            return;
        }
        const QByteArray received = socket->property("request").toByteArray() + socket->readAll();
        const HandOverRequest request = ReadHandOverRequest(received);
        switch (request.status) {
            case HandOverRequest::Status::Incomplete:
                socket->setProperty("request", received);
                return;
            case HandOverRequest::Status::TooLong:
                socket->abort();
                return;
            case HandOverRequest::Status::Refused:
                unfinished->stop();
                socket->setProperty(kRequestComplete, true);
                socket->write("refused\n");
                socket->disconnectFromServer();
                return;
            case HandOverRequest::Status::Complete:
                unfinished->stop();
                socket->setProperty(kRequestComplete, true);
                break;
        }
        // Handled from the loop (the request may open message boxes), and
        // after an open under way, in the order the requests came.
        Request r{socket, request.file, request.token};
        QTimer::singleShot(0, this, [self = QPointer<SingleInstance>(this), r] {
            platform::WhenNotOpening([self, r] {
                if (self) {
                    self->deliver(r);
                }
            });
        });
    });
}

void SingleInstance::keepConnectionsBounded() {
    std::erase_if(connections_, [](const QPointer<platform::LocalSocket>& socket) {
        return !socket || !socket->connected();
    });
    while (connections_.size() > size_t(kMaxConnections)) {
        // A caller waiting for its answer keeps its connection; of those
        // still sending (or sending nothing), the process that holds the
        // most gives way, its oldest first, so one caller that floods the
        // socket cannot push out another's launch.
        std::map<qint64, int> held;
        for (const auto& s : connections_) {
            if (!s->property(kRequestComplete).toBool()) {
                ++held[s->property(kPeerProcess).toLongLong()];
            }
        }
        if (held.empty()) {
            return;
        }
        const qint64 most =
            std::max_element(held.begin(), held.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        const auto idle =
            std::find_if(connections_.begin(), connections_.end(), [most](const auto& s) {
                return !s->property(kRequestComplete).toBool() &&
                       s->property(kPeerProcess).toLongLong() == most;
            });
        const QPointer<platform::LocalSocket> closing = *idle;
        connections_.erase(idle);
        closing->abort();
    }
}

void SingleInstance::deliver(const Request& request) {
    if (!handler_) {
        pending_.push_back(request);
        return;
    }
    bool answered = false;
    const auto answer = [&](const QString& why) {
        if (answered || !request.socket) {
            return;
        }
        answered = true;
        request.socket->write(why.isEmpty() ? QByteArray("ok\n")
                                            : "failed " + why.simplified().toUtf8() + '\n');
        request.socket->flush();
        request.socket->disconnectFromServer();
    };
    // The launch hears the outcome before a box waits for the user.
    platform::RemoteRequestScope scope(
        [&](const platform::MessageBoxRecord& box) { answer(box.text); });
    answer(handler_(request.file, request.token));
}

void SingleInstance::SetRequestHandler(Handler handler) {
    handler_ = std::move(handler);
    if (!handler_) {
        return;
    }
    const std::vector<Request> waiting = std::exchange(pending_, {});
    for (const Request& r : waiting) {
        QTimer::singleShot(0, this, [this, r] { deliver(r); });
    }
}

void SingleInstance::SetOnRequest(std::function<void(const QString& file)> handler) {
    if (!handler) {
        SetRequestHandler(nullptr);
        return;
    }
    SetRequestHandler([handler = std::move(handler)](const QString& file, const QString&) {
        handler(file);
        return QString();
    });
}
