// The mpv device against a private PulseAudio server (its own runtime
// folder and socket, a null sink) that the tests stop and resume (SIGSTOP,
// SIGCONT), and kill and start again. The file is AAC, which only libmpv
// plays here.
#include <signal.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "devices/devices.h"
#include "media/mediadevice.h"
#include "tests/privatepulse.h"
#include "tests/runtool.h"

class TestDevicesPulse : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<PrivatePulse> pulse;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qunsetenv("ORVIDS_AUDIO_OUTPUT");
        QVERIFY(Run(QStringLiteral("ffmpeg"),
                    QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=duration=20"),
                                dir.filePath(QStringLiteral("tone.m4a"))}));
        pulse = std::make_unique<PrivatePulse>(dir.path());
        QVERIFY2(pulse->start(), "the private PulseAudio does not start");
        qputenv("PULSE_SERVER", pulse->server().toUtf8());
    }

    void cleanupTestCase() { pulse.reset(); }

    // A test that failed with the server stopped leaves it resumed.
    void cleanup() { pulse->signal(SIGCONT); }

    // A server stopped (SIGSTOP) while a file plays: every operation
    // returns within a second (they took the sound library's 30 s time-out
    // each), and the file plays on once the server is resumed.
    void operationsReturnWhileTheServerIsStopped() {
        auto devices = platform::CreateSystemDevices();
        auto device =
            devices->open(TMPDeviceTypes::dtAutoSelect, dir.filePath(QStringLiteral("tone.m4a")));
        QVERIFY(device->play());
        QTest::qWait(1500);
        pulse->signal(SIGSTOP);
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
            {"setVolume", [&] { return device->setVolume(0.5); }},
            {"volume", [&] { return device->volume() == std::optional(0.5); }},
        };
        for (const Step& step : steps) {
            QElapsedTimer took;
            took.start();
            QVERIFY2(step.call(), step.name);
            QVERIFY2(took.elapsed() < 1000, qPrintable(QStringLiteral("%1 took %2 ms")
                                                           .arg(QLatin1String(step.name))
                                                           .arg(took.elapsed())));
        }
        pulse->signal(SIGCONT);
        // Resumed, it plays on from the seek.
        QTRY_VERIFY_WITH_TIMEOUT(device->position().value_or(0) > 6000, 10000);
        QElapsedTimer took;
        took.start();
        device.reset();
        QVERIFY2(took.elapsed() < 1000, "closing waited");
    }

    // Its streams are the player's: named, identified and shown as the
    // player, titled by what plays, so that a mixer lists the player and
    // keeps its volume apart from every other mpv player's.
    void streamsAreThePlayers() {
        auto devices = platform::CreateSystemDevices();
        auto device =
            devices->open(TMPDeviceTypes::dtAutoSelect, dir.filePath(QStringLiteral("tone.m4a")));
        QVERIFY(device->play());
        QTRY_VERIFY_WITH_TIMEOUT(pulse->streams().size() == 1, 5000);
        const QByteArray stream = pulse->streams().value(0);
        for (const char* property :
             {"application.name = \"Orvid's Media Player\"",
              "application.id = \"orvids-media-player\"",
              "application.icon_name = \"orvids-media-player\"",
              "media.icon_name = \"orvids-media-player\"", "media.name = \"tone.m4a\""}) {
            QVERIFY2(stream.contains(property),
                     qPrintable(QLatin1String(property) + QLatin1String(" not in\n") +
                                QString::fromUtf8(stream)));
        }
        QVERIFY2(!stream.contains("mpv"), stream.constData());
    }

    // The position follows what is heard: it stands while the server is
    // stopped and goes on once it is resumed.
    void positionFollowsWhatIsHeard() {
        auto devices = platform::CreateSystemDevices();
        auto device =
            devices->open(TMPDeviceTypes::dtAutoSelect, dir.filePath(QStringLiteral("tone.m4a")));
        QVERIFY(device->play());
        PollPosition(*device, 1500);
        StandsThenMovesOn(*pulse, *device);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(device->stop());
    }

    // A server killed and started again is found again: the file plays on
    // into it.
    void findsARestartedServer() {
        auto devices = platform::CreateSystemDevices();
        auto device =
            devices->open(TMPDeviceTypes::dtAutoSelect, dir.filePath(QStringLiteral("tone.m4a")));
        QVERIFY(device->play());
        PollPosition(*device, 1000);
        QVERIFY(!pulse->streams().isEmpty());
        pulse->kill();
        PollPosition(*device, 1000);
        QVERIFY(pulse->start());
        bool found = false;
        for (int i = 0; i < 20 && !found; ++i) {
            PollPosition(*device, 500);
            found = !pulse->streams().isEmpty();
        }
        QVERIFY2(found, "the restarted server was not found again");
        QCOMPARE(device->mode(), std::optional(TMPModes::mpPlaying));
    }
};

QTEST_MAIN(TestDevicesPulse)
#include "test_devices_pulse.moc"
