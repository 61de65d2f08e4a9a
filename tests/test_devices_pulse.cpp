// The mpv device against a private PulseAudio server (its own runtime
// folder and socket, a null sink) that the tests stop and resume (SIGSTOP,
// SIGCONT), and kill and start again. The files are AAC, which only libmpv
// plays here, and a video with a tone, shown in a panel.
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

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
        for (const char* name : {"clip.mkv", "other.mkv"}) {
            QVERIFY(
                Run(QStringLiteral("ffmpeg"),
                    QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc=size=160x120:rate=25:duration=20"),
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=duration=20"), QStringLiteral("-c:v"),
                                QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                                QStringLiteral("mp2"), dir.filePath(QLatin1String(name))}));
        }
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

    // A video shown in a panel, the server stopped: Stop, the close and
    // the open of the next file (a video, then a sound file) each return
    // within a second, and the file opened meanwhile plays once the server
    // is resumed. Each close waited on mpv's core, which waits on the
    // server, and so did reading the next file's tracks.
    void videoUnderAStoppedServer() {
        auto devices = platform::CreateSystemDevices();
        QWidget panel;
        panel.resize(160, 120);
        panel.show();
        auto device =
            devices->open(TMPDeviceTypes::dtAutoSelect, dir.filePath(QStringLiteral("clip.mkv")));
        QVERIFY(device->hasVideo());
        device->attachDisplay(&panel);
        QVERIFY(device->play());
        PollPosition(*device, 1500);
        pulse->signal(SIGSTOP);
        PollPosition(*device, 500);
        const auto timed = [](const char* name, const std::function<void()>& call) {
            QElapsedTimer took;
            took.start();
            call();
            QVERIFY2(
                took.elapsed() < 1000,
                qPrintable(
                    QStringLiteral("%1 took %2 ms").arg(QLatin1String(name)).arg(took.elapsed())));
        };
        timed("stop", [&] { QVERIFY(device->stop()); });
        timed("play", [&] { QVERIFY(device->play()); });
        PollPosition(*device, 300);
        timed("close", [&] { device.reset(); });
        for (const char* name : {"other.mkv", "tone.m4a", "clip.mkv"}) {
            timed("open", [&] {
                device =
                    devices->open(TMPDeviceTypes::dtAutoSelect, dir.filePath(QLatin1String(name)));
                device->attachDisplay(&panel);
                QVERIFY(device->play());
            });
            PollPosition(*device, 300);
            timed("close", [&] { device.reset(); });
        }
        timed("open", [&] {
            device = devices->open(TMPDeviceTypes::dtAutoSelect,
                                   dir.filePath(QStringLiteral("other.mkv")));
            device->attachDisplay(&panel);
            QVERIFY(device->play());
        });
        pulse->signal(SIGCONT);
        // The file opened while the server was stopped plays, and is heard, once
        // it is back.
        QTRY_VERIFY_WITH_TIMEOUT(device->position().value_or(0) > 2000, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!pulse->streams().isEmpty(), 10000);
        timed("close", [&] { device.reset(); });
    }

    // The program playing a video, the server stopped: a request to end it
    // (SIGTERM closes the main window, as Quit does) ends the process
    // within 2 s. Its GUI thread waited inside libmpv, on the server, until
    // the server went on.
    void quitDuringAVideoUnderAStoppedServer() {
#if defined(__SANITIZE_THREAD__)
        // The ThreadSanitizer build makes the threaded suites alone, not the
        // program this case launches.
        QSKIP("the program is not built with ThreadSanitizer");
#endif
        const QString program = QFile::decodeName(qgetenv("OMP_PROGRAM"));
        QVERIFY2(!program.isEmpty(), "OMP_PROGRAM names no player");
        // Nothing of an earlier case plays into the server.
        QTRY_VERIFY_WITH_TIMEOUT(pulse->streams().isEmpty(), 10000);
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(program, {dir.filePath(QStringLiteral("clip.mkv"))});
        QVERIFY(player.waitForStarted(5000));
        const auto end = qScopeGuard([&] {
            pulse->signal(SIGCONT);
            if (player.state() != QProcess::NotRunning) {
                player.kill();
                player.waitForFinished(5000);
            }
        });
        // Its video plays: its sound has a stream on the server.
        QTRY_VERIFY_WITH_TIMEOUT(!pulse->streams().isEmpty(), 15000);
        QTest::qWait(500);
        pulse->signal(SIGSTOP);
        QTest::qWait(500);
        QElapsedTimer took;
        took.start();
        QVERIFY(::kill(pid_t(player.processId()), SIGTERM) == 0);
        const bool ended = player.waitForFinished(2000);
        QVERIFY2(ended, qPrintable(QStringLiteral("the player still ran %1 ms after the request")
                                       .arg(took.elapsed())));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    }

    // A video's sound is heard from its first frame: a 3 s tone under a
    // video shown in a panel, recorded from the null sink's monitor, is
    // heard whole.
    void videoSoundFromItsFirstFrame() {
        const QString clip = dir.filePath(QStringLiteral("toned.mkv"));
        QVERIFY(Run(QStringLiteral("ffmpeg"),
                    QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc=size=160x120:rate=25:duration=3"),
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:duration=3"),
                                QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), clip}));
        auto devices = platform::CreateSystemDevices();
        QWidget panel;
        panel.resize(160, 120);
        panel.show();
        Recording recording = pulse->record();
        QVERIFY(recording.started(500));
        auto device = devices->open(TMPDeviceTypes::dtAutoSelect, clip);
        device->attachDisplay(&panel);
        QVERIFY(device->play());
        QTRY_VERIFY_WITH_TIMEOUT(device->mode() == std::optional(TMPModes::mpStopped), 10000);
        const std::optional<QByteArray> heard = recording.stop(800);
        QVERIFY(heard);
        const QByteArray& pcm = *heard;
        // 10 ms windows of the left channel: those that carry the tone.
        constexpr int kWindow = 441;
        const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
        const qsizetype frames = pcm.size() / 4;
        int loud = 0;
        for (qsizetype at = 0; at + kWindow <= frames; at += kWindow) {
            int peak = 0;
            for (int i = 0; i < kWindow; ++i) {
                peak = std::max(peak, std::abs(int(samples[2 * (at + i)])));
            }
            loud += peak > 1000 ? 1 : 0;
        }
        QVERIFY2(loud * 10 >= 2950,
                 qPrintable(QStringLiteral("%1 ms of the 3000 ms tone heard").arg(loud * 10)));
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
        const QByteArray stream = pulse->ourStream(PrivatePulse::Source::mpv);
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
