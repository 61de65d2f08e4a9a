// The media formats table and what is made from it: the file list's mask,
// the open dialog's filter, the media types of MPRIS and the desktop entry,
// and the device a file goes to.
#include <QFile>
#include <QtTest>
#include <vector>

#include "browser/filelistlogic.h"
#include "platform/mediaformats.h"

using platform::DialogGroup;
using platform::FormatDevice;
using platform::MediaFormat;

namespace {

QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString mimeTypeLine(const QString& entry) {
    for (const QString& line : entry.split(u'\n')) {
        if (line.startsWith(QLatin1String("MimeType="))) {
            return line;
        }
    }
    return {};
}

// The filter's patterns under one name: "Sound Files" -> "*.mp3;*.mp2;...".
QString filterGroup(const QString& filter, const QString& name) {
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i] == name) {
            return parts[i + 1];
        }
    }
    return {};
}

}  // namespace

class TestFormats : public QObject {
    Q_OBJECT

private slots:
    // The table gives back the lists the player has always shown.
    void listsAreTheDesignsOwn() {
        QCOMPARE(
            platform::FileListMask(),
            QStringLiteral(
                "*.mp3;*.mp2;*.mpg;*.wav;*.avi;*.mpeg;*.dat;*.au;*.aif;*.aiff;*.snd;*.mid;*.rmi;"));
        QCOMPARE(kMediaFileMask, platform::FileListMask());
        QCOMPARE(
            platform::OpenDialogFilter(),
            QStringLiteral("All Supported "
                           "Files|*.mp3;*.mp2;*.mpg;*.wav;*.avi;*.mpeg;*.mpe;*.dat;*.au;*.aif;*."
                           "aiff;*.snd;*.mid;*.rmi;|Sound "
                           "Files|*.mp3;*.mp2;*.wav;*.au;*.aif;*.aiff;*.mid;*.rmi;|Video "
                           "Files|*.mpg;*.avi;*.mpeg;*.dat;"));
        const QStringList types = platform::MimeTypes();
        QCOMPARE(QSet<QString>(types.begin(), types.end()).size(), types.size());
        for (const char* t : {"audio/mpeg", "audio/x-wav", "audio/midi", "video/x-msvideo"}) {
            QVERIFY2(types.contains(QLatin1String(t)), t);
        }
    }

    void findByExtension_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("midi");
        QTest::addColumn<bool>("video");
        QTest::newRow("mp3") << ".mp3" << true << false << false;
        QTest::newRow("upper case") << ".MID" << true << true << false;
        QTest::newRow("rmi") << ".rmi" << true << true << false;
        QTest::newRow("avi shows video") << ".Avi" << true << false << true;
        QTest::newRow("mpe: no video window") << ".mpe" << true << false << false;
        QTest::newRow("unknown") << ".ogg" << false << false << false;
        QTest::newRow("no dot") << "mp3" << false << false << false;
        QTest::newRow("empty") << "" << false << false << false;
    }
    void findByExtension() {
        QFETCH(QString, extension);
        QFETCH(bool, known);
        QFETCH(bool, midi);
        QFETCH(bool, video);
        const MediaFormat* f = platform::FindMediaFormat(extension);
        QCOMPARE(f != nullptr, known);
        if (f) {
            QCOMPARE(f->device == FormatDevice::Midi, midi);
            QCOMPARE(f->videoWindow, video);
        }
    }

    // One row added to the table reaches the mask, the dialog filter, the
    // MPRIS list and the desktop entry, and the device choice.
    void aNewFormatReachesEveryList() {
        std::vector<MediaFormat> formats(platform::MediaFormats().begin(),
                                         platform::MediaFormats().end());
        formats.push_back(
            {u".xyz", FormatDevice::Mpv, false, u"audio/x-made-up", DialogGroup::Sound, true});

        QVERIFY(platform::FileListMask(formats).endsWith(QLatin1String("*.rmi;*.xyz;")));
        const QString filter = platform::OpenDialogFilter(formats);
        QVERIFY(filterGroup(filter, QStringLiteral("All Supported Files")).contains(u"*.xyz;"));
        QVERIFY(filterGroup(filter, QStringLiteral("Sound Files")).contains(u"*.xyz;"));
        QVERIFY(!filterGroup(filter, QStringLiteral("Video Files")).contains(u"*.xyz;"));
        QVERIFY(platform::MimeTypes(formats).contains(QStringLiteral("audio/x-made-up")));
        QVERIFY(MaskMatches(platform::FileListMask(formats), QStringLiteral("TUNE.XYZ")));
        QVERIFY(!MaskMatches(platform::FileListMask(), QStringLiteral("TUNE.XYZ")));

        const QString source = readFile(qEnvironmentVariable("OMP_SOURCE_DIR") +
                                        QStringLiteral("/desktop/orvids-media-player.desktop"));
        QVERIFY(!source.isEmpty());
        const QString line = mimeTypeLine(platform::WithMimeTypes(source, formats));
        QVERIFY2(line.contains(QLatin1String(";audio/x-made-up;")), qPrintable(line));
        QVERIFY2(line.endsWith(QLatin1String(";x-content/audio-cdda;")), qPrintable(line));

        const MediaFormat* f = platform::FindMediaFormat(u".XYZ", formats);
        QVERIFY(f && f->device == FormatDevice::Mpv);
    }

    // The built desktop entry (the one installed) is the source entry with
    // the table's types.
    void builtDesktopEntryCarriesTheTable() {
        const QString source = readFile(qEnvironmentVariable("OMP_SOURCE_DIR") +
                                        QStringLiteral("/desktop/orvids-media-player.desktop"));
        const QString built = readFile(qEnvironmentVariable("OMP_BINARY_DIR") +
                                       QStringLiteral("/desktop/orvids-media-player.desktop"));
        QVERIFY(!built.isEmpty());
        QCOMPARE(built, platform::WithMimeTypes(source));
        QCOMPARE(mimeTypeLine(built), QStringLiteral("MimeType=") +
                                          platform::MimeTypes().join(u';') +
                                          QStringLiteral(";x-content/audio-cdda;"));
    }

    void mimeTypeLineEdits_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kept and not repeated")
            << "[Desktop Entry]\nName=x\nMimeType=audio/b;x-content/audio-cdda;\n"
            << "[Desktop Entry]\nName=x\nMimeType=audio/a;audio/b;x-content/audio-cdda;\n";
        QTest::newRow("no line: added to the first group")
            << "[Desktop Entry]\nName=x\n\n[Desktop Action Play]\nName=y\n"
            << "[Desktop Entry]\nName=x\nMimeType=audio/a;audio/b;\n\n[Desktop Action "
               "Play]\nName=y\n";
        QTest::newRow("no final newline") << "[Desktop Entry]\nMimeType="
                                          << "[Desktop Entry]\nMimeType=audio/a;audio/b;";
    }
    void mimeTypeLineEdits() {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        const MediaFormat formats[] = {
            {u".a", FormatDevice::Mpv, false, u"audio/a audio/b", DialogGroup::Sound, true},
            {u".b", FormatDevice::Mpv, false, u"audio/b", DialogGroup::Sound, true}};
        QCOMPARE(platform::WithMimeTypes(entry, formats), expected);
    }
};

QTEST_GUILESS_MAIN(TestFormats)
#include "test_formats.moc"
