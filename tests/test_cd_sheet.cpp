// A disc image's sheet read in this process (cd/discsheet.h): CUE sheets
// and cdrdao TOC files that give a table, and those refused, which the CD
// device then never hands to libcdio.
#include <QTemporaryDir>
#include <QtTest>

#include "cd/cddevice.h"
#include "cd/discsheet.h"
#include "tests/test_cd_image.h"

namespace {

using Table = std::vector<std::tuple<uint32_t, int32_t, int32_t, bool>>;

// disc.bin of `sectors` raw sectors; no other file exists.
platform::SheetFileSize Bin(int64_t sectors) {
    // The size is in bytes: 100 sectors answer 235200. The count is captured by value because the
    // function is called after Bin() has returned.
    return [sectors](const QByteArray& name) {
        return name == "disc.bin" ? std::optional<int64_t>(sectors * 2352) : std::nullopt;
    };
}

// Writes a table as text so that a failed comparison shows it whole: number:start-end, with the
// end exclusive, and " data" for a track that isn't audio. No table gives "refused", which differs
// from the empty string of a table without tracks.
QString Shown(const std::optional<std::vector<platform::DiscTrack>>& table) {
    if (!table) {
        return QStringLiteral("refused");
    }
    QStringList tracks;
    for (const platform::DiscTrack& t : *table) {
        tracks << QStringLiteral("%1:%2-%3%4")
                      .arg(t.number)
                      .arg(t.start)
                      .arg(t.end)
                      .arg(t.audio ? QString() : QStringLiteral(" data"));
    }
    return tracks.join(u' ');
}

}  // namespace

class TestCdSheet : public QObject {
    Q_OBJECT

private slots:
    void sheets_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<int>("sectors");
        QTest::addColumn<QString>("table");
        const auto row = [](const char* name, const char* kind, const char* sheet, int sectors,
                            const char* table) {
            // The rows give the size of disc.bin in raw sectors of 2352 bytes, whatever the track
            // modes in the sheet.
            QTest::newRow(name) << QString::fromLatin1(kind) << QByteArray(sheet) << sectors
                                << QString::fromLatin1(table);
        };
        // CUE sheets.
        row("cue: one track to the file's end", "cue",
            "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", 100, "1:0-100");
        // 00:01:00 is 75 frames, where track 2 starts and track 1 ends. Neither the PREGAP nor
        // INDEX 00 at frame 40 moves that border.
        row("cue: two tracks, a pregap and index 0", "cue",
            "FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 00:00:40\r\n"
            "    INDEX 01 00:01:00\r\n",
            100, "1:0-75 2:75-100");
        // The size must be given in whole raw sectors: 67520 bytes round up to 29 of them, 68208
        // bytes. Past the 20480 bytes of track 1, 47728 are left, which hold 20 whole audio
        // sectors, so track 2 ends at 30.
        row("cue: a data track of 2048-byte sectors first", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
            "TRACK 02 AUDIO\nINDEX 01 00:00:10\n",
            // 10 sectors of 2048 bytes, then 20 of 2352.
            (10 * 2048 + 20 * 2352) / 2352 + 1, "1:0-10 data 2:10-30");
        // The file name stands without quotes here, which must read as well.
        row("cue: CD-Text, flags and remarks name no sector", "cue",
            "REM a disc\nCATALOG 1234567890123\nTITLE \"A disc\"\nFILE disc.bin BINARY\n"
            "TRACK 01 AUDIO\nFLAGS DCP\nISRC ABCDE1234567\nINDEX 01 00:00:00\n",
            30, "1:0-30");
        // The numbering may start above 1; the row after next but one to this, with 1 and 3, shows
        // that it may not skip.
        row("cue: the first track numbered 5", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 05 AUDIO\nINDEX 01 00:00:00\n", 10, "5:0-10");
        row("cue: a file that is not there", "cue",
            "FILE \"other.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 10, "refused");
        // Refused although the second FILE names the same existing file and the track numbers
        // follow on.
        row("cue: a second file", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
            "FILE \"disc.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
            10, "refused");
        // Track 1 has no start of its own, and the INDEX of track 2 does not stand in for it.
        row("cue: a track without index 1", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n", 20,
            "refused");
        // Both starts, 0 and 10, lie within the file's 20 sectors; only the missing number 2 is at
        // fault.
        row("cue: tracks out of order", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
            "TRACK 03 AUDIO\nINDEX 01 00:00:10\n",
            20, "refused");
        row("cue: a track that starts before the one before it", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:10\n"
            "TRACK 02 AUDIO\nINDEX 01 00:00:05\n",
            20, "refused");
        // 00:01:00 is sector 75 of a file of 20.
        row("cue: a track that starts past the file's end", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
            "TRACK 02 AUDIO\nINDEX 01 00:01:00\n",
            20, "refused");
        // 100 follows 99 and its start is in range, so the limit on the number alone refuses it.
        row("cue: a track past 99", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 99 AUDIO\nINDEX 01 00:00:00\n"
            "TRACK 100 AUDIO\nINDEX 01 00:00:10\n",
            20, "refused");
        row("cue: seconds past 59", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", 20, "refused");
        row("cue: an unknown mode", "cue",
            "FILE \"disc.bin\" BINARY\nTRACK 01 MODE3/2352\nINDEX 01 00:00:00\n", 20, "refused");
        // An empty sheet is refused; it does not give an empty table.
        row("cue: nothing", "cue", "", 20, "refused");
        // TOC files.
        row("toc: two audio tracks", "toc",
            "CD_DA\n\nTRACK AUDIO\nFILE \"disc.bin\" 0 00:01:00\n\nTRACK AUDIO\n"
            "PREGAP 00:00:10\nFILE \"disc.bin\" 00:01:00 00:00:40\n",
            100, "1:0-75 2:75-115");
        // Unlike PREGAP, SILENCE counts as part of the track: 10 frames of it and 20 of the file
        // make track 2 run from 20 to 50.
        row("toc: a data track, then silence and audio", "toc",
            "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"disc.bin\" 00:00:20\nTRACK AUDIO\n"
            "SILENCE 00:00:10\nFILE \"disc.bin\" 00:00:20 00:00:20\n",
            50, "1:0-20 data 2:20-50");
        // A FILE with a start and no length runs to the end of the file, here 50 sectors.
        row("toc: CD-Text blocks, flags, comments, audio to the file's end", "toc",
            "CD_DA // a comment\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n"
            "  LANGUAGE 0 { TITLE \"A \\\"disc\\\"\" PERFORMER \"Someone\" }\n}\n"
            "TRACK AUDIO\nNO COPY\nPRE_EMPHASIS\nISRC \"ABCDE1234567\"\n"
            "CD_TEXT { LANGUAGE 0 { TITLE \"One\" } }\nFILE \"disc.bin\" 0\n",
            50, "1:0-50");
        // A plain number counts samples: at 588 to a sector, 44100 are 75 sectors.
        row("toc: lengths in samples", "toc", "TRACK AUDIO\nAUDIOFILE \"disc.bin\" 0 44100\n", 100,
            "1:0-75");
        // The sheet of the silence row but for the sign in +20, which a lenient number parser
        // would take as 20.
        row("toc: a length that is not one", "toc",
            "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"disc.bin\" 00:00:20\nTRACK AUDIO\n"
            "SILENCE 00:00:10\nFILE \"disc.bin\" 00:00:20 00:00:+20\n",
            50, "refused");
        // The one closing brace ends LANGUAGE_MAP, so CD_TEXT stays open and the TRACK after it
        // falls inside the block.
        row("toc: a block left open", "toc",
            "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP { 0\n}\nTRACK AUDIO\nFILE \"disc.bin\" 0\n", 50,
            "refused");
        row("toc: a string left open", "toc", "TRACK AUDIO\nFILE \"disc.bin 0\n", 50, "refused");
        // The second track would read by itself; one track without data refuses the whole sheet.
        row("toc: a track of nothing", "toc", "TRACK AUDIO\nTRACK AUDIO\nFILE \"disc.bin\" 0\n", 50,
            "refused");
        // The FILE starts at sector 75 of a file of 50.
        row("toc: data past the file's end", "toc", "TRACK AUDIO\nFILE \"disc.bin\" 00:01:00\n", 50,
            "refused");
        // A word not known is refused and not skipped, even after a complete track.
        row("toc: an unknown word", "toc", "TRACK AUDIO\nFILE \"disc.bin\" 0\nLOUDER\n", 50,
            "refused");
        row("toc: a file that is not there", "toc", "TRACK AUDIO\nFILE \"other.bin\" 0\n", 50,
            "refused");
    }
    void sheets() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, sheet);
        QFETCH(int, sectors);
        QFETCH(QString, table);
        // Both readers take the same size function and give the same kind of table, so one
        // comparison serves them; any kind but "toc" is read as a CUE sheet.
        const auto read = kind == QStringLiteral("toc")
                              ? platform::ReadTocFile(sheet, Bin(sectors))
                              : platform::ReadCueSheet(sheet, Bin(sectors));
        QCOMPARE(Shown(read), table);
    }

    // The CD device reads the sheet first: an image whose sheet is refused
    // is refused (libcdio would read this one, guessing disc.bin for the
    // missing file it names); one whose sheet reads gives libcdio's table.
    void deviceReadsTheSheetFirst() {
        QTemporaryDir dir;
        const QString cue = WriteDiscImage(dir.path(), {40, 35});
        QVERIFY(!cue.isEmpty());
        // Tracks of 40 and 35 sectors: the second starts at 40 and ends at 40 + 35 = 75.
        QCOMPARE(Shown(platform::ReadDiscImageTable(cue)), QStringLiteral("1:0-40 2:40-75"));
        QFile sheet(cue);
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        // Only the name in the sheet changes; disc.bin itself stays in the directory, where a
        // reader that guesses could still find it.
        const QByteArray text = sheet.readAll().replace("disc.bin", "gone.bin");
        sheet.close();
        // Truncated and written anew under the same path, so that both reads differ in nothing but
        // the sheet's text.
        QVERIFY(sheet.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sheet.write(text);
        sheet.close();
        QCOMPARE(Shown(platform::ReadDiscImageTable(cue)), QStringLiteral("refused"));
    }
};

QTEST_GUILESS_MAIN(TestCdSheet)
#include "test_cd_sheet.moc"
