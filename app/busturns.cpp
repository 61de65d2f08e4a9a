#include "busturns.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <deque>
#include <map>
#include <mutex>

namespace {

// How long the object may take to answer one call.
constexpr int kAnswerTimeoutMs = 120000;
// How long a call holds its turn before it gives it up.
constexpr int kTurnMs = 50;

}  // namespace

// The calls taken off the bus and not yet handed on: one queue per caller
// (its unique name), and the callers in the order of their turns.
struct BusTurns::Shared {
    std::mutex lock;
    std::deque<QString> turns;
    std::map<QString, std::deque<QDBusMessage>> waiting;
    // The GUI thread has been told, or is taking calls: no need to tell it.
    bool told = false;
    bool open = true;
};

// On the bus, at the path: queues each call and tells the GUI thread,
// which it never waits for.
class BusTurns::Gate : public QDBusVirtualObject {
public:
    Gate(std::shared_ptr<Shared> shared, BusTurns* turns)
        : shared_(std::move(shared)), turns_(turns) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        bool tell = false;
        {
            const std::lock_guard<std::mutex> hold(shared_->lock);
            if (!shared_->open) {
                return true;  // going away: the caller hears nothing more
            }
            std::deque<QDBusMessage>& queue = shared_->waiting[message.service()];
            if (queue.size() >= size_t(kQueuedPerCaller)) {
                if (message.isReplyRequired()) {
                    connection.send(message.createErrorReply(
                        QDBusError::LimitsExceeded,
                        QStringLiteral("Too many calls of this caller are waiting")));
                }
                return true;
            }
            if (queue.empty()) {
                shared_->turns.push_back(message.service());
            }
            queue.push_back(message);
            tell = !std::exchange(shared_->told, true);
        }
        if (tell) {
            QMetaObject::invokeMethod(turns_, &BusTurns::take, Qt::QueuedConnection);
        }
        return true;
    }

private:
    std::shared_ptr<Shared> shared_;
    BusTurns* turns_;
};

BusTurns::BusTurns(const QDBusConnection& bus, const QString& path, QObject* parent)
    : QObject(parent), bus_(bus), path_(path), shared_(std::make_shared<Shared>()) {}

BusTurns::~BusTurns() {
    Unregister();
}

bool BusTurns::Register(QObject* target) {
    if (gate_ || !bus_.isConnected()) {
        return false;
    }
    target_ = target;
    // The private connection: a server only this user can reach (the
    // socket's credentials are checked), in the user's runtime folder.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::tempPath();
    }
    server_ = new QDBusServer(QStringLiteral("unix:tmpdir=") + folder, this);
    if (!server_->isConnected()) {
        return false;
    }
    connect(server_, &QDBusServer::newConnection, this, [this](const QDBusConnection& peer) {
        if (served_) {
            // Only this object's own peer is served.
            QDBusConnection::disconnectFromPeer(peer.name());
            return;
        }
        served_ = std::make_unique<QDBusConnection>(peer);
        served_->registerObject(path_, target_, QDBusConnection::ExportAdaptors);
        take();
    });
    const QString name = QStringLiteral("omp-bus-turns-%1").arg(quintptr(this), 0, 16);
    peer_ =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToPeer(server_->address(), name));
    if (!peer_->isConnected()) {
        return false;
    }
    gate_ = std::make_unique<Gate>(shared_, this);
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("bus turns"));
    gate_->moveToThread(thread_);
    thread_->start();
    if (!bus_.registerVirtualObject(path_, gate_.get(), QDBusConnection::SingleNode)) {
        Unregister();
        return false;
    }
    registered_ = true;
    return true;
}

void BusTurns::Unregister() {
    if (registered_) {
        bus_.unregisterObject(path_);
        registered_ = false;
    }
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->open = false;
        shared_->waiting.clear();
        shared_->turns.clear();
    }
    if (thread_) {
        thread_->quit();
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    gate_.reset();
    if (served_) {
        served_->unregisterObject(path_);
        QDBusConnection::disconnectFromPeer(served_->name());
        served_.reset();
    }
    if (peer_) {
        QDBusConnection::disconnectFromPeer(peer_->name());
        peer_.reset();
    }
    delete server_;
    server_ = nullptr;
}

void BusTurns::take() {
    while (served_ && inFlight_ < kInFlight) {
        QDBusMessage call;
        {
            const std::lock_guard<std::mutex> hold(shared_->lock);
            if (shared_->turns.empty()) {
                shared_->told = false;
                return;
            }
            const QString caller = shared_->turns.front();
            shared_->turns.pop_front();
            const auto queue = shared_->waiting.find(caller);
            call = queue->second.front();
            queue->second.pop_front();
            if (queue->second.empty()) {
                shared_->waiting.erase(queue);
            } else {
                shared_->turns.push_back(caller);  // its next call after the others'
            }
        }
        hand(call);
    }
}

void BusTurns::hand(const QDBusMessage& call) {
    QDBusMessage handed =
        QDBusMessage::createMethodCall(QString(), call.path(), call.interface(), call.member());
    handed.setArguments(call.arguments());
    ++inFlight_;
    auto* watcher = new QDBusPendingCallWatcher(peer_->asyncCall(handed, kAnswerTimeoutMs), this);
    // A call the object answers later (an open that waits on its file)
    // gives its turn up after a while: its answer still goes back when it
    // comes, and the others' calls go on meanwhile.
    auto* turn = new QTimer(watcher);
    turn->setSingleShot(true);
    connect(turn, &QTimer::timeout, this, [this] {
        --inFlight_;
        take();
    });
    turn->start(kTurnMs);
    handed_.insert(watcher);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, call, turn](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (turn->isActive()) {
                    turn->stop();
                    --inFlight_;
                }
                const QDBusMessage reply = done->reply();
                if (call.isReplyRequired()) {
                    bus_.send(reply.type() == QDBusMessage::ErrorMessage
                                  ? call.createErrorReply(reply.errorName(), reply.errorMessage())
                                  : call.createReply(reply.arguments()));
                }
                answered(done);
                take();
            });
}

void BusTurns::AfterAnswers(std::function<void()> then) {
    if (handed_.empty()) {
        QTimer::singleShot(0, this, std::move(then));
        return;
    }
    waiting_.push_back({handed_, std::move(then)});
}

void BusTurns::answered(const QObject* call) {
    handed_.erase(call);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        it->calls.erase(call);
        if (it->calls.empty()) {
            QTimer::singleShot(0, this, std::move(it->then));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}
