// The mpv device against a private PulseAudio server (its own runtime
// folder and socket, a null sink) that the test stops and resumes.
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "platform/media/devices.h"
#include "platform/mediadevice.h"

namespace {

bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

}  // namespace

class TestDevicesPulse : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QProcess server;

    bool startServer() {
        server.setProgram(QStringLiteral("pulseaudio"));
        server.setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                             QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                             QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                             QStringLiteral("module-native-protocol-unix socket=") +
                                 dir.filePath(QStringLiteral("native"))});
        server.start();
        if (!server.waitForStarted(10000)) {
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            if (Run(QStringLiteral("pactl"), {QStringLiteral("info")})) {
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        qputenv("PULSE_SERVER",
                (QStringLiteral("unix:") + dir.filePath(QStringLiteral("native"))).toLocal8Bit());
        qunsetenv("ORVIDS_AUDIO_OUTPUT");
        QVERIFY(Run(QStringLiteral("ffmpeg"),
                    QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=duration=20"),
                                dir.filePath(QStringLiteral("tone.mp3"))}));
        QVERIFY(startServer());
    }

    void cleanupTestCase() {
        ::kill(pid_t(server.processId()), SIGCONT);
        server.kill();
        server.waitForFinished(5000);
    }

    // A server stopped (SIGSTOP) while a file plays: every operation
    // returns within a second (they took the sound library's 30 s time-out
    // each), and the file plays on once the server is resumed.
    void operationsReturnWhileTheServerIsStopped() {
        auto devices = platform::CreateSystemDevices();
        auto device =
            devices->open(TMPDeviceTypes::dtAutoSelect, dir.filePath(QStringLiteral("tone.mp3")));
        QVERIFY(device->play());
        QTest::qWait(1500);
        ::kill(pid_t(server.processId()), SIGSTOP);
        QTest::qWait(300);
        struct Step {
            const char* name;
            std::function<bool()> call;
        };
        const Step steps[] = {
            {"position", [&] { return device->position().has_value(); }},
            {"pause", [&] { return device->pause(); }},
            {"position", [&] { return device->position().has_value(); }},
            {"resume", [&] { return device->resume(); }},
            {"stop", [&] { return device->stop(); }},
            {"seek", [&] { return device->seek(5000); }},
            {"play", [&] { return device->play(); }},
            {"mode", [&] { return device->mode().has_value(); }},
        };
        for (const Step& step : steps) {
            QElapsedTimer took;
            took.start();
            QVERIFY2(step.call(), step.name);
            QVERIFY2(took.elapsed() < 1000, qPrintable(QStringLiteral("%1 took %2 ms")
                                                           .arg(QLatin1String(step.name))
                                                           .arg(took.elapsed())));
        }
        ::kill(pid_t(server.processId()), SIGCONT);
        // Resumed, it plays on from the seek.
        QTRY_VERIFY_WITH_TIMEOUT(device->position().value_or(0) > 6000, 10000);
        QElapsedTimer took;
        took.start();
        device.reset();
        QVERIFY2(took.elapsed() < 1000, "closing waited");
    }
};

QTEST_MAIN(TestDevicesPulse)
#include "test_devices_pulse.moc"
