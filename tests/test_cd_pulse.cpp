// The CD audio device against a private PulseAudio that the tests stop
// (SIGSTOP) and resume, and kill and start again, while a generated disc
// image plays: every device call answers within a second, the position
// stands while nothing is heard and goes on after, and a server started
// again is played into again.
#include <signal.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "cd/cddevice.h"
#include "media/mediadevice.h"
#include "tests/privatepulse.h"
#include "tests/test_cd_image.h"

namespace {

// Nothing the player asks of the device may take longer, whatever the server does.
constexpr qint64 kAnswerMs = 1000;
constexpr int kWaitMs = 15000;
// Two tracks of 15 s.
const std::vector<int> kTracks = {75 * 15, 75 * 15};

struct Step {
    const char* name;
    std::function<bool()> call;
};

// Runs each step in turn: each must succeed, and answer in time.
void EachAnswers(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        QElapsedTimer took;
        took.start();
        const bool ok = step.call();
        const qint64 ms = took.elapsed();
        QVERIFY2(ok, step.name);
        QVERIFY2(ms < kAnswerMs,
                 qPrintable(QStringLiteral("%1 took %2 ms").arg(QLatin1String(step.name)).arg(ms)));
    }
}

std::unique_ptr<MediaDevice> OpenDisc() {
    auto device = platform::OpenCDAudioDevice();
    device->setTimeFormat(tfMilliseconds);
    return device;
}

}  // namespace

class TestCdPulse : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<PrivatePulse> pulse;

    // Plays the disc from its start until the position has moved on.
    std::unique_ptr<MediaDevice> playing() {
        auto device = OpenDisc();
        if (!device->play()) {
            return nullptr;
        }
        QElapsedTimer clock;
        clock.start();
        while (device->position().value_or(0) < 1000 && clock.elapsed() < kWaitMs) {
            QTest::qWait(50);
        }
        return device->position().value_or(0) >= 1000 ? std::move(device) : nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // This test is about the sound server: no silent output.
        qunsetenv("ORVIDS_AUDIO_OUTPUT");
        pulse = std::make_unique<PrivatePulse>(dir.path());
        QVERIFY2(pulse->start(), "the private PulseAudio does not start");
        qputenv("PULSE_SERVER", pulse->server().toUtf8());
        const QString cue = WriteDiscImage(dir.path(), kTracks);
        QVERIFY(!cue.isEmpty());
        qputenv("ORVIDS_CD_DEVICE", cue.toLocal8Bit());
    }

    void cleanupTestCase() { pulse.reset(); }

    // A test that failed with the server stopped leaves it resumed.
    void cleanup() { pulse->signal(SIGCONT); }

    // The disc plays into the server as a stream of its own.
    void playsIntoTheServer() {
        auto device = playing();
        QVERIFY(device);
        QTRY_VERIFY_WITH_TIMEOUT(!pulse->streams().isEmpty(), kWaitMs);
        device.reset();
        QTRY_VERIFY_WITH_TIMEOUT(pulse->streams().isEmpty(), kWaitMs);
    }

    // Stopped while the disc plays: each call answers at once (a seek
    // waited 10 s for mpv to stand there), the positions are those asked
    // for, and once the server resumes the disc plays on from the seek.
    void operationsAnswerWhileTheServerIsStopped() {
        auto device = playing();
        QVERIFY(device);
        pulse->signal(SIGSTOP);
        QTest::qWait(300);
        EachAnswers({
            {"position", [&] { return device->position().has_value(); }},
            {"length", [&] { return device->length() == std::optional(30000u); }},
            {"pause", [&] { return device->pause(); }},
            {"position paused", [&] { return device->position().has_value(); }},
            {"resume", [&] { return device->resume(); }},
            {"stop", [&] { return device->stop(); }},
            {"seek", [&] { return device->seek(20000); }},
            {"position at the seek", [&] { return device->position() == std::optional(20000u); }},
            {"TMSF at the seek",
             [&] {
                 device->setTimeFormat(tfTMSF);
                 const bool at = device->position() == MakeTMSF(2, 0, 5, 0);
                 device->setTimeFormat(tfMilliseconds);
                 return at;
             }},
            {"track remaining",
             [&] { return device->trackRemainingMs() == std::optional(10000u); }},
            {"play", [&] { return device->play(); }},
            {"mode", [&] { return device->mode() == std::optional(TMPModes::mpPlaying); }},
            {"setVolume", [&] { return device->setVolume(0.5); }},
            {"volume", [&] { return device->volume() == std::optional(0.5); }},
            {"position playing", [&] { return device->position().value_or(0) >= 20000; }},
        });
        if (QTest::currentTestFailed()) {
            return;
        }
        pulse->signal(SIGCONT);
        // Resumed, it plays on from the seek, in track 2.
        QTRY_VERIFY_WITH_TIMEOUT(device->position().value_or(0) > 21500, kWaitMs);
        device->setTimeFormat(tfTMSF);
        QCOMPARE(TMSFTrack(device->position().value_or(0)), 2u);
        QCOMPARE(device->mode(), std::optional(TMPModes::mpPlaying));
    }

    // Opened, played and closed while the server is stopped: the disc's
    // load does not wait on the server, nor does closing.
    void opensAndClosesWhileTheServerIsStopped() {
        pulse->signal(SIGSTOP);
        std::unique_ptr<MediaDevice> device;
        EachAnswers({
            {"open",
             [&] {
                 device = OpenDisc();
                 return device != nullptr;
             }},
            {"play", [&] { return device->play(); }},
            {"position", [&] { return device->position().has_value(); }},
            {"seek", [&] { return device->seek(10000); }},
            {"play again", [&] { return device->play(); }},
            {"close",
             [&] {
                 device.reset();
                 return true;
             }},
        });
    }

    // The position follows what is heard: it stands while the server is
    // stopped and goes on once it is resumed.
    void positionFollowsWhatIsHeard() {
        auto device = playing();
        QVERIFY(device);
        StandsThenMovesOn(*pulse, *device);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(device->stop());
    }

    // A server killed and started again is found again: the disc plays on
    // into it, from about where it stood.
    void findsARestartedServer() {
        auto device = playing();
        QVERIFY(device);
        QTRY_VERIFY_WITH_TIMEOUT(!pulse->streams().isEmpty(), kWaitMs);
        pulse->kill();
        const uint32_t gone = PollPosition(*device, 1000);
        QVERIFY(pulse->start());
        bool found = false;
        for (int waited = 0; waited < kWaitMs && !found; waited += 500) {
            PollPosition(*device, 500);
            found = !pulse->streams().isEmpty();
        }
        QVERIFY2(found, "the restarted server was not found again");
        const uint32_t back = PollPosition(*device, 500);
        QTRY_VERIFY_WITH_TIMEOUT(device->position().value_or(0) > back + 1000, kWaitMs);
        QVERIFY2(back < gone + 5000, qPrintable(QStringLiteral("%1 -> %2").arg(gone).arg(back)));
        QCOMPARE(device->mode(), std::optional(TMPModes::mpPlaying));
    }
};

QTEST_MAIN(TestCdPulse)
#include "test_cd_pulse.moc"
