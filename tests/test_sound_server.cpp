// The sound engine and MIDI against a private PulseAudio with a null sink:
// they play into it as a stream of their own (corked while paused, at the
// volume set), and when the server stalls (SIGSTOP) or is killed and
// started again, the position stands rather than runs on, no device call
// hangs, and playing goes on once the server is back. Without a server
// the files play silently in real time.
#include <signal.h>
#include <sys/types.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <vector>

#include "devices/devices.h"
#include "player/mediaplayer.h"
#include "tests/bytes.h"
#include "tests/privatepulse.h"
#include "tests/runtool.h"

namespace {

using testbytes::be;
using testbytes::le16;
using testbytes::le32;
using testbytes::vlq;

constexpr int kWaitMs = 15000;
// Nothing the player asks of a device may take longer, whatever the server does.
constexpr qint64 kAnswerMs = 1000;

// A format 0 song at 120 bpm: one note held for seconds.
QByteArray LongNoteMidi(uint32_t seconds) {
    QByteArray track = vlq(0) + QByteArray("\xc0\x00", 2) + vlq(0) + QByteArray("\x90\x3c\x60", 3);
    track +=
        vlq(seconds * 960) + QByteArray("\x80\x3c\x00", 3) + vlq(0) + QByteArray("\xff\x2f\x00", 3);
    return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(480, 2) + "MTrk" +
           be(uint32_t(track.size()), 4) + track;
}

// A format 0 song at 120 bpm: a second of silence, then the channel takes
// another preset (violin) and holds a note for a second.
QByteArray LatePresetMidi() {
    QByteArray track =
        vlq(960) + QByteArray("\xc0\x28", 2) + vlq(0) + QByteArray("\x90\x45\x70", 3);
    track += vlq(960) + QByteArray("\x80\x45\x00", 3) + vlq(0) + QByteArray("\xff\x2f\x00", 3);
    return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(480, 2) + "MTrk" +
           be(uint32_t(track.size()), 4) + track;
}

// Frames that say where in the file they are: the left channel counts
// up by kStep through each kPeriod frames, the right channel counts the
// periods; neither is ever 0. 16-bit stereo at 44.1 kHz, as the null sink
// plays, so what it hears is what the file holds.
constexpr int kStep = 8;
constexpr int kPeriod = 4000;
constexpr int kLowest = -15995;
constexpr uint32_t kRampFrames = 44100 * 7 / 2;  // 3.5 s: the engine's buffers wrap several times
constexpr uint32_t kLongRampFrames = 44100 * 6;
constexpr uint32_t kCutFrames = 44100 * 2;  // each half of a ramp cut in two files
int16_t RampLeft(uint32_t frame) {
    return int16_t(kLowest + kStep * int(frame % kPeriod));
}
int16_t RampRight(uint32_t frame) {
    return int16_t(kLowest + kStep * int(frame / kPeriod));
}
QByteArray RampWav(uint32_t frames, uint32_t from = 0) {
    QByteArray data;
    for (uint32_t i = from; i < from + frames; ++i) {
        data += le16(uint16_t(RampLeft(i))) + le16(uint16_t(RampRight(i)));
    }
    return "RIFF" + le32(uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) +
           le32(44100) + le32(44100 * 4) + le16(4) + le16(16) + "data" +
           le32(uint32_t(data.size())) + data;
}
// The file's frame a heard frame is, or -1 for silence or anything else.
int64_t RampFrame(int left, int right) {
    const int l = left - kLowest, r = right - kLowest;
    const int lq = (l + kStep / 2) / kStep, rq = (r + kStep / 2) / kStep;
    if (l < -2 || r < -2 || std::abs(l - lq * kStep) > 2 || std::abs(r - rq * kStep) > 2 ||
        lq >= kPeriod) {
        return -1;
    }
    return int64_t(rq) * kPeriod + lq;
}

// The runs of consecutive frames heard in a recording, silence left out.
using Runs = std::vector<std::pair<int64_t, int64_t>>;  // first, last
Runs RunsHeard(const QByteArray& raw) {
    const auto* frames = reinterpret_cast<const int16_t*>(raw.constData());
    const qsizetype count = raw.size() / 4;
    Runs runs;
    for (qsizetype i = 0; i < count; ++i) {
        const int64_t frame = RampFrame(frames[2 * i], frames[2 * i + 1]);
        if (frame < 0) {
            continue;
        }
        if (!runs.empty() && frame == runs.back().second + 1) {
            runs.back().second = frame;
        } else {
            runs.emplace_back(frame, frame);
        }
    }
    return runs;
}
// The runs, for a failed check's message.
QByteArray Said(const Runs& runs) {
    QByteArray heard = "frames heard:";
    for (const auto& [first, last] : runs) {
        heard += ' ' + QByteArray::number(first) + '-' + QByteArray::number(last);
    }
    return heard;
}

// Where a recording is loud, its left channel above a threshold: the first
// and last loud frames (-1 for none) and the most quiet frames between two
// loud ones.
struct Loudness {
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype longestQuiet = 0;
};
Loudness LoudIn(const QByteArray& raw, int threshold) {
    const auto* samples = reinterpret_cast<const int16_t*>(raw.constData());
    const qsizetype count = raw.size() / 4;
    Loudness loud;
    for (qsizetype i = 0; i < count; ++i) {
        if (std::abs(samples[2 * i]) > threshold) {
            if (loud.first < 0) {
                loud.first = i;
            } else {
                loud.longestQuiet = std::max(loud.longestQuiet, i - loud.last - 1);
            }
            loud.last = i;
        }
    }
    return loud;
}

bool Ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y")} +
                args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class TestSoundServer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<PrivatePulse> pulse;
    std::unique_ptr<MediaDeviceFactory> devices;

    QString path(const QString& name) const { return dir.filePath(name); }

    std::unique_ptr<TMediaPlayer> playerFor(const QString& name) {
        auto player = std::make_unique<TMediaPlayer>(*devices, nullptr);
        player->FileName = path(name);
        player->Open();
        return player;
    }

    // Each call the transport makes, timed: none may hang on the server.
    void everyCallAnswers(TMediaPlayer& player) {
        const std::pair<const char*, std::function<void()>> calls[] = {
            {"Position", [&] { player.Position(); }},
            {"Mode", [&] { player.Mode(); }},
            {"Pause", [&] { player.Pause(); }},
            {"Pause again", [&] { player.Pause(); }},
            {"Volume", [&] { player.setVolume(0.8); }},
            {"Stop", [&] { player.Stop(); }},
            {"Seek", [&] { player.setPosition(player.Length() / 2); }},
            {"Play", [&] { player.Play(); }},
        };
        for (const auto& [name, call] : calls) {
            QElapsedTimer clock;
            clock.start();
            call();
            QVERIFY2(
                clock.elapsed() < kAnswerMs,
                qPrintable(
                    QStringLiteral("%1 took %2 ms").arg(QLatin1String(name)).arg(clock.elapsed())));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // This test is about the sound server: no silent output.
        qunsetenv("ORVIDS_AUDIO_OUTPUT");
        pulse = std::make_unique<PrivatePulse>(dir.path());
        QVERIFY2(pulse->start(), "the private PulseAudio does not start");
        qputenv("PULSE_SERVER", pulse->server().toUtf8());
        devices = platform::CreateSystemDevices();
        const QString lavfi = QStringLiteral("lavfi");
        auto tone = [&](const QString& name, int seconds, const QStringList& codec) {
            QVERIFY2(
                Ffmpeg(QStringList{QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
                                   QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)} +
                       codec + QStringList{path(name)}),
                qPrintable(name));
        };
        tone(QStringLiteral("tone.mp3"), 3, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        tone(QStringLiteral("long.mp3"), 30,
             {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        tone(QStringLiteral("tone.wav"), 3, {});
        tone(QStringLiteral("tone.flac"), 3, {});
        tone(QStringLiteral("tagged.mp3"), 3,
             {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-metadata"),
              QStringLiteral("title=Song"), QStringLiteral("-metadata"),
              QStringLiteral("artist=Band")});
        tone(QStringLiteral("titled.flac"), 3,
             {QStringLiteral("-metadata"), QStringLiteral("title=Only a title")});
        QFile song(path(QStringLiteral("song.mid")));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write(LongNoteMidi(3));
        song.close();
        QFile longSong(path(QStringLiteral("long.mid")));
        QVERIFY(longSong.open(QIODevice::WriteOnly));
        longSong.write(LongNoteMidi(30));
        QFile latePreset(path(QStringLiteral("latepreset.mid")));
        QVERIFY(latePreset.open(QIODevice::WriteOnly));
        latePreset.write(LatePresetMidi());
        latePreset.close();
        QFile ramp(path(QStringLiteral("ramp.wav")));
        QVERIFY(ramp.open(QIODevice::WriteOnly));
        ramp.write(RampWav(kRampFrames));
        for (const auto& [name, from] : {std::pair{"cut-a.wav", 0u}, {"cut-b.wav", kCutFrames}}) {
            QFile cut(path(QString::fromLatin1(name)));
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(RampWav(kCutFrames, from));
        }
        // One tone, cut in two and each half encoded by LAME, which notes
        // its delay and padding in its header.
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=4:sample_rate=44100"),
                        QStringLiteral("-ac"), QStringLiteral("2"),
                        path(QStringLiteral("whole.wav"))}));
        for (const auto& [name, start] : {std::pair{"cut-a.mp3", "0"}, {"cut-b.mp3", "2"}}) {
            QVERIFY(Ffmpeg(
                {QStringLiteral("-i"), path(QStringLiteral("whole.wav")), QStringLiteral("-af"),
                 QStringLiteral("atrim=start=%1:duration=2").arg(QLatin1String(start)),
                 QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                 QStringLiteral("192k"), path(QString::fromLatin1(name))}));
        }
        QFile longRamp(path(QStringLiteral("ramp-long.wav")));
        QVERIFY(longRamp.open(QIODevice::WriteOnly));
        longRamp.write(RampWav(kLongRampFrames));
    }

    void cleanupTestCase() {
        devices.reset();
        pulse.reset();
    }

    void playsIntoServer_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("MP3") << "tone.mp3";
        QTest::newRow("WAV") << "tone.wav";
        QTest::newRow("FLAC") << "tone.flac";
        QTest::newRow("MIDI") << "song.mid";
    }
    // A stream of the player's own: corked while paused, at its volume, to the end.
    void playsIntoServer() {
        QFETCH(QString, file);
        auto player = playerFor(file);
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: no"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 200, kWaitMs);
        player->Pause();
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: yes"), kWaitMs);
        const int64_t paused = player->Position();
        QTest::qWait(300);
        QCOMPARE(player->Position(), paused);
        player->setVolume(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains(" 50% "), kWaitMs);
        QCOMPARE(player->Device()->volume().value_or(-1), 0.5);
        player->Pause();
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        QVERIFY(ended.wait(kWaitMs));
        QCOMPARE(player->Position(), player->Length());
        QCOMPARE(player->Mode(), TMPModes::mpStopped);
        player->Close();
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().isEmpty(), kWaitMs);
    }

    // FluidSynth reads a preset's samples when the song selects it: a
    // preset first chosen a second into the song is heard.
    void aPresetChosenLateIsHeard() {
        Recording recording = pulse->record();
        QVERIFY(recording.started());
        auto player = playerFor(QStringLiteral("latepreset.mid"));
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        player->Play();
        QVERIFY(ended.wait(kWaitMs));
        const std::optional<QByteArray> raw = recording.stop();
        QVERIFY(raw);
        const auto* samples = reinterpret_cast<const int16_t*>(raw->constData());
        // Heard: about -44 dBFS, far above rounding.
        qsizetype loud = 0;
        for (qsizetype i = 0; i < raw->size() / 2; ++i) {
            loud += std::abs(int(samples[i])) > 200 ? 1 : 0;
        }
        // Half of the note's second, at least, in both channels.
        QVERIFY2(loud > 44100, qPrintable(QString::number(loud)));
    }

    void heardAsTheFileHolds_data() {
        QTest::addColumn<int>("pauseAtMs");  // 0: no pause
        QTest::addColumn<int>("seekToMs");   // -1: no seek
        QTest::newRow("straight through") << 0 << -1;
        QTest::newRow("paused and resumed") << 1300 << -1;
        QTest::newRow("moved back while playing") << 1700 << 500;
    }
    // Every frame of the file is heard once, in order, to the last one,
    // whatever is done while it plays: a pause goes on where it stopped,
    // a seek where it points.
    void heardAsTheFileHolds() {
        QFETCH(int, pauseAtMs);
        QFETCH(int, seekToMs);
        Recording recording = pulse->record();
        QVERIFY(recording.started());
        auto player = playerFor(QStringLiteral("ramp.wav"));
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        player->Play();
        if (pauseAtMs > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(player->Position() >= pauseAtMs, kWaitMs);
            if (seekToMs >= 0) {
                player->setPosition(seekToMs);
                player->Play();
            } else {
                player->Pause();
                QTest::qWait(400);
                player->Pause();
            }
        }
        QVERIFY(ended.wait(kWaitMs));
        const std::optional<QByteArray> raw = recording.stop();
        QVERIFY(raw);
        const Runs runs = RunsHeard(*raw);
        const QByteArray said = Said(runs);
        // The monitor misses what the sink has already played when a
        // stream starts, is corked or is flushed: a few hundredths of a
        // second, never more than these.
        constexpr int64_t kStartMissed = 44100 / 10;
        constexpr int64_t kTurnMissed = 44100 / 20;
        QVERIFY2(runs.size() == (pauseAtMs > 0 ? 2u : 1u), said.constData());
        QVERIFY2(runs.front().first <= kStartMissed, said.constData());
        QVERIFY2(runs.back().second == kRampFrames - 1, said.constData());  // to the last frame
        if (pauseAtMs > 0 && seekToMs < 0) {
            QVERIFY2(std::abs(runs[1].first - runs[0].second) <= kTurnMissed, said.constData());
        }
        if (seekToMs >= 0) {
            QVERIFY2(runs[0].second >= int64_t(pauseAtMs) * 441 / 10 - kTurnMissed,
                     said.constData());
            QVERIFY2(std::abs(runs[1].first - int64_t(seekToMs) * 441 / 10) <= kTurnMissed,
                     said.constData());
        }
    }

    void stalledServer_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("MP3") << "long.mp3";
        QTest::newRow("MIDI") << "long.mid";
    }
    // SIGSTOP: the position stands, every call answers, and after SIGCONT it plays on.
    void stalledServer() {
        QFETCH(QString, file);
        auto player = playerFor(file);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 300, kWaitMs);
        pulse->signal(SIGSTOP);
        QTest::qWait(400);  // what the stream held is used up
        const int64_t stalled = player->Position();
        QTest::qWait(800);
        QVERIFY2(player->Position() - stalled < 100,
                 qPrintable(QStringLiteral("%1 after %2").arg(player->Position()).arg(stalled)));
        everyCallAnswers(*player);
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        const int64_t from = player->Position();
        pulse->signal(SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > from + 500, kWaitMs);
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);

        // Closing while the server stands still.
        pulse->signal(SIGSTOP);
        QTest::qWait(200);
        QElapsedTimer clock;
        clock.start();
        player->Close();
        const qint64 closing = clock.elapsed();
        pulse->signal(SIGCONT);
        QVERIFY2(closing < kAnswerMs, qPrintable(QString::number(closing)));
    }

    void serverRestarted_data() { stalledServer_data(); }
    // Killed and started again: the position stands while it is gone, then
    // the stream comes back to the new server and plays on from there.
    void serverRestarted() {
        QFETCH(QString, file);
        auto player = playerFor(file);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 300, kWaitMs);
        pulse->kill();
        QTest::qWait(300);
        const int64_t gone = player->Position();
        QTest::qWait(700);
        QCOMPARE(player->Position(), gone);
        everyCallAnswers(*player);
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        const int64_t from = player->Position();
        QVERIFY(pulse->start());
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: no"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > from + 500, kWaitMs);
        QVERIFY(player->Position() < from + 5000);  // on from where it stood
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        QVERIFY(pulse->ourStream().contains(" 80% "));  // the volume came along
    }

    // The file given at launch plays as soon as its preparation is ready,
    // before its first open, which takes it playing: every frame is heard
    // once, from the start to the last one, the preparation's thread
    // feeding the stream (beyond what the open fills) until the open.
    void launchFileHeardBeforeItsOpen() {
        Recording recording = pulse->record();
        QVERIFY(recording.started());
        {
            // The first stream after the recording starts stands for most
            // of a second after its first tenth while the sink settles its
            // latency: not the one measured.
            auto first = playerFor(QStringLiteral("tone.wav"));
            first->Play();
            QTRY_VERIFY_WITH_TIMEOUT(first->Position() >= 300, kWaitMs);
        }
        QTest::qWait(300);
        auto launch = platform::CreateSystemDevices();
        launch->prepare(path(QStringLiteral("ramp.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: no"), kWaitMs);
        QTest::qWait(700);  // longer than the quarter second an open fills
        TMediaPlayer player(*launch, nullptr);
        player.FileName = path(QStringLiteral("ramp.wav"));
        player.Open();
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);
        QVERIFY2(player.Position() >= 600, qPrintable(QString::number(player.Position())));
        QSignalSpy ended(&player, &TMediaPlayer::Ended);
        player.Play();
        QVERIFY(ended.wait(kWaitMs));
        const std::optional<QByteArray> raw = recording.stop();
        QVERIFY(raw);
        // The tone before is no ramp: what it decodes to by chance is a
        // few frames here and there, left out.
        Runs runs;
        for (const auto& run : RunsHeard(*raw)) {
            if (run.second - run.first >= 100) {
                runs.push_back(run);
            }
        }
        const auto said = Said(runs);
        QVERIFY2(runs.size() == 1, said.constData());
        QVERIFY2(runs.front().first <= 44100 / 10, said.constData());
        QVERIFY2(runs.back().second == kRampFrames - 1, said.constData());
    }

    // A first open of another file silences the file prepared: its stream goes.
    void launchFileDroppedFallsSilent() {
        auto launch = platform::CreateSystemDevices();
        launch->prepare(path(QStringLiteral("ramp-long.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: no"), kWaitMs);
        TMediaPlayer player(*launch, nullptr);
        player.FileName = path(QStringLiteral("tone.wav"));
        player.Open();
        const auto ours = [this] {
            QByteArrayList found;
            for (const QByteArray& input : pulse->streams()) {
                if (input.contains("application.name = \"Orvid's Media Player\"")) {
                    found << input;
                }
            }
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(ours().size(), 1, kWaitMs);
        QVERIFY2(ours().front().contains("media.name = \"tone.wav\""), ours().front().constData());
        QCOMPARE(player.Mode(), TMPModes::mpStopped);
    }

    void openedWhileServerAway_data() {
        QTest::addColumn<bool>("killed");  // else stopped
        QTest::newRow("stopped") << false;
        QTest::newRow("killed") << true;
    }
    // A file opened while the server is stopped or gone plays silently in
    // real time; once the server is back it gets a stream there and is
    // heard from where its position stands, on to its last frame.
    void openedWhileServerAway() {
        QFETCH(bool, killed);
        if (killed) {
            pulse->kill();
        } else {
            pulse->signal(SIGSTOP);
        }
        auto player = playerFor(QStringLiteral("ramp-long.wav"));
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() >= 700, kWaitMs);
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        if (killed) {
            QVERIFY(pulse->start());
        } else {
            pulse->signal(SIGCONT);
        }
        Recording recording = pulse->record();
        QVERIFY(recording.started(0));
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: no"), kWaitMs);
        const int64_t back = player->Position();
        QVERIFY(ended.wait(kWaitMs));
        const std::optional<QByteArray> raw = recording.stop();
        QVERIFY(raw);
        const Runs runs = RunsHeard(*raw);
        const QByteArray said = Said(runs);
        QVERIFY2(runs.size() == 1, said.constData());
        QVERIFY2(runs.back().second == kLongRampFrames - 1, said.constData());  // to the last frame
        // From where the position stood when the stream came, not from the start.
        QVERIFY2(runs.front().first >= 44100 / 2, said.constData());
        QVERIFY2(runs.front().first <= back * 441 / 10, said.constData());
    }

    void mixerNamesTheStream_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArrayList>("props");
        QTest::newRow("artist and title")
            << "tagged.mp3" << QByteArray("Band \u2013 Song")
            << QByteArrayList{"media.title = \"Song\"", "media.artist = \"Band\""};
        QTest::newRow("title alone") << "titled.flac" << QByteArray("Only a title")
                                     << QByteArrayList{"media.title = \"Only a title\""};
        QTest::newRow("no tags") << "tone.wav" << QByteArray("tone.wav") << QByteArrayList{};
        QTest::newRow("MIDI") << "song.mid" << QByteArray("song.mid") << QByteArrayList{};
    }
    // The mixer lists the stream by what plays, as music, under the player's name.
    void mixerNamesTheStream() {
        QFETCH(QString, file);
        QFETCH(QByteArray, name);
        QFETCH(QByteArrayList, props);
        auto player = playerFor(file);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: no"), kWaitMs);
        const QByteArray stream = pulse->ourStream();
        QVERIFY2(stream.contains("media.name = \"" + name + "\""), stream.constData());
        QVERIFY2(stream.contains("media.role = \"music\""), stream.constData());
        QVERIFY2(stream.contains("application.icon_name = \"orvids-media-player\""),
                 stream.constData());
        for (const QByteArray& prop : props) {
            QVERIFY2(stream.contains(prop), stream.constData());
        }
    }

    // A volume or a mute set in the mixer is the player's volume, announced,
    // and what the next file plays at; the player's own change unmutes.
    void mixerVolumeReadsBack() {
        auto player = playerFor(QStringLiteral("long.mp3"));
        QSignalSpy told(player.get(), &TMediaPlayer::VolumeChanged);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: no"), kWaitMs);
        const QByteArray input = pulse->ourStream().split('\n').value(0).trimmed();
        auto mixer = [&](const char* what, const char* value) {
            pulse->pactl({QString::fromLatin1(what), QString::fromLatin1(input),
                          QString::fromLatin1(value)});
        };
        mixer("set-sink-input-volume", "40%");
        QTRY_COMPARE_WITH_TIMEOUT(std::lround(player->Volume() * 100), 40L, kWaitMs);
        QVERIFY(!told.isEmpty());
        QCOMPARE(std::lround(player->Device()->volume().value_or(-1) * 100), 40L);
        mixer("set-sink-input-mute", "1");
        QTRY_COMPARE_WITH_TIMEOUT(player->Volume(), 0.0, kWaitMs);
        mixer("set-sink-input-mute", "0");
        QTRY_COMPARE_WITH_TIMEOUT(std::lround(player->Volume() * 100), 40L, kWaitMs);
        mixer("set-sink-input-mute", "1");
        QTRY_COMPARE_WITH_TIMEOUT(player->Volume(), 0.0, kWaitMs);
        player->setVolume(0.6);
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Mute: no"), kWaitMs);
        QVERIFY(pulse->ourStream().contains(" 60% "));
        mixer("set-sink-input-volume", "30%");
        QTRY_COMPARE_WITH_TIMEOUT(std::lround(player->Volume() * 100), 30L, kWaitMs);

        player->FileName = path(QStringLiteral("tone.wav"));
        player->Open();
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(pulse->ourStream().contains("Corked: no"), kWaitMs);
        QVERIFY2(pulse->ourStream().contains(" 30% "), pulse->ourStream().constData());
        QCOMPARE(std::lround(player->Volume() * 100), 30L);
    }

    void chainedOggHeardThrough_data() {
        QTest::addColumn<QString>("encoder");
        QTest::newRow("Vorbis") << "oggenc";
        QTest::newRow("Opus") << "opusenc";
    }
    // A chained Ogg stream whose second link has another rate and other
    // channels (2 s of 22.05 kHz mono at 660 Hz, then 3 s of 44.1 kHz
    // stereo at 440 Hz): both links heard whole, each at its own pitch
    // (so at its right rate), with no silence between them.
    void chainedOggHeardThrough() {
        QFETCH(QString, encoder);
        const QString name = QStringLiteral("chained-%1.ogg").arg(encoder);
        QByteArray chained;
        const struct {
            int rate, channels, seconds, hertz;
        } links[] = {{22050, 1, 2, 660}, {44100, 2, 3, 440}};
        for (const auto& link : links) {
            const QString wav = path(QStringLiteral("link-%1.wav").arg(link.rate));
            const QString coded = wav + QStringLiteral(".ogg");
            QVERIFY(
                Run(QStringLiteral("sox"),
                    {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(link.rate),
                     QStringLiteral("-c"), QString::number(link.channels), QStringLiteral("-b"),
                     QStringLiteral("16"), wav, QStringLiteral("synth"),
                     QString::number(link.seconds), QStringLiteral("sine"),
                     QString::number(link.hertz), QStringLiteral("vol"), QStringLiteral("0.5")}));
            QVERIFY(encoder == QLatin1String("oggenc")
                        ? Run(encoder, {QStringLiteral("-Q"), QStringLiteral("-o"), coded, wav})
                        : Run(encoder, {QStringLiteral("--quiet"), wav, coded}));
            QFile part(coded);
            QVERIFY(part.open(QIODevice::ReadOnly));
            chained += part.readAll();
        }
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(chained);
        file.close();

        Recording recording = pulse->record();
        QVERIFY(recording.started());
        auto player = playerFor(name);
        QVERIFY2(std::abs(player->Length() - 5000) <= 30,
                 qPrintable(QString::number(player->Length())));
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        player->Play();
        QVERIFY(ended.wait(kWaitMs));
        const std::optional<QByteArray> raw = recording.stop();
        QVERIFY(raw);
        const auto* pcm = reinterpret_cast<const int16_t*>(raw->constData());
        // The sound heard: from the first loud frame to the last.
        constexpr int kLoud = 3000;
        const auto [first, last, longestQuiet] = LoudIn(*raw, kLoud);
        QVERIFY(first >= 0);
        const qsizetype heard = last - first + 1;
        // The monitor may miss the first hundredth of a second or so.
        QVERIFY2(heard >= 44100 * 5 - 44100 / 20 && heard <= 44100 * 5 + 44100 / 50,
                 qPrintable(QStringLiteral("%1 frames heard").arg(heard)));
        // No silence inside: a tone at 440 Hz or more crosses kLoud every
        // few ms.
        QVERIFY2(longestQuiet < 44100 / 200,
                 qPrintable(QStringLiteral("%1 quiet frames in a row").arg(longestQuiet)));
        // Each link at its pitch, away from its edges, in both channels.
        const auto hertz = [&](qsizetype from, qsizetype to, int channel) {
            int crossings = 0;
            for (qsizetype i = from + 1; i < to; ++i) {
                crossings += (pcm[2 * (i - 1) + channel] < 0) != (pcm[2 * i + channel] < 0);
            }
            return crossings / 2.0 / (double(to - from) / 44100);
        };
        for (int channel = 0; channel < 2; ++channel) {
            const double firstLink = hertz(first + 4410, first + 2 * 44100 - 4410, channel);
            const double secondLink = hertz(first + 2 * 44100 + 4410, last - 4410, channel);
            QVERIFY2(
                std::abs(firstLink - 660) < 7 && std::abs(secondLink - 440) < 5,
                qPrintable(QStringLiteral("%1 Hz, then %2 Hz").arg(firstLink).arg(secondLink)));
        }
    }

    // Two files cut from one ramp, the second queued to follow the first:
    // every frame heard once, in order, none lost and none repeated, and
    // the player turns to the second when its sound is heard.
    void gaplessAcrossTheCut() {
        Recording recording = pulse->record();
        QVERIFY(recording.started());
        auto player = playerFor(QStringLiteral("cut-a.wav"));
        QSignalSpy advanced(player.get(), &TMediaPlayer::Advanced);
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        QVERIFY(player->QueueNext(path(QStringLiteral("cut-b.wav"))));
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() >= 1500, kWaitMs);
        QCOMPARE(player->FileName, path(QStringLiteral("cut-a.wav")));
        QVERIFY(advanced.wait(kWaitMs));
        QCOMPARE(player->FileName, path(QStringLiteral("cut-b.wav")));
        QVERIFY(ended.isEmpty());
        QVERIFY2(player->Position() < 300, qPrintable(QString::number(player->Position())));
        QCOMPARE(player->Length(), int64_t(kCutFrames * 1000 / 44100));
        QVERIFY(ended.wait(kWaitMs));
        QCOMPARE(advanced.count(), 1);
        const std::optional<QByteArray> raw = recording.stop();
        QVERIFY(raw);
        const Runs runs = RunsHeard(*raw);
        const QByteArray said = Said(runs);
        QVERIFY2(runs.size() == 1, said.constData());
        QVERIFY2(runs.front().first <= 44100 / 10, said.constData());
        QVERIFY2(runs.back().second == 2 * kCutFrames - 1, said.constData());
    }

    // Two MP3s cut from one tone: no silence between them, and as long as
    // the tone (the encoder's delay and padding trimmed at both sides).
    void gaplessMp3() {
        Recording recording = pulse->record();
        QVERIFY(recording.started());
        auto player = playerFor(QStringLiteral("cut-a.mp3"));
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        QVERIFY(player->QueueNext(path(QStringLiteral("cut-b.mp3"))));
        player->Play();
        QVERIFY(ended.wait(kWaitMs));
        QCOMPARE(player->FileName, path(QStringLiteral("cut-b.mp3")));
        const std::optional<QByteArray> raw = recording.stop();
        QVERIFY(raw);
        const auto [first, last, longestQuiet] = LoudIn(*raw, 300);
        QVERIFY(first >= 0);
        const QString said = QStringLiteral("%1 frames of sound, the longest quiet %2")
                                 .arg(last - first + 1)
                                 .arg(longestQuiet);
        // A 440 Hz tone is below the threshold a few frames at each zero.
        QVERIFY2(longestQuiet < 44100 / 500, qPrintable(said));
        // The monitor misses what the sink played before it heard the stream.
        QVERIFY2(last - first + 1 > 4 * 44100 - 44100 / 10, qPrintable(said));
        QVERIFY2(last - first + 1 < 4 * 44100 + 44100 / 100, qPrintable(said));
    }

    // A file shorter than what the engine reads ahead, played again and
    // again as Track's repeat has it: the player names the file to follow
    // each one as it takes that one ahead, and all five plays are heard
    // whole, one after another, with nothing between them.
    void shortFileOnRepeat() {
        constexpr uint32_t kShortFrames = 44100 * 3 / 10;
        constexpr int kPlays = 5;
        QFile file(path(QStringLiteral("short.wav")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(RampWav(kShortFrames));
        file.close();
        Recording recording = pulse->record();
        QVERIFY(recording.started());
        auto player = playerFor(QStringLiteral("short.wav"));
        QSignalSpy advanced(player.get(), &TMediaPlayer::Advanced);
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        int queued = 0;
        const auto queueAgain = [&] {
            if (queued < kPlays - 1) {
                ++queued;
                QCOMPARE(player->QueueTail(), path(QStringLiteral("short.wav")));
                QVERIFY(player->QueueNext(player->QueueTail()));
            }
        };
        connect(player.get(), &TMediaPlayer::TakenAhead, this, queueAgain);
        queueAgain();
        player->Play();
        // The player's position tick.
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { player->Position(); });
        tick.start(20);
        QVERIFY(ended.wait(kWaitMs));
        QCOMPARE(advanced.count(), kPlays - 1);
        const std::optional<QByteArray> raw = recording.stop();
        QVERIFY(raw);
        const Runs runs = RunsHeard(*raw);
        const QByteArray said = Said(runs);
        QVERIFY2(runs.size() == size_t(kPlays), said.constData());
        for (size_t i = 0; i < runs.size(); ++i) {
            // The monitor may miss the first tenth of a second.
            QVERIFY2(runs[i].first == 0 || (i == 0 && runs[i].first <= 44100 / 10),
                     said.constData());
            QVERIFY2(runs[i].second == kShortFrames - 1, said.constData());
        }
        // Nothing between the plays: from the first frame heard to the
        // last, every frame recorded is one of the ramp's.
        const auto* frames = reinterpret_cast<const int16_t*>(raw->constData());
        qsizetype first = -1, last = -1, ramp = 0;
        for (qsizetype i = 0; i < raw->size() / 4; ++i) {
            if (RampFrame(frames[2 * i], frames[2 * i + 1]) >= 0) {
                first = first < 0 ? i : first;
                last = i;
                ++ramp;
            }
        }
        QVERIFY2(last - first + 1 == ramp,
                 qPrintable(QStringLiteral("%1 frames recorded between the first and the last "
                                           "heard, %2 of them the ramp's")
                                .arg(last - first + 1)
                                .arg(ramp)));
    }

    // No server: silence in real time, from the first position to the end.
    void noServer() {
        qputenv("PULSE_SERVER", QFile::encodeName(path(QStringLiteral("nobody-here"))));
        for (const char* file : {"tone.mp3", "song.mid"}) {
            auto player = playerFor(QString::fromLatin1(file));
            QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
            player->setPosition(player->Length() - 800);
            QElapsedTimer clock;
            clock.start();
            player->Play();
            QVERIFY(ended.wait(kWaitMs));
            QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(player->Position(), player->Length());
        }
        qputenv("PULSE_SERVER", pulse->server().toUtf8());
    }
};

QTEST_MAIN(TestSoundServer)
#include "test_sound_server.moc"
