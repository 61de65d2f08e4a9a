#pragma once
// One player per user and display. The first player listens on a local
// socket named for the display it runs on, in a folder only its user can
// enter: $XDG_RUNTIME_DIR, else a folder of its own in the temporary folder
// (made with mode 0700; one that is not a folder, not the user's own or open
// to others is refused, and the player then runs without hand-over). A later
// launch on the same display connects, sends the absolute path of the file to
// play (or "cdda://" for an audio disc; empty: just raise the player) ended by
// a NUL byte, optionally preceded by "\x01" + an activation token + NUL, and
// waits for the answer: "ok" when the player took it (and played the file),
// else "failed <reason>" or "refused".
//
// Both sides talk only to a peer of their own user (SO_PEERCRED). The
// listening side takes requests of a bounded length, runs the request
// handler on the GUI thread and answers with its result; the handler's
// answer goes out before any box it shows. It keeps at most kMaxConnections
// connections: beyond them the oldest that has not sent a whole request is
// closed. A socket left behind by a crashed
// player is removed; the check and the listen happen under a lock file, so
// two launches at once never both become the player (a launch lets go of it
// once connected, so launches at once wait for the player, not for each
// other). Raises nothing.
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "app/handoverrequest.h"
#include "system/filelock.h"
#include "system/localsocket.h"

class SingleInstance : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(SingleInstance)

public:
    // socketPath empty: the per-user, per-display default.
    explicit SingleInstance(const QString& socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, HandedOver, Failed };
    // Becomes the player (Primary) or hands `file` to the running one
    // (HandedOver: it took the request and played the file). Failed: neither;
    // errorText says why (for a hand-over the running player refused, the
    // player's reason).
    Role Start(const QString& file, int timeoutMs = 10000);
    QString errorText() const { return error_; }
    QString socketPath() const { return path_; }
    // True after a Start that failed with a running player's answer: the
    // file went to it and was not played.
    bool refusedByPlayer() const { return refusedByPlayer_; }

    // What a request does: the handler gets the path and the activation
    // token the launch brought (may be empty) and returns why it could not
    // do it (empty: done). Requests that arrive before it is set (while the
    // windows are still being built) wait and are delivered once it is.
    using Handler = std::function<QString(const QString& file, const QString& activationToken)>;
    void SetRequestHandler(Handler handler);
    // The same for a handler without a result.
    void SetOnRequest(std::function<void(const QString& file)> handler);

    // The display this program shows on, as a file name part: "x11-0",
    // "wayland-0", else "session-<id>" or "default".
    static QString DisplayKey();
    // An X11 DISPLAY as that key: the server, not the screen ("x11-0" for
    // ":0", ":0.1", "unix:0" and "localhost:0"); empty if it names none.
    static QString X11Key(const QString& display);
    static QString DefaultSocketPath();
    // Makes the folder (mode 0700) if it is missing and checks that it is a
    // folder of this user that nobody else may enter; empty, or why not.
    static QString CheckPrivateFolder(const QString& folder);
    static constexpr qsizetype kMaxRequestBytes = kHandOverMaxBytes;
    // How many connections the listening side keeps; beyond it the oldest
    // of those still sending their request (idle callers among them) are
    // closed, so no caller can take the descriptors the windows, libmpv and
    // the sound server need.
    static constexpr int kMaxConnections = 32;
    // How long a launch waits for the player to act on its request.
    static constexpr int kAnswerTimeoutMs = 30000;

private:
    struct Request {
        QPointer<platform::LocalSocket> socket;
        QString file;
        QString token;
    };
    // Unlocks lock once connected to a player.
    bool handOver(const QString& file, int timeoutMs, platform::FileLock& lock);
    bool listen();
    void acceptConnection();
    // Closes the oldest connections whose request is not complete while
    // more than kMaxConnections are open.
    void keepConnectionsBounded();
    void deliver(const Request& request);

    QString path_;
    QString error_;
    bool refusedByPlayer_ = false;
    platform::LocalServer* server_ = nullptr;
    Handler handler_;
    std::vector<Request> pending_;
    // The connections taken, oldest first.
    std::deque<QPointer<platform::LocalSocket>> connections_;
};
