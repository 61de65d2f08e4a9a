// The sound engine's decoders on real files made here: the choice of
// decoder by what a file holds, and the reasons a refused file gives the
// log. Sound goes to the silent output.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>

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

}  // namespace

class TestDecoders : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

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
