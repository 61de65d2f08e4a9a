#pragma once
// A Unix-domain stream socket and its listening end, on QtCore alone: the
// hand-over between two launches needs no more, and a network library
// (with its Kerberos and proxy libraries) would be loaded by every start
// for it. The connected socket reads and writes without blocking on the
// GUI thread (socket notifiers), and offers bounded blocking waits for a
// launch that has no event loop yet. Raises nothing.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform {

class LocalSocket : public QObject {
    Q_OBJECT

public:
    explicit LocalSocket(QObject* parent = nullptr);
    ~LocalSocket() override;
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    // Connects to the socket at path within timeoutMs; false when nobody
    // listens there (no socket, or one left by a player that crashed).
    bool connectTo(const QString& path, int timeoutMs);
    bool connected() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }

    // Queues bytes and sends what the socket takes now; the rest goes as
    // it takes more (from the loop, or in waitForBytesWritten).
    void write(const QByteArray& bytes);
    // Sends what the socket takes now, without waiting.
    void flush();
    // Sends what is queued, waiting at most timeoutMs; false if some is left.
    bool waitForBytesWritten(int timeoutMs);
    // Waits at most timeoutMs for bytes to read; false on none or at the end.
    bool waitForReadyRead(int timeoutMs);
    bool canReadLine() const { return received_.contains('\n'); }
    QByteArray readLine();  // up to and with the first '\n', or all there is
    QByteArray readAll();

    // Closes once what is queued has gone (at once when nothing is).
    void disconnectFromServer();
    // Closes now, dropping what is queued.
    void abort();

signals:
    void readyRead();
    void disconnected();  // the peer closed, or this side did

private:
    friend class LocalServer;
    void adopt(int fd);
    void onReadable();
    void onWritable();
    bool sendQueued();  // false when the connection failed
    // Reads what there is; false when the peer closed or the read failed.
    bool receiveAvailable();
    void closeNow();

    int fd_ = -1;
    QByteArray received_;
    QByteArray queued_;
    bool closing_ = false;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
};

class LocalServer : public QObject {
    Q_OBJECT

public:
    explicit LocalServer(QObject* parent = nullptr);
    ~LocalServer() override;
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Listens at path, a socket only this user may connect to (mode 0600).
    bool listen(const QString& path);
    // Stops listening and removes the socket file.
    void close();
    QString errorString() const { return error_; }
    // Removes a socket left at path.
    static void removeServer(const QString& path);

    bool hasPendingConnections() const { return !pending_.empty(); }
    // The next connection accepted, owned by this server until reparented
    // or deleted; null when none is waiting.
    LocalSocket* nextPendingConnection();

signals:
    void newConnection();

private:
    void onReadable();

    int fd_ = -1;
    QString path_;
    QString error_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<LocalSocket*> pending_;
};

}  // namespace platform
