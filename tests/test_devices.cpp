// The real media devices on small files made here: every listed extension
// through libmpv or libfluidsynth, the tempo map of MIDI files, and files
// that must be refused without a hang. Sound goes to the silent output.
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <map>
#include <thread>
#include <typeinfo>

#include "devices/devices.h"
#include "media/mediafile.h"
#include "media/midi/mididevice.h"
#include "media/midi/smf.h"
#include "media/mpv/mpvdevice.h"
#include "media/sound/audiooutput.h"
#include "media/sound/soundengine.h"
#include "player/mediaplayer.h"
#include "system/errors.h"
#include "tests/bytes.h"

namespace {

using testbytes::be;
using testbytes::le16;
using testbytes::le32;
using testbytes::vlq;

constexpr int kWaitMs = 30000;  // generous: slow machines, loaded CI

// A canonical 44-byte WAV header: PCM, mono, 16 bit, and a data chunk of
// the given size (the bytes themselves are not written).
QByteArray WavHeader(uint32_t dataBytes) {
    return "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(44100) +
           le32(88200) + le16(2) + le16(16) + "data" + le32(dataBytes);
}

QByteArray chunk(const char* id, const QByteArray& body) {
    return QByteArray(id, 4) + be(uint32_t(body.size()), 4) + body;
}

QByteArray tempo(uint32_t delta, uint32_t usPerQuarter) {
    return vlq(delta) + QByteArray("\xff\x51\x03", 3) + be(usPerQuarter, 3);
}

// Format 1, 480 ticks a quarter: one quarter at 120 bpm, then the tempo
// drops to 60 bpm for one more quarter: 500 + 1000 = 1500 ms. The note
// track uses running status.
QByteArray TwoTempoMidi() {
    const QByteArray conductor =
        tempo(0, 500000) + tempo(480, 1000000) + vlq(480) + QByteArray("\xff\x2f\x00", 3);
    QByteArray notes;
    notes += vlq(0) + QByteArray("\xc0\x00", 2);
    notes += vlq(0) + QByteArray("\x90\x3c\x60", 3);
    notes += vlq(240) + QByteArray("\x40\x60", 2);  // running status
    notes += vlq(240) + QByteArray("\x3c\x00", 2);
    notes += vlq(0) + QByteArray("\x40\x00", 2);
    notes += vlq(0) + QByteArray("\x43\x60", 2);
    notes += vlq(480) + QByteArray("\x43\x00", 2);
    notes += vlq(0) + QByteArray("\xff\x2f\x00", 3);
    return chunk("MThd", be(1, 2) + be(2, 2) + be(480, 2)) + chunk("MTrk", conductor) +
           chunk("MTrk", notes);
}

// A format 0 song of one note whose track is named name.
QByteArray NamedMidi(const QByteArray& name) {
    QByteArray track = vlq(0) + QByteArray("\xff\x03", 2) + vlq(uint32_t(name.size())) + name;
    track += vlq(0) + QByteArray("\x90\x3c\x60", 3) + vlq(480) + QByteArray("\x80\x3c\x00", 3);
    track += vlq(0) + QByteArray("\xff\x2f\x00", 3);
    return chunk("MThd", be(0, 2) + be(1, 2) + be(480, 2)) + chunk("MTrk", track);
}

QByteArray Rmid(const QByteArray& smf) {
    QByteArray data = QByteArray("data", 4) + le32(uint32_t(smf.size())) + smf;
    if (smf.size() & 1) {
        data += '\0';
    }
    const QByteArray body = QByteArray("RMID", 4) + data;
    return QByteArray("RIFF", 4) + le32(uint32_t(body.size())) + body;
}

// A VideoCD .dat file: RIFF "CDXA" around raw 2352-byte Mode 2 sectors that
// carry the MPEG program stream 2324 bytes at a time.
QByteArray CdxaWrap(const QByteArray& ps) {
    QByteArray sectors;
    for (qsizetype at = 0; at < ps.size(); at += 2324) {
        QByteArray sector("\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00", 12);
        sector += QByteArray("\x00\x02\x00\x02", 4);                  // address, mode 2
        sector += QByteArray("\x01\x01\x62\x00\x01\x01\x62\x00", 8);  // subheader, form 2
        QByteArray payload = ps.mid(at, 2324);
        payload.resize(2324, '\0');
        sector += payload + QByteArray(4, '\0');
        sectors += sector;
    }
    QByteArray fmt = QByteArray(16, '\0');
    const QByteArray body = QByteArray("CDXA", 4) + QByteArray("fmt ", 4) + le32(16) + fmt +
                            QByteArray("data", 4) + le32(uint32_t(sectors.size())) + sectors;
    return QByteArray("RIFF", 4) + le32(uint32_t(body.size())) + body;
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool Ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y")} +
                args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Opens every file with one device, named as in the contract table.
class OneDevice : public MediaDeviceFactory {
public:
    explicit OneDevice(QString device) : device_(std::move(device)) {}
    std::unique_ptr<MediaDevice> open(TMPDeviceTypes, const QString& fileName) override {
        if (device_ == QLatin1String("libmpv")) {
            return platform::OpenMpvDevice(fileName);
        }
        if (device_ == QLatin1String("midi")) {
            return platform::OpenMidiDevice(fileName);
        }
        auto device = platform::OpenSoundEngineDevice(
            fileName, QDeadlineTimer(platform::kMediaOpenTimeoutMs));
        if (!device) {
            throw EMCIDeviceError(QStringLiteral("the sound engine refused ") + fileName);
        }
        return device;
    }

private:
    QString device_;
};

}  // namespace

class TestDevices : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<MediaDeviceFactory> devices;

    QString path(const QString& name) const { return dir.filePath(name); }

    std::map<QString, std::unique_ptr<MediaDeviceFactory>> oneDevice;

    // Through the player's own choice of device, or through the one named.
    std::unique_ptr<TMediaPlayer> playerFor(const QString& file, const QString& device = {}) {
        MediaDeviceFactory* factory = devices.get();
        if (!device.isEmpty()) {
            auto& one = oneDevice[device];
            if (!one) {
                one = std::make_unique<OneDevice>(device);
            }
            factory = one.get();
        }
        auto player = std::make_unique<TMediaPlayer>(*factory, nullptr);
        player->FileName = file;
        player->Open();
        return player;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        devices = platform::CreateSystemDevices();
        const QString tone = QStringLiteral("sine=frequency=440:duration=3");
        const QString picture = QStringLiteral("testsrc=size=160x120:rate=25:duration=3");
        const QString lavfi = QStringLiteral("lavfi");
        auto audio = [&](const QString& name, QStringList codec) {
            QVERIFY2(Ffmpeg(QStringList{QStringLiteral("-f"), lavfi, QStringLiteral("-i"), tone} +
                            codec + QStringList{path(name)}),
                     qPrintable(name));
        };
        audio(QStringLiteral("tone.mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        audio(QStringLiteral("tone.mp2"), {QStringLiteral("-c:a"), QStringLiteral("mp2")});
        audio(QStringLiteral("tone.wav"), {});
        audio(QStringLiteral("tone.au"), {});
        audio(QStringLiteral("tone.aif"), {QStringLiteral("-f"), QStringLiteral("aiff")});
        audio(QStringLiteral("tone.aiff"), {});
        audio(QStringLiteral("tone.snd"), {QStringLiteral("-f"), QStringLiteral("au")});
        audio(QStringLiteral("tone.flac"), {});
        audio(QStringLiteral("tone.ogg"), {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
        audio(QStringLiteral("tone.opus"), {QStringLiteral("-c:a"), QStringLiteral("libopus")});
        audio(QStringLiteral("tone.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
        audio(QStringLiteral("mp2.wav"), {QStringLiteral("-c:a"), QStringLiteral("mp2"),
                                          QStringLiteral("-f"), QStringLiteral("wav")});
        audio(QStringLiteral("mp3.wav"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                          QStringLiteral("-f"), QStringLiteral("wav")});
        QVERIFY(Ffmpeg({QStringLiteral("-f"), lavfi, QStringLiteral("-i"), picture,
                        QStringLiteral("-f"), lavfi, QStringLiteral("-i"), tone,
                        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                        QStringLiteral("pcm_s16le"), path(QStringLiteral("clip.avi"))}));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), lavfi, QStringLiteral("-i"), picture,
                        QStringLiteral("-f"), lavfi, QStringLiteral("-i"), tone,
                        QStringLiteral("-c:v"), QStringLiteral("mpeg1video"),
                        QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"),
                        QStringLiteral("mpeg"), path(QStringLiteral("clip.mpg"))}));
        QFile ps(path(QStringLiteral("clip.mpg")));
        QVERIFY(ps.open(QIODevice::ReadOnly));
        const QByteArray program = ps.readAll();
        QVERIFY(WriteFile(path(QStringLiteral("clip.mpeg")), program));
        QVERIFY(WriteFile(path(QStringLiteral("clip.mpe")), program));
        QVERIFY(WriteFile(path(QStringLiteral("AVSEQ01.DAT")), CdxaWrap(program)));
        QVERIFY(WriteFile(path(QStringLiteral("song.mid")), TwoTempoMidi()));
        QVERIFY(WriteFile(path(QStringLiteral("song.rmi")), Rmid(TwoTempoMidi())));
        // MPEG audio whose rate and channels change midway, as two files
        // joined make it: 2 s of 22.05 kHz mono, then 3 s of 44.1 kHz stereo.
        QVERIFY(Ffmpeg({QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=660:duration=2:sample_rate=22050"),
                        QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                        path(QStringLiteral("first.mp3"))}));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), lavfi, QStringLiteral("-i"), tone,
                        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                        QStringLiteral("libmp3lame"), path(QStringLiteral("second.mp3"))}));
        QByteArray joined;
        for (const char* part : {"first.mp3", "second.mp3"}) {
            QFile f(path(QLatin1String(part)));
            QVERIFY(f.open(QIODevice::ReadOnly));
            joined += f.readAll();
        }
        QVERIFY(WriteFile(path(QStringLiteral("joined.mp3")), joined));
        // A chained Ogg Vorbis stream: 2 s of 22.05 kHz mono, then the tone's
        // 3 s of 44.1 kHz stereo, each link an encoder's file of its own.
        QVERIFY(Ffmpeg({QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=660:duration=2:sample_rate=22050"),
                        QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
                        QStringLiteral("-serial_offset"), QStringLiteral("1000"),
                        path(QStringLiteral("first.ogg"))}));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), lavfi, QStringLiteral("-i"), tone,
                        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                        QStringLiteral("libvorbis"), QStringLiteral("-serial_offset"),
                        QStringLiteral("2000"), path(QStringLiteral("second.ogg"))}));
        QByteArray chained;
        for (const char* link : {"first.ogg", "second.ogg"}) {
            QFile f(path(QLatin1String(link)));
            QVERIFY(f.open(QIODevice::ReadOnly));
            chained += f.readAll();
        }
        QVERIFY(WriteFile(path(QStringLiteral("chained.ogg")), chained));
        // An MP3 with 4 KiB zeroed early on.
        QFile mp3(path(QStringLiteral("tone.mp3")));
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        QByteArray zeroed = mp3.readAll();
        zeroed.replace(2094, 4096, QByteArray(4096, '\0'));
        QVERIFY(WriteFile(path(QStringLiteral("zeroed.mp3")), zeroed));
        // A FLAC file with 20 bytes flipped past its header.
        QFile flac(path(QStringLiteral("tone.flac")));
        QVERIFY(flac.open(QIODevice::ReadOnly));
        QByteArray flipped = flac.readAll();
        for (int i = 0; i < 20; ++i) {
            const qsizetype at = 8192 + (qsizetype(i) * 7919) % (flipped.size() - 8192);
            flipped[at] = char(~flipped[at]);
        }
        QVERIFY(WriteFile(path(QStringLiteral("flipped.flac")), flipped));
        // Files whose extensions lie.
        for (const auto& [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"song.mid", "song-mid.mp3"},
                 {"song.rmi", "song-rmi.wav"},
                 {"song.mid", "song-mid.avi"},
                 {"tone.mp3", "tone-mp3.mid"},
                 {"tone.mp3", "tone-mp3.ogg"},
                 {"tone.ogg", "tone-ogg.mp3"},
                 {"tone.flac", "tone-flac.mp3"},
                 {"tone.wav", "tone-wav.rmi"},
                 {"tone.aiff", "tone-aiff.wav"}}) {
            QVERIFY(QFile::copy(path(QLatin1String(from)), path(QLatin1String(to))));
        }
        // Sound with its cover as a picture stream: ASF's one-frame stream
        // at 1000 fps and MP4's attached picture; Matroska's cover is an
        // attachment.
        const QString still = path(QStringLiteral("still.png"));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=64x64:duration=1"),
                        QStringLiteral("-frames:v"), QStringLiteral("1"), still}));
        const auto covered = [&](const char* name, const char* soundCodec, const char* pictureCodec,
                                 bool attached) {
            QStringList args{QStringLiteral("-f"),   lavfi,
                             QStringLiteral("-i"),   tone,
                             QStringLiteral("-i"),   still,
                             QStringLiteral("-map"), QStringLiteral("0"),
                             QStringLiteral("-map"), QStringLiteral("1"),
                             QStringLiteral("-c:a"), QLatin1String(soundCodec),
                             QStringLiteral("-c:v"), QLatin1String(pictureCodec)};
            if (attached) {
                args << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic");
            }
            QVERIFY2(Ffmpeg(args + QStringList{path(QLatin1String(name))}), name);
        };
        covered("covered.wma", "wmav2", "mjpeg", false);
        covered("covered.m4a", "aac", "png", true);
        QVERIFY(
            Ffmpeg({QStringLiteral("-f"), lavfi, QStringLiteral("-i"), tone, QStringLiteral("-c:a"),
                    QStringLiteral("flac"), QStringLiteral("-attach"), still,
                    QStringLiteral("-metadata:s:t"), QStringLiteral("mimetype=image/png"),
                    path(QStringLiteral("covered.mkv"))}));
    }

    void cleanupTestCase() { devices.reset(); }

    // The devices' contract: every rule below is run on each row, each
    // device on real files of the formats it plays: the sound engine, libmpv
    // (video, what the engine leaves to it, and sound it could be handed),
    // MIDI.
    void contract_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        const QString engine = QStringLiteral("engine");
        const QString mpv = QStringLiteral("libmpv");
        const QString midi = QStringLiteral("midi");
        QTest::newRow(".mp3") << "tone.mp3" << engine << false << 3000 << 3000;
        QTest::newRow(".mp2") << "tone.mp2" << engine << false << 2990 << 3100;
        QTest::newRow(".wav") << "tone.wav" << engine << false << 3000 << 3000;
        QTest::newRow(".au") << "tone.au" << engine << false << 3000 << 3000;
        QTest::newRow(".aif") << "tone.aif" << engine << false << 3000 << 3000;
        QTest::newRow(".aiff") << "tone.aiff" << engine << false << 3000 << 3000;
        QTest::newRow(".snd") << "tone.snd" << engine << false << 3000 << 3000;
        QTest::newRow(".flac") << "tone.flac" << engine << false << 3000 << 3000;
        QTest::newRow(".ogg") << "tone.ogg" << engine << false << 3000 << 3000;
        QTest::newRow(".opus") << "tone.opus" << engine << false << 3000 << 3000;
        QTest::newRow("MP3 inside .wav") << "mp3.wav" << engine << false << 2990 << 3100;
        QTest::newRow("MP2 inside .wav") << "mp2.wav" << engine << false << 2990 << 3100;
        QTest::newRow("MP3 changing rate and channels")
            << "joined.mp3" << engine << false << 5000 << 5120;
        QTest::newRow("chained Ogg Vorbis") << "chained.ogg" << engine << false << 4990 << 5010;
        QTest::newRow("FLAC with 20 bytes flipped")
            << "flipped.flac" << engine << false << 3000 << 3000;
        QTest::newRow("MP3 with 4 KiB zeroed") << "zeroed.mp3" << engine << false << 2400 << 2600;
        QTest::newRow(".mp3 through libmpv") << "tone.mp3" << mpv << false << 2900 << 3200;
        QTest::newRow(".wav through libmpv") << "tone.wav" << mpv << false << 2990 << 3010;
        QTest::newRow(".m4a (AAC)") << "tone.m4a" << mpv << false << 2900 << 3200;
        QTest::newRow(".wma, its cover a video stream")
            << "covered.wma" << mpv << false << 2900 << 3200;
        QTest::newRow(".m4a, its cover attached") << "covered.m4a" << mpv << false << 2900 << 3200;
        QTest::newRow(".mkv, sound and a cover") << "covered.mkv" << mpv << false << 2900 << 3200;
        QTest::newRow(".avi") << "clip.avi" << mpv << true << 2900 << 3200;
        QTest::newRow(".mpg") << "clip.mpg" << mpv << true << 2800 << 3200;
        QTest::newRow(".mpeg") << "clip.mpeg" << mpv << true << 2800 << 3200;
        QTest::newRow(".mpe") << "clip.mpe" << mpv << true << 2800 << 3200;
        QTest::newRow(".dat (RIFF CDXA)") << "AVSEQ01.DAT" << mpv << true << 2800 << 3200;
        QTest::newRow(".mid") << "song.mid" << midi << false << 1500 << 1500;
        QTest::newRow(".rmi") << "song.rmi" << midi << false << 1500 << 1500;
        // The extension's device refuses; what the file begins with decides.
        QTest::newRow("MIDI named .mp3") << "song-mid.mp3" << midi << false << 1500 << 1500;
        QTest::newRow("RMID named .wav") << "song-rmi.wav" << midi << false << 1500 << 1500;
        QTest::newRow("MIDI named .avi") << "song-mid.avi" << midi << false << 1500 << 1500;
        QTest::newRow("MP3 named .mid") << "tone-mp3.mid" << engine << false << 3000 << 3000;
        QTest::newRow("MP3 named .ogg") << "tone-mp3.ogg" << engine << false << 3000 << 3000;
        QTest::newRow("Ogg Vorbis named .mp3") << "tone-ogg.mp3" << engine << false << 3000 << 3000;
        QTest::newRow("FLAC named .mp3") << "tone-flac.mp3" << engine << false << 3000 << 3000;
        QTest::newRow("WAV named .rmi") << "tone-wav.rmi" << engine << false << 3000 << 3000;
        QTest::newRow("AIFF named .wav") << "tone-aiff.wav" << engine << false << 3000 << 3000;
    }

    // The player picks the device the table names for each file; the rows
    // that hand the engine's files to libmpv are the engine's.
    void chosenDevice_data() { contract_data(); }
    void chosenDevice() {
        QFETCH(QString, file);
        QFETCH(QString, device);
        const bool handed = QByteArray(QTest::currentDataTag()).contains("through libmpv");
        auto chosen = playerFor(path(file));
        auto named = playerFor(path(file), handed ? QStringLiteral("engine") : device);
        QVERIFY(typeid(*chosen->Device()) == typeid(*named->Device()));
    }

    // Open, Length, a seek in and out of range, Pause toggling, the end
    // with Position = Length, and Play at the end starting over.
    void playback_data() { contract_data(); }
    void playback() {
        QFETCH(QString, file);
        QFETCH(QString, device);
        QFETCH(bool, video);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        auto player = playerFor(path(file), device);
        MediaDevice* open = player->Device();
        QVERIFY(open);
        QCOMPARE(open->hasVideo(), video);
        const int64_t length = player->Length();
        QVERIFY2(length >= minMs && length <= maxMs, qPrintable(QString::number(length)));
        QCOMPARE(player->Position(), 0);
        QCOMPARE(player->Mode(), TMPModes::mpStopped);

        const int64_t quarter = length / 4;
        player->setPosition(quarter);
        QCOMPARE(player->Position(), quarter);
        QCOMPARE(player->Mode(), TMPModes::mpStopped);
        QVERIFY(!open->seek(length + 1));
        QVERIFY(!open->seek(-1));
        QCOMPARE(player->Position(), quarter);
        QTest::qWait(200);  // whatever mpv still reports, the device stands still
        QCOMPARE(player->Position(), quarter);

        player->Play();
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        QVERIFY(player->Position() >= quarter);
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > quarter, kWaitMs);

        player->Pause();
        QCOMPARE(player->Mode(), TMPModes::mpPaused);
        const int64_t paused = player->Position();
        QVERIFY(paused > quarter && paused <= length);
        QTest::qWait(200);
        QCOMPARE(player->Position(), paused);
        player->Pause();
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);

        // Near the end, seeking while playing stops; Play goes on to the end.
        player->setPosition(length - 400);
        QCOMPARE(player->Mode(), TMPModes::mpStopped);
        QCOMPARE(player->Position(), length - 400);
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(player->Position(), length, kWaitMs);
        QCOMPARE(player->Mode(), TMPModes::mpStopped);

        player->Play();  // at the end: rewinds and starts over
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        QVERIFY(player->Position() < length / 2);
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 0, kWaitMs);
        player->Stop();
        QCOMPARE(player->Mode(), TMPModes::mpStopped);
        const int64_t stopped = player->Position();
        QTest::qWait(100);
        QCOMPARE(player->Position(), stopped);
    }

    // Seeking to the very end, then Play, starts over from the beginning.
    void seekToEndThenPlay_data() { contract_data(); }
    void seekToEndThenPlay() {
        QFETCH(QString, file);
        QFETCH(QString, device);
        auto player = playerFor(path(file), device);
        const int64_t length = player->Length();
        player->setPosition(length);
        QCOMPARE(player->Position(), length);
        QTest::qWait(100);
        QCOMPARE(player->Position(), length);
        player->Play();
        QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        QVERIFY(player->Position() < length);
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 0, kWaitMs);
        QVERIFY(player->Position() < length);
    }

    // A medium that plays to its end says so by itself, with nobody asking
    // for its position; a seek to the end while stopped is no such end.
    void endIsAnnounced_data() { contract_data(); }
    void endIsAnnounced() {
        QFETCH(QString, file);
        QFETCH(QString, device);
        auto player = playerFor(path(file), device);
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        const int64_t length = player->Length();
        player->setPosition(length);
        QTest::qWait(300);
        QCOMPARE(ended.count(), 0);
        player->setPosition(length - 300);
        player->Play();
        QVERIFY(ended.wait(kWaitMs));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(player->Position(), length);
        QCOMPARE(player->Mode(), TMPModes::mpStopped);
        QTest::qWait(300);
        QCOMPARE(ended.count(), 1);
    }

    void endSeenByAPositionRead_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("device");
        QTest::newRow(".mp3") << "tone.mp3"
                              << "engine";
        QTest::newRow(".wav") << "tone.wav"
                              << "engine";
        QTest::newRow(".mid") << "song.mid"
                              << "midi";
    }
    // A position read that finds the end, then a stop and a rewind on what
    // it read, as the player's tick does: the end has been announced by
    // then, and is not lost to the stop.
    void endSeenByAPositionRead() {
        QFETCH(QString, file);
        QFETCH(QString, device);
        auto player = playerFor(path(file), device);
        QSignalSpy ended(player.get(), &TMediaPlayer::Ended);
        const int64_t length = player->Length();
        player->setPosition(length - 300);
        player->Play();
        QElapsedTimer clock;
        clock.start();
        while (player->Position() < length && clock.elapsed() < kWaitMs) {
            QThread::msleep(1);  // no events: only the read can see the end
        }
        QCOMPARE(player->Position(), length);
        QCOMPARE(ended.count(), 1);
        player->Stop();
        player->setPosition(0);
        QTest::qWait(300);
        QCOMPARE(ended.count(), 1);
    }

    // A VBR MP3 without a Xing header, whose frame count nothing states:
    // the scan at open measures it, not the first frames' bit rate.
    void exactMpegLength() {
        const QString file = path(QStringLiteral("vbr.mp3"));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=60"), QStringLiteral("-c:a"),
                        QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("4"),
                        QStringLiteral("-write_xing"), QStringLiteral("0"), file}));
        auto player = playerFor(file);
        // Without the header's gapless figures the encoder's delay and padding stay in.
        QVERIFY2(player->Length() >= 60000 && player->Length() <= 60100,
                 qPrintable(QString::number(player->Length())));
        player->setPosition(59000);
        QCOMPARE(player->Position(), 59000);
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(player->Position(), player->Length(), kWaitMs);
    }

    // Read often while it plays on, the position never runs back, also
    // when the device sets its clock right from the decoder.
    void positionNeverRunsBack() {
        auto player = playerFor(path(QStringLiteral("tone.mp3")));
        player->Play();
        int64_t last = player->Position();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1600) {
            QTest::qWait(2);
            const int64_t now = player->Position();
            QVERIFY2(now >= last, qPrintable(QStringLiteral("%1 after %2").arg(now).arg(last)));
            last = now;
        }
        QVERIFY(last > 1000);
    }

    // The silent output's wait for room ends at a wake(), also one that
    // came between the writer's decision to wait and its wait: a close
    // never waits the wait out.
    void silentOutputWakes() {
        auto out = platform::OpenNullOutput(44100, 2);
        std::vector<float> pcm(44100 * 2);
        out->write(pcm.data(), out->writable(0));  // full and corked: a wait lasts
        out->wake();
        QElapsedTimer clock;
        clock.start();
        out->writable(3000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        std::thread waker([&out] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            out->wake();
        });
        clock.restart();
        out->writable(3000);
        waker.join();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    void tempoMap() {
        const QByteArray smf = TwoTempoMidi();
        const auto song =
            platform::smf::Parse(std::string_view(smf.constData(), size_t(smf.size())));
        QVERIFY(song);
        QCOMPARE(song->lastTick, uint64_t(960));
        QCOMPARE(song->ticksToMs(480), 500.0);
        QCOMPARE(song->ticksToMs(720), 1000.0);
        QCOMPARE(song->msToTicks(1000), uint64_t(720));
        QCOMPARE(song->msToTicks(250), uint64_t(240));
        QCOMPARE(song->lengthMs(), 1500.0);
    }

    // The song's name is the first track's first name event.
    void sequenceName_data() {
        QTest::addColumn<QByteArray>("smf");
        QTest::addColumn<QString>("name");  // null: none
        QTest::newRow("named") << NamedMidi("Minuet") << QStringLiteral("Minuet");
        QTest::newRow("empty name") << NamedMidi("") << QString("");
        QTest::newRow("no name") << TwoTempoMidi() << QString();
        QTest::newRow("cut in the name") << NamedMidi("Minuet").left(26) << QString();
        QTest::newRow("not a song") << QByteArray("MThd") << QString();
    }
    void sequenceName() {
        QFETCH(QByteArray, smf);
        QFETCH(QString, name);
        const auto read =
            platform::smf::SequenceName(std::string_view(smf.constData(), size_t(smf.size())));
        QCOMPARE(read.has_value(), !name.isNull());
        if (read) {
            QCOMPARE(QString::fromStdString(*read), name);
        }
    }

    // Tags as the devices read them from real files, ID3v2 with its cover,
    // a WMA's one-frame stream and a Matroska attachment as covers,
    // RIFF INFO, Matroska and a MIDI track name; none gives none.
    void tags() {
        const QString cover = path(QStringLiteral("cover.png"));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=64x64:duration=1"),
                        QStringLiteral("-frames:v"), QStringLiteral("1"), cover}));
        const QStringList metadata{
            QStringLiteral("-metadata"), QStringLiteral("title=Träumerei"),
            QStringLiteral("-metadata"), QStringLiteral("artist=The Artist"),
            QStringLiteral("-metadata"), QStringLiteral("album=The Album"),
            QStringLiteral("-metadata"), QStringLiteral("album_artist=Various"),
            QStringLiteral("-metadata"), QStringLiteral("track=3/12"),
            QStringLiteral("-metadata"), QStringLiteral("genre=Classical")};
        const QString tagged = path(QStringLiteral("tagged.mp3"));
        QVERIFY(
            Ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=duration=1"), QStringLiteral("-i"), cover,
                               QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                               QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                               QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                               QStringLiteral("-id3v2_version"), QStringLiteral("3")} +
                   metadata + QStringList{tagged}));
        const QString wav = path(QStringLiteral("tagged.wav"));
        QVERIFY(Ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"), QStringLiteral("sine=duration=1")} +
                       metadata + QStringList{wav}));
        const QString midi = path(QStringLiteral("named.mid"));
        QVERIFY(WriteFile(midi, NamedMidi("Minuet in G")));
        // A FLAC picture block and an MP4 covr atom, as the ID3v2 cover.
        QStringList pictured;
        for (const char* name : {"pictured.flac", "pictured.m4a"}) {
            pictured << path(QLatin1String(name));
            QVERIFY(Ffmpeg(
                QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=duration=1"), QStringLiteral("-i"), cover,
                            QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                            QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                            QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")} +
                metadata + QStringList{pictured.back()}));
        }
        // Matroska, which TagLib does not read: the tags come from mpv, the
        // cover from its attachment.
        const QString mkv = path(QStringLiteral("tagged.mkv"));
        QVERIFY(Ffmpeg(
            QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"),
                        QStringLiteral("flac"), QStringLiteral("-attach"), cover,
                        QStringLiteral("-metadata:s:t"), QStringLiteral("mimetype=image/png")} +
            metadata + QStringList{mkv}));
        // A WMA whose cover is a one-frame video stream, as ffmpeg writes it.
        const QString wma = path(QStringLiteral("pictured.wma"));
        QVERIFY(
            Ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=duration=1"), QStringLiteral("-i"), cover,
                               QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                               QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                               QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                               QStringLiteral("-c:a"), QStringLiteral("wmav2")} +
                   metadata + QStringList{wma}));

        QFile coverFile(cover);
        QVERIFY(coverFile.open(QIODevice::ReadOnly));
        // The sound engine plays these; libmpv's device reads their tags.
        const MediaTags mp3 = platform::OpenMpvDevice(tagged)->tags();
        QCOMPARE(mp3.title, QStringLiteral("Träumerei"));
        QCOMPARE(mp3.artist, QStringLiteral("The Artist"));
        QCOMPARE(mp3.album, QStringLiteral("The Album"));
        QCOMPARE(mp3.albumArtist, QStringLiteral("Various"));
        QCOMPARE(mp3.trackNumber, 3);
        QCOMPARE(mp3.genre, QStringLiteral("Classical"));
        QCOMPARE(mp3.cover, coverFile.readAll());
        QCOMPARE(mp3.coverMimeType, QStringLiteral("image/png"));
        QVERIFY(!playerFor(tagged)->Device()->hasVideo());  // the cover is no video
        // The sound engine reads them through the same reader.
        QCOMPARE(playerFor(tagged)->Device()->tags(), mp3);
        QVERIFY(!platform::OpenMpvDevice(tagged)->hasVideo());

        const MediaTags riff = platform::OpenMpvDevice(wav)->tags();
        QCOMPARE(riff.title, QStringLiteral("Träumerei"));
        QCOMPARE(riff.artist, QStringLiteral("The Artist"));
        QVERIFY(riff.cover.isEmpty());
        QCOMPARE(playerFor(wav)->Device()->tags(), riff);

        for (const QString& file : pictured) {
            const auto player = playerFor(file);
            const MediaTags tags = player->Device()->tags();
            QCOMPARE(tags.title, QStringLiteral("Träumerei"));
            QCOMPARE(tags.cover, mp3.cover);
            QCOMPARE(tags.coverMimeType, QStringLiteral("image/png"));
            QVERIFY(!player->Device()->hasVideo());
        }

        // An MKV whose cover is a one-frame picture track, as ffmpeg writes it.
        const QString track = path(QStringLiteral("pictured.mkv"));
        QVERIFY(
            Ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=duration=1"), QStringLiteral("-i"), cover,
                               QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                               QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                               QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                               QStringLiteral("-c:a"), QStringLiteral("flac")} +
                   metadata + QStringList{track}));
        for (const QString& file : {mkv, wma, track}) {
            const auto player = playerFor(file);
            const MediaTags tags = player->Device()->tags();
            QCOMPARE(tags.title, QStringLiteral("Träumerei"));
            QCOMPARE(tags.albumArtist, QStringLiteral("Various"));
            QCOMPARE(tags.cover, mp3.cover);
            QCOMPARE(tags.coverMimeType, QStringLiteral("image/png"));
            QVERIFY(!player->Device()->hasVideo());
        }

        QCOMPARE(playerFor(midi)->Device()->tags().title, QStringLiteral("Minuet in G"));
        QCOMPARE(playerFor(path(QStringLiteral("tone.mp3")))->Device()->tags(), MediaTags{});
        QCOMPARE(playerFor(path(QStringLiteral("song.mid")))->Device()->tags(), MediaTags{});
    }

    // The player's volume reaches the device open and each one opened after.
    void volume_data() { contract_data(); }
    void volume() {
        QFETCH(QString, file);
        QFETCH(QString, device);
        auto& one = oneDevice[device];
        if (!one) {
            one = std::make_unique<OneDevice>(device);
        }
        TMediaPlayer player(*one, nullptr);
        player.FileName = path(file);
        player.Open();
        QCOMPARE(player.Device()->volume().value_or(-1), 1.0);
        player.setVolume(0.5);
        QCOMPARE(player.Device()->volume().value_or(-1), 0.5);
        player.Play();
        player.setVolume(0.25);
        QCOMPARE(player.Device()->volume().value_or(-1), 0.25);
        player.Open();
        QCOMPARE(player.Device()->volume().value_or(-1), 0.25);
        QCOMPARE(player.Volume(), 0.25);
        player.setVolume(7);
        QCOMPARE(player.Device()->volume().value_or(-1), 1.0);
        player.setVolume(-1);
        QCOMPARE(player.Device()->volume().value_or(-1), 0.0);
    }

    void refused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QByteArray wavHeader;
        {
            QFile f(path(QStringLiteral("tone.wav")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            wavHeader = f.read(30);
        }
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i) {
            garbage += char((i * 7919 + 13) % 251);
        }
        const QByteArray midi = TwoTempoMidi();
        QTest::newRow("garbage .mp3") << "garbage.mp3" << garbage;
        QTest::newRow("garbage .avi") << "garbage.avi" << garbage;
        QTest::newRow("garbage .mid") << "garbage.mid" << garbage;
        QTest::newRow("empty .mp3") << "empty.mp3" << QByteArray();
        QTest::newRow("empty .mid") << "empty.mid" << QByteArray();
        QTest::newRow("truncated .wav") << "cut.wav" << wavHeader;
        QTest::newRow("truncated .mid") << "cut.mid" << midi.left(midi.size() - 10);
        QTest::newRow("truncated .rmi") << "cut.rmi" << Rmid(midi).left(40);
        QTest::newRow("text .mid") << "text.mid" << QByteArray("MThd is not enough\n");
        QTest::newRow("RIFF WAVE as .rmi") << "wave.rmi" << wavHeader;
        QTest::newRow("no streams .mp3")
            << "subtitle.mp3" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nhi\n\n");
        // Headers that are right, and nothing after them to decode.
        QTest::newRow("header-only .wav") << "header.wav" << WavHeader(0);
        QTest::newRow("header-only .wav, data declared") << "declared.wav" << WavHeader(88200);
        QTest::newRow("ID3v2 tag only .mp3")
            << "tagonly.mp3" << QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
    }

    void refused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QVERIFY(WriteFile(path(name), content));
        TMediaPlayer player(*devices, nullptr);
        player.FileName = path(name);
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.Open());
        QVERIFY(!player.DeviceOpen());
    }

    // The refusal carries the file's name and the decoder's reason for the log.
    void refusalNamesItsCause() {
        const QString name = path(QStringLiteral("header.wav"));
        QVERIFY(WriteFile(name, WavHeader(0)));
        try {
            devices->open(TMPDeviceTypes::dtAutoSelect, name);
            QFAIL("opened");
        } catch (const EMCIDeviceError& e) {
            QVERIFY2(e.cause().contains(name), qPrintable(e.cause()));
        }
    }

    // A 4 GiB sparse file that begins with an ID3v2 tag declaring 256 MiB
    // and holds nothing but zeros: refused for what it is, not after the
    // open gave up waiting for the decoder to read through all of it.
    void hugeDeclaredTag() {
        const QString name = path(QStringLiteral("huge.mp3"));
        // Tag size 0x0fffffff in the tag's 7-bit bytes.
        QVERIFY(WriteFile(name, QByteArray("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10)));
        QCOMPARE(::truncate(QFile::encodeName(name).constData(), off_t(4) << 30), 0);
        try {
            devices->open(TMPDeviceTypes::dtAutoSelect, name);
            QFAIL("opened");
        } catch (const EMCIDeviceError& e) {
            QCOMPARE(e.message(), texts::kMediaFileInvalid);
        }
        QFile::remove(name);
    }

    // A folder, a FIFO (which would block a reader), a missing file and a
    // symbolic link to a FIFO never reach a decoder.
    void notFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("folder x.mp3") << "folder.mp3";
        QTest::newRow("FIFO x.wav") << "fifo.wav";
        QTest::newRow("link to a FIFO") << "link.wav";
        QTest::newRow("FIFO x.mid") << "fifo.mid";
        QTest::newRow("missing") << "missing.mp3";
    }
    void notFiles() {
        QFETCH(QString, name);
        const QByteArray native = QFile::encodeName(path(name));
        if (name == QLatin1String("folder.mp3")) {
            QVERIFY(QDir(dir.path()).mkpath(name));
        } else if (name.startsWith(QLatin1String("fifo"))) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (name == QLatin1String("link.wav")) {
            const QByteArray target = QFile::encodeName(path(QStringLiteral("fifo2.wav")));
            QCOMPARE(::mkfifo(target.constData(), 0600), 0);
            QCOMPARE(::symlink(target.constData(), native.constData()), 0);
        }
        TMediaPlayer player(*devices, nullptr);
        player.FileName = path(name);
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.Open());
        QVERIFY(!player.DeviceOpen());
    }

    void unreadable() {
        if (::geteuid() == 0) {
            QSKIP("running as root: a mode-000 file is still readable");
        }
        const QString name = path(QStringLiteral("locked.wav"));
        QVERIFY(QFile::copy(path(QStringLiteral("tone.wav")), name));
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0), 0);
        TMediaPlayer player(*devices, nullptr);
        player.FileName = name;
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.Open());
    }

    // Names that a decoder could take for an option, a protocol or a list.
    void oddNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::newRow("spaces") << "with  some spaces.mp3"
                                << "tone.mp3";
        QTest::newRow("quotes") << "it's \"quoted\".wav"
                                << "tone.wav";
        QTest::newRow("newline") << "new\nline.avi"
                                 << "clip.avi";
        QTest::newRow("leading -") << "-v.mp3"
                                   << "tone.mp3";
        QTest::newRow("option-like") << "--start=1.wav"
                                     << "tone.wav";
        QTest::newRow("protocol-like") << "av:x.mp3"
                                       << "tone.mp3";
        QTest::newRow("leading - .mid") << "-x.mid"
                                        << "song.mid";
        QTest::newRow("semicolons") << "a;b,c%20d.mp2"
                                    << "tone.mp2";
    }
    void oddNames() {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QVERIFY(QFile::copy(path(source), path(name)));
        for (const QString& file : {path(name), name}) {
            // Relative to the current folder as well as absolute.
            const QString before = QDir::currentPath();
            QDir::setCurrent(dir.path());
            auto player = playerFor(file);
            QDir::setCurrent(before);
            QVERIFY(player->DeviceOpen());
            QVERIFY(player->Length() > 1000);
            player->setPosition(500);
            QCOMPARE(player->Position(), 500);
        }
    }

    // Video into a shown panel without a real display: frames may not be
    // drawn, but the medium plays to its end and the panel is left clean.
    void videoIntoPanel() {
        QWidget panel;
        panel.resize(245, 184);
        panel.show();
        auto player = std::make_unique<TMediaPlayer>(*devices, nullptr);
        player->setDisplay(&panel);
        player->FileName = path(QStringLiteral("clip.avi"));
        player->Open();
        QVERIFY(panel.findChildren<QWidget*>().size() <= 1);  // none without GL
        player->setDisplayRect(QRect(0, 0, 245, 184));
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(player->Position(), player->Length(), kWaitMs);
        player->setDisplayRect(QRect(0, 0, 0, 0));
        player->Close();
        QVERIFY(panel.findChildren<QWidget*>().isEmpty());
    }

    // Requests in quick succession, and closing at once after Play: no
    // thread of a decoder or synthesizer may outlive what it works on.
    void rapidRequests_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow(".mid") << "song.mid";
        QTest::newRow(".mp3") << "tone.mp3";
        QTest::newRow(".avi") << "clip.avi";
    }
    void rapidRequests() {
        QFETCH(QString, file);
        for (int round = 0; round < 15; ++round) {
            auto player = playerFor(path(file));
            player->Play();
            if (round % 3 == 0) {
                continue;  // closed while it starts
            }
            player->Pause();
            player->Pause();
            player->setPosition(player->Length() / 3);
            player->Play();
            player->Stop();
            player->Play();
            QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        }
    }

    // Once the last libmpv device has closed, libmpv is no longer mapped
    // (what it brought gives its memory back), and the next video loads it again.
    void libmpvClosedAfterVideo() {
        auto mapped = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
        };
        for (int round = 0; round < 2; ++round) {
            auto player = playerFor(path(QStringLiteral("clip.avi")));
            QVERIFY(mapped());
            player->Play();
            QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 200, kWaitMs);
            player->Close();
            QVERIFY(!mapped());
            auto sound = playerFor(path(QStringLiteral("tone.mp3")));
            sound->Play();
            QTRY_VERIFY_WITH_TIMEOUT(sound->Position() > 200, kWaitMs);
            QVERIFY(!mapped());
        }
    }

    // Opening closes the device before: a second file while the first plays.
    void reopenWhilePlaying() {
        auto player = playerFor(path(QStringLiteral("clip.avi")));
        player->Play();
        for (const char* next : {"tone.mp3", "song.mid", "clip.mpg", "song.rmi", "tone.wav"}) {
            player->FileName = path(QString::fromLatin1(next));
            player->Open();
            player->Play();
            QCOMPARE(player->Mode(), TMPModes::mpPlaying);
        }
        player->Close();
        QVERIFY(!player->DeviceOpen());
    }
};

QTEST_MAIN(TestDevices)
#include "test_devices.moc"
