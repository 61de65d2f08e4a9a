#pragma once
// Calls on the bus taken in turns. A caller that sends thousands of calls at
// once must not make another wait behind all of them, nor hold the windows.
//
// The calls to one object path are taken off the bus on a thread of their
// own (a virtual object there only queues them, one queue per caller), and
// handed to the real object one caller after the other, a few at a time,
// from the GUI thread's loop. The real object is registered on a private
// peer connection inside the process, so QtDBus dispatches each call to its
// adaptors as it would from the bus (context, delayed and error replies
// included); what it answers goes back to the caller on the bus. Signals
// are the object's to send on the bus itself. GUI thread.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class BusTurns : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(BusTurns)

public:
    // How many calls are with the object at once, and how many one caller
    // may have queued (beyond that it is answered LimitsExceeded).
    static constexpr int kInFlight = 4;
    static constexpr int kQueuedPerCaller = 50000;

    BusTurns(const QDBusConnection& bus, const QString& path, QObject* parent = nullptr);
    ~BusTurns() override;

    // Publishes target's adaptors at the path on the bus through the turns.
    // False when the path is taken or the private connection cannot be made.
    bool Register(QObject* target);
    void Unregister();

    // Runs then from the loop once the answers to the calls handed on by
    // now (the one being handled among them) have gone back to their
    // callers: what ends the program waits for its own call's answer.
    void AfterAnswers(std::function<void()> then);

private:
    struct Shared;
    class Gate;
    // Hands the waiting calls on, a caller at a time, while fewer than
    // kInFlight are with the object.
    void take();
    void hand(const QDBusMessage& call);
    void answered(const QObject* call);

    QDBusConnection bus_;
    QString path_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Gate> gate_;
    class QThread* thread_ = nullptr;
    class QDBusServer* server_ = nullptr;
    std::unique_ptr<QDBusConnection> peer_;    // the calls go out on it
    std::unique_ptr<QDBusConnection> served_;  // and reach the object on it
    QObject* target_ = nullptr;
    bool registered_ = false;
    int inFlight_ = 0;
    // The calls handed on and not answered yet, and what waits for some.
    std::set<const QObject*> handed_;
    struct Waiting {
        std::set<const QObject*> calls;
        std::function<void()> then;
    };
    std::vector<Waiting> waiting_;
};
