// The sound engine's decoders on real files made here: the choice of
// decoder by what a file holds, the reasons a refused file gives the log,
// files whose rate and channels change midway (chained Ogg streams, MP3s
// joined together), and files damaged in known ways, each measured against
// what ffmpeg decodes of it. Sound goes to the silent output.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "media/sound/decoders.h"
#include "media/sound/soundengine.h"
#include "tests/bytes.h"
#include "tests/runtool.h"

namespace {

using testbytes::le16;
using testbytes::le32;

// What the program writes on standard error while one of these lives.
class StandardError {
public:
    StandardError() {
        std::fflush(stderr);
        file_.open();
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StandardError() { restore(); }
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    QString text() {
        restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

qsizetype OpenDescriptors() {
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool Ffmpeg(const QStringList& args) {
    return Run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                           QStringLiteral("error"), QStringLiteral("-y")} +
                   args);
}

bool Sox(const QStringList& args) {
    return Run(QStringLiteral("sox"), args);
}

// One piece of a joined file: a tone of its own rate and channels.
struct Piece {
    double seconds = 0;
    int rate = 0;
    int channels = 0;
    int hertz = 0;
};

// What ffmpeg decodes of a file, as frames at rate and channels.
int64_t FfmpegFrames(const QString& file, int rate, int channels) {
    QByteArray pcm;
    if (!Run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("quiet"),
              QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("f32le"),
              QStringLiteral("-ar"), QString::number(rate), QStringLiteral("-ac"),
              QString::number(channels), QStringLiteral("-")},
             &pcm)) {
        return -1;
    }
    return pcm.size() / qsizetype(sizeof(float) * size_t(channels));
}

// Everything the source gives from where it stands, read to its end.
std::vector<float> ReadAll(platform::PcmSource& source) {
    const auto channels = size_t(source.channels());
    std::vector<float> pcm;
    std::vector<float> chunk(4096 * channels);
    while (const size_t got = source.read(chunk.data(), 4096)) {
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + ptrdiff_t(got * channels));
    }
    return pcm;
}

// The tone's pitch in the first channel of frames [from, to): its zero
// crossings counted.
double Hertz(const std::vector<float>& pcm, int channels, int rate, int64_t from, int64_t to) {
    int crossings = 0;
    for (int64_t f = from + 1; f < to; ++f) {
        const float a = pcm[size_t(f - 1) * size_t(channels)];
        const float b = pcm[size_t(f) * size_t(channels)];
        crossings += (a < 0) != (b < 0) ? 1 : 0;
    }
    return crossings / 2.0 / (double(to - from) / rate);
}

// How a file is damaged: bytes zeroed, bytes inserted, or bytes flipped
// at places chosen by a fixed seed.
struct Damage {
    enum Kind { Zeroed, Inserted, Flipped } kind = Zeroed;
    qsizetype at = 0;     // where, for Zeroed and Inserted; from where, for Flipped
    qsizetype bytes = 0;  // how many
};

QByteArray Damaged(QByteArray data, const Damage& damage) {
    switch (damage.kind) {
        case Damage::Zeroed:
            data.replace(damage.at, damage.bytes, QByteArray(damage.bytes, '\0'));
            break;
        case Damage::Inserted: {
            QByteArray junk;
            for (qsizetype i = 0; i < damage.bytes; ++i) {
                junk += char((i * 7919 + 13) % 251);
            }
            data.insert(damage.at, junk);
            break;
        }
        case Damage::Flipped: {
            uint32_t seed = 12345;
            for (qsizetype i = 0; i < damage.bytes; ++i) {
                seed = seed * 1103515245u + 12345u;
                const qsizetype at = damage.at + qsizetype(seed >> 8) % (data.size() - damage.at);
                data[at] = char(~data[at]);
            }
            break;
        }
    }
    return data;
}

}  // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Piece)
Q_DECLARE_METATYPE(QList<Piece>)

class TestDecoders : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // The pieces, each encoded on its own (an encoder's own file, with its
    // own headers and Ogg serial number), joined as cat joins them.
    bool makeJoined(const QString& name, const QString& codec, const QList<Piece>& pieces) {
        QByteArray joined;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            const QString wav = path(QStringLiteral("%1.%2.wav").arg(name).arg(i));
            const QString coded = path(QStringLiteral("%1.%2.%3").arg(name).arg(i).arg(codec));
            if (!Sox({QStringLiteral("-n"), QStringLiteral("-r"), QString::number(piece.rate),
                      QStringLiteral("-c"), QString::number(piece.channels), QStringLiteral("-b"),
                      QStringLiteral("16"), wav, QStringLiteral("synth"),
                      QString::number(piece.seconds), QStringLiteral("sine"),
                      QString::number(piece.hertz), QStringLiteral("vol"),
                      QStringLiteral("0.5")})) {
                return false;
            }
            bool encoded = false;
            if (codec == QLatin1String("mp3")) {
                encoded = Run(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, coded});
            } else if (codec == QLatin1String("ogg")) {
                encoded = Run(QStringLiteral("oggenc"),
                              {QStringLiteral("-Q"), QStringLiteral("-o"), coded, wav});
            } else if (codec == QLatin1String("opus")) {
                encoded = Run(QStringLiteral("opusenc"), {QStringLiteral("--quiet"), wav, coded});
            }
            QFile part(coded);
            if (!encoded || !part.open(QIODevice::ReadOnly)) {
                return false;
            }
            joined += part.readAll();
        }
        return WriteFile(path(name), joined);
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Pieces of other rates and channels in one file: one output format,
    // the highest rate and the most channels; each piece as long as ffmpeg
    // decodes it and at its own pitch (no piece faster or slower); every
    // frame counted in the length is given; a seek lands in its piece.
    void formatChanges_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<Piece>>("pieces");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("MP3: 22.05 kHz mono, then 44.1 kHz stereo")
            << "joined.mp3" << QList<Piece>{{2, 22050, 1, 660}, {3, 44100, 2, 440}} << 44100 << 2;
        QTest::newRow("MP3: 48 kHz stereo, then 16 kHz mono, then 48 kHz stereo")
            << "three.mp3"
            << QList<Piece>{{1.5, 48000, 2, 440}, {1, 16000, 1, 880}, {1.5, 48000, 2, 330}} << 48000
            << 2;
    }
    void formatChanges() {
        QFETCH(QString, name);
        QFETCH(QList<Piece>, pieces);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QVERIFY(makeJoined(name, QFileInfo(name).suffix(), pieces));
        platform::DecoderChoice choice = platform::OpenDecoder(path(name));
        QVERIFY2(choice.source, qPrintable(choice.failure));
        platform::PcmSource& source = *choice.source;
        QCOMPARE(source.rate(), rate);
        QCOMPARE(source.channels(), channels);
        const int64_t expected = FfmpegFrames(path(name), rate, channels);
        const auto frames = int64_t(source.frames());
        // ffmpeg and libmpg123 may differ by a frame on each side of a joint.
        const int64_t slack = rate * 6 / 100;
        QVERIFY2(std::abs(frames - expected) <= slack,
                 qPrintable(QStringLiteral("%1 frames, ffmpeg %2").arg(frames).arg(expected)));
        const std::vector<float> pcm = ReadAll(source);
        const auto given = int64_t(pcm.size() / size_t(channels));
        QVERIFY2(std::abs(given - frames) <= rate / 200,
                 qPrintable(QStringLiteral("%1 given of %2").arg(given).arg(frames)));
        // Each piece's pitch, away from its edges.
        int64_t start = 0;
        for (const Piece& piece : pieces) {
            const auto length = int64_t(piece.seconds * rate);
            const double hertz =
                Hertz(pcm, channels, rate, start + rate / 5, start + length - rate / 5);
            QVERIFY2(std::abs(hertz - piece.hertz) <= piece.hertz / 100.0,
                     qPrintable(QStringLiteral("%1 Hz for %2").arg(hertz).arg(piece.hertz)));
            start += length;
        }
        // A seek into the last piece gives its tone from there.
        const Piece& last = pieces.back();
        const auto into = uint64_t(frames - int64_t(last.seconds * rate / 2));
        QVERIFY(source.seek(into));
        const std::vector<float> after = ReadAll(source);
        QVERIFY(std::abs(int64_t(after.size() / size_t(channels)) - (frames - int64_t(into))) <=
                rate / 200);
        const double hertz = Hertz(after, channels, rate, rate / 20, rate / 5);
        QVERIFY2(std::abs(hertz - last.hertz) <= last.hertz / 50.0,
                 qPrintable(QStringLiteral("%1 Hz after the seek").arg(hertz)));
    }

    // Each decoder tried says why it refused: the system's reason for a
    // file it cannot open, the library's own for one it cannot read.
    void refusalReasons_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // null: no such file
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("no such file")
            << "missing.wav" << QByteArray()
            << QStringList{QStringLiteral("libsndfile: No such file or directory"),
                           QStringLiteral("libmpg123: No such file or directory")};
        // A WAV header with a format tag that nothing reads.
        const QByteArray wav = "RIFF" + le32(36 + 4) + "WAVEfmt " + le32(16) + le16(0x7777) +
                               le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8) + "data" +
                               le32(4) + QByteArray(4, '\0');
        QTest::newRow("a WAV of an unknown format")
            << "odd.wav" << wav
            << QStringList{QStringLiteral("RIFF WAVE"),
                           QStringLiteral("libsndfile: Error in WAV/W64/RF64 file. Malformed "
                                          "'fmt ' chunk."),
                           QStringLiteral("libmpg123: ")};
    }
    void refusalReasons() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, reasons);
        if (!content.isNull()) {
            QVERIFY(WriteFile(path(name), content));
        }
        const qsizetype descriptors = OpenDescriptors();
        const platform::DecoderChoice choice = platform::OpenDecoder(path(name));
        QVERIFY(!choice.source);
        QCOMPARE(OpenDescriptors(), descriptors);  // every decoder let its file go
        for (const QString& reason : reasons) {
            QVERIFY2(choice.failure.contains(reason), qPrintable(choice.failure));
        }
    }

    // Damage is skipped, not the rest of the file: the decoder gives at
    // least what ffmpeg decodes of it and at most the whole, counts in its
    // length what it gives, and the log says once that the file is damaged.
    void damaged_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");  // ffmpeg's arguments for a 10 s file
        QTest::addColumn<Damage>("damage");
        const QStringList tone{
            QStringLiteral("-f"),  QStringLiteral("lavfi"),
            QStringLiteral("-i"),  QStringLiteral("sine=frequency=440:duration=10"),
            QStringLiteral("-ac"), QStringLiteral("2")};
        const QStringList noise{
            QStringLiteral("-f"),  QStringLiteral("lavfi"),
            QStringLiteral("-i"),  QStringLiteral("anoisesrc=d=10:c=pink:a=0.3:seed=7"),
            QStringLiteral("-ac"), QStringLiteral("2"),
            QStringLiteral("-ar"), QStringLiteral("44100")};
        const QStringList mp3{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
        QTest::newRow("MP3, 4 KiB zeroed at 2094")
            << "zeroed.mp3" << tone + mp3 << Damage{Damage::Zeroed, 2094, 4096};
        QTest::newRow("MP3, 3000 bytes inserted")
            << "inserted.mp3" << tone + mp3 << Damage{Damage::Inserted, 20000, 3000};
        QTest::newRow("MP3, 64 KiB zeroed")
            << "hole.mp3" << noise + mp3 << Damage{Damage::Zeroed, 50000, 65536};
        const QStringList flac{QStringLiteral("-c:a"), QStringLiteral("flac")};
        QTest::newRow("FLAC, 1 byte flipped")
            << "one.flac" << noise + flac << Damage{Damage::Flipped, 8192, 1};
        QTest::newRow("FLAC, 200 bytes flipped")
            << "many.flac" << noise + flac << Damage{Damage::Flipped, 8192, 200};
        QTest::newRow("FLAC, 64 KiB zeroed")
            << "zeroed.flac" << noise + flac << Damage{Damage::Zeroed, 300000, 65536};
        QTest::newRow("FLAC, 3000 bytes inserted")
            << "inserted.flac" << noise + flac << Damage{Damage::Inserted, 400000, 3000};
        const QStringList vorbis{QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
        const QStringList opus{QStringLiteral("-c:a"), QStringLiteral("libopus")};
        QTest::newRow("Vorbis, 16 KiB zeroed")
            << "zeroed.ogg" << noise + vorbis << Damage{Damage::Zeroed, 60000, 16384};
        QTest::newRow("Vorbis, 3000 bytes inserted")
            << "inserted.ogg" << noise + vorbis << Damage{Damage::Inserted, 70000, 3000};
        QTest::newRow("Opus, 4 KiB zeroed")
            << "zeroed.opus" << tone + opus << Damage{Damage::Zeroed, 30000, 4096};
    }
    void damaged() {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        QFETCH(Damage, damage);
        const QString whole = path(QStringLiteral("whole-") + name);
        QVERIFY(Ffmpeg(encoding + QStringList{whole}));
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(WriteFile(path(name), Damaged(file.readAll(), damage)));

        StandardError log;
        platform::DecoderChoice choice = platform::OpenDecoder(path(name));
        QVERIFY2(choice.source, qPrintable(choice.failure));
        platform::PcmSource& source = *choice.source;
        const int rate = source.rate();
        const int channels = source.channels();
        const std::vector<float> pcm = ReadAll(source);
        const QString said = log.text();
        const auto given = int64_t(pcm.size() / size_t(channels));
        const int64_t ffmpeg = FfmpegFrames(path(name), rate, channels);
        const int64_t undamaged = FfmpegFrames(whole, rate, channels);
        const QString figures = QStringLiteral("%1 given, %2 counted, ffmpeg %3 of %4; log: %5")
                                    .arg(given)
                                    .arg(source.frames())
                                    .arg(ffmpeg)
                                    .arg(undamaged)
                                    .arg(said);
        QVERIFY2(given >= ffmpeg - rate / 20 && given <= undamaged + rate / 50,
                 qPrintable(figures));
        QVERIFY2(std::abs(int64_t(source.frames()) - given) <= rate / 50, qPrintable(figures));
        QVERIFY2(said.count(QStringLiteral("damaged")) == 1, qPrintable(figures));
    }

    // The engine's refusal goes to the log beside the fall-back, with its reason.
    void refusalIsLogged() {
        const QString name = path(QStringLiteral("video.mp3"));
        QVERIFY(
            Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc=size=64x48:rate=5:duration=1"), QStringLiteral("-c:v"),
                    QStringLiteral("mpeg4"), QStringLiteral("-f"), QStringLiteral("avi"), name}));
        StandardError log;
        QVERIFY(!platform::OpenSoundEngineDevice(name, QDeadlineTimer(15000)));
        const QString said = log.text();
        QVERIFY2(said.contains(name) && said.contains(QStringLiteral("a format of libmpv's")),
                 qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestDecoders)
#include "test_decoders.moc"
