#pragma once
// A PulseAudio of the test's own: a null sink and a socket in a private
// folder, which the test stops and resumes (SIGSTOP, SIGCONT), kills and
// starts again. The test points PULSE_SERVER at server().
#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

#include "media/mediadevice.h"

// Asks for the position every 50 ms for ms, as the player's timer does;
// returns the last.
inline uint32_t PollPosition(MediaDevice& device, int ms) {
    uint32_t at = 0;
    for (int waited = 0; waited < ms; waited += 50) {
        at = device.position().value_or(0);
        QTest::qWait(50);
    }
    return device.position().value_or(at);
}

// The null sink's monitor recorded as 16-bit stereo at 44.1 kHz, from when
// this is made until stop(): what the server played meanwhile.
class Recording {
public:
    explicit Recording(const QString& server) : parec_(std::make_unique<QProcess>()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server);
        parec_->setProcessEnvironment(env);
        parec_->start(
            QStringLiteral("parec"),
            {QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
             QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
             QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
    }

    // Whether the recorder runs and hears the monitor (which plays silence
    // while nothing plays); then settleMs more.
    [[nodiscard]] bool started(int settleMs = 300) {
        if (!parec_->waitForStarted(5000)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (parec_->bytesAvailable() == 0) {
            if (clock.elapsed() > kBoundMs || parec_->state() != QProcess::Running) {
                return false;
            }
            QTest::qWait(20);
        }
        QTest::qWait(settleMs);
        return true;
    }

    // What was heard, once tailMs more of the monitor has come in (so the
    // last of the sound played by now has reached the recorder, however
    // late it reads); nothing when the recorder fails or does not stop.
    [[nodiscard]] std::optional<QByteArray> stop(int tailMs = 300) {
        const qint64 until = parec_->bytesAvailable() + qint64(tailMs) * kBytesPerMs;
        QElapsedTimer clock;
        clock.start();
        while (parec_->bytesAvailable() < until) {
            if (clock.elapsed() > kBoundMs + tailMs || parec_->state() != QProcess::Running) {
                return std::nullopt;
            }
            QTest::qWait(20);
        }
        parec_->terminate();
        if (!parec_->waitForFinished(5000)) {
            return std::nullopt;
        }
        return parec_->readAllStandardOutput();
    }

private:
    static constexpr qint64 kBytesPerMs = 44100 * 4 / 1000;
    // However loaded the machine, the monitor comes in within this.
    static constexpr qint64 kBoundMs = 10000;

    std::unique_ptr<QProcess> parec_;
};

class PrivatePulse {
public:
    explicit PrivatePulse(const QString& dir) : dir_(dir) {}
    ~PrivatePulse() { kill(); }
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    QString server() const { return QStringLiteral("unix:") + dir_ + QStringLiteral("/native"); }

    // Starts it and waits until it answers.
    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                        QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                        QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix socket=") + dir_ +
                            QStringLiteral("/native")});
        if (!process_.waitForStarted(10000)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kStartMs) {
            if (pactl({QStringLiteral("info")}).contains("Server Name")) {
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    void signal(int sig) { ::kill(pid_t(process_.processId()), sig); }

    void kill() {
        if (process_.state() != QProcess::NotRunning) {
            signal(SIGCONT);
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    QByteArray pactl(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("pactl"), args);
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return p.readAllStandardOutput();
    }

    // What the server says of each stream played into it, one a block.
    QByteArrayList streams() const {
        QByteArrayList found;
        const QByteArray all = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
        // Each block follows its "Sink Input #".
        found = all.split('#');
        found.removeFirst();
        return found;
    }

    // Records the null sink's monitor from now on.
    Recording record() const { return Recording(server()); }

    // Whose stream: the sound engine's, or one libmpv plays a medium's sound
    // in. Both are named as the player; only the engine gives its stream a
    // media role.
    enum class Source { engine, mpv };

    // What the server says of the player's stream from source: "" when it
    // has none.
    QByteArray ourStream(Source source = Source::engine) const {
        for (const QByteArray& input : streams()) {
            if (input.contains("application.name = \"Orvid's Media Player\"") &&
                input.contains("media.role = \"music\"") == (source == Source::engine)) {
                return input;
            }
        }
        return {};
    }

private:
    static constexpr qint64 kStartMs = 15000;

    QString dir_;
    QProcess process_;
};

// The server stopped (SIGSTOP) under a playing device: its position stands
// while nothing is heard, and goes on once the server is resumed.
inline void StandsThenMovesOn(PrivatePulse& pulse, MediaDevice& device) {
    pulse.signal(SIGSTOP);
    const uint32_t stopped = PollPosition(device, 2500);
    const uint32_t later = PollPosition(device, 2000);
    pulse.signal(SIGCONT);
    QVERIFY2(
        later <= stopped + 300,
        qPrintable(QStringLiteral("%1 -> %2 ms while nothing played").arg(stopped).arg(later)));
    uint32_t resumed = later;
    for (int waited = 0; waited < 8000 && resumed < later + 1500; waited += 500) {
        resumed = PollPosition(device, 500);
    }
    QVERIFY2(resumed >= later + 1500,
             qPrintable(QStringLiteral("%1 -> %2 ms after resuming").arg(later).arg(resumed)));
}
