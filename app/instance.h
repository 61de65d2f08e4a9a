#pragma once
// One player per user session. The first player listens on a local socket
// named per user ($XDG_RUNTIME_DIR/orvids-media-player.socket, else a
// per-uid name in the temporary folder); a later launch connects, sends the
// absolute path of the file to play (or "cdda://" for an audio disc; empty:
// just raise the player) ended by a NUL byte, waits for the "ok" line and
// ends with status 0.
//
// Both sides talk only to a peer of their own user (SO_PEERCRED). The
// listening side takes requests of a bounded length and runs the request
// handler on the GUI thread after the reply is sent, with the path (empty:
// raise only). A socket left behind by a crashed player is removed; the
// check and the listen happen under a lock file, so two launches at once
// never both become the player. Raises nothing.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class SingleInstance : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(SingleInstance)

public:
    // socketPath empty: the per-user default.
    explicit SingleInstance(const QString& socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, HandedOver, Failed };
    // Becomes the player (Primary) or hands `file` to the running one
    // (HandedOver). Failed: neither worked; errorText says why.
    Role Start(const QString& file, int timeoutMs = 10000);
    QString errorText() const { return error_; }
    QString socketPath() const { return path_; }

    // What a request does. Requests that arrive before it is set (while the
    // windows are still being built) wait and are delivered once it is.
    void SetOnRequest(std::function<void(const QString& file)> handler);

    static QString DefaultSocketPath();
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;

private:
    bool handOver(const QString& file, int timeoutMs);
    bool listen();
    void acceptConnection();
    void deliver(const QString& file);

    QString path_;
    QString error_;
    QLocalServer* server_ = nullptr;
    std::function<void(const QString& file)> onRequest_;
    QStringList pending_;
};
