// The media formats table and what is made from it: the file list's mask,
// the open dialog's filter, the media types of MPRIS and the desktop entry,
// the shell completion's patterns, the video window's rule and the device
// a file goes to.
#include <QFile>
#include <QtTest>
#include <vector>

#include "browser/filelistlogic.h"
#include "media/mediaformats.h"

using platform::DialogGroup;
using platform::FileList;
using platform::FormatDevice;
using platform::MediaFormat;
using platform::OpenedFrom;
using platform::VideoShown;

// Lets VideoShown and FormatDevice be column types: addColumn, the << into a row and QFETCH all go
// by a type's metatype. The macro has to stand at global scope, so it comes before the unnamed
// namespace.
Q_DECLARE_METATYPE(VideoShown)
Q_DECLARE_METATYPE(FormatDevice)

namespace {

// A file that can't be opened gives an empty string, the same as an empty file. Callers therefore
// check the text for being non-empty, or for a marker, so that a missing file fails as itself.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Takes the first line that starts with "MimeType=", in whatever group it stands, without its
// newline: "[Desktop Entry]\nMimeType=audio/a;\n" gives "MimeType=audio/a;". An entry with no such
// line gives an empty string.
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
    // Names and patterns alternate: "A|*.a;|B|*.b;" splits into A, *.a;, B, *.b;, with names at 0
    // and 2 and their patterns at 1 and 3. Stepping by two keeps a pattern from being taken for a
    // name, and the i + 1 bound skips a last name that has no patterns after it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i] == name) {
            return parts[i + 1];
        }
    }
    // An absent group gives an empty string, on which a "does not contain" check holds as well.
    // The group names themselves are pinned by the rows of derivedLists.
    return {};
}

// A sound row of a made-up table.
MediaFormat row(QStringView extension, QStringView mimeTypes, QStringView name = {}) {
    // The row keeps views, not copies, so the strings passed in must outlive it. Literals always
    // do; formatNames passes strings from a list that lives until its test ends. The empty video
    // rule means the video window is never shown.
    return {.extension = extension,
            .device = FormatDevice::Mpv,
            .video = {},
            .mimeTypes = mimeTypes,
            .dialog = DialogGroup::Sound,
            .fileList = FileList::Listed,
            .name = name};
}

}  // namespace

// QtTest runs each private slot as a test; a slot named with _data fills the table for its
// namesake, which then runs once per row. Functions called without a table use the player's own,
// and those given one work on made-up rows, which keeps the rules for edits apart from the real
// list of formats. The tests that read files need OMP_SOURCE_DIR and OMP_BINARY_DIR in the
// environment.
class TestFormats : public QObject {
    Q_OBJECT

private slots:
    // Every list made from the table, as the player shows it: the first
    // formats in their old order, then the newer sound and video types.
    void derivedLists_data() {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("expected");
        const QString filter = platform::OpenDialogFilter();
        // The mask follows the table's order, and each pattern ends in ";", the last one too.
        // "*.mpe" is left out here because its row is not listed.
        QTest::newRow("file list mask")
            << platform::FileListMask()
            << "*.mp3;*.mp2;*.mpg;*.wav;*.avi;*.mpeg;*.dat;*.au;*.aif;*.aiff;*.snd;*.mid;*.rmi;"
               "*.flac;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.wma;"
               "*.mkv;*.mp4;*.m4v;*.webm;*.mov;*.wmv;*.ogv;*.flv;";
        // Ties the constant to the mask made from the table, so the two can't drift apart
        // unnoticed.
        QTest::newRow("the file list's own mask") << kMediaFileMask << platform::FileListMask();
        // The same patterns as the file list's mask plus "*.mpe", which the dialog offers though
        // the file list leaves it out.
        QTest::newRow("All Supported Files")
            << filterGroup(filter, QStringLiteral("All Supported Files"))
            << "*.mp3;*.mp2;*.mpg;*.wav;*.avi;*.mpeg;*.mpe;*.dat;*.au;*.aif;*.aiff;*.snd;*.mid;"
               "*.rmi;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.wma;"
               "*.mkv;*.mp4;*.m4v;*.webm;*.mov;*.wmv;*.ogv;*.flv;";
        // "*.snd" is missing here and "*.mpe" is missing from Video Files: both rows are AllOnly,
        // so they appear in the first group and in neither of the narrower ones.
        QTest::newRow("Sound Files") << filterGroup(filter, QStringLiteral("Sound Files"))
                                     << "*.mp3;*.mp2;*.wav;*.au;*.aif;*.aiff;*.mid;*.rmi;"
                                        "*.flac;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.wma;";
        QTest::newRow("Video Files")
            << filterGroup(filter, QStringLiteral("Video Files"))
            << "*.mpg;*.avi;*.mpeg;*.dat;*.mkv;*.mp4;*.m4v;*.webm;*.mov;*.wmv;*.ogv;*.flv;";
        // Places 0, 2 and 4 of the split filter are the names of its first three groups. They are
        // indexed directly, so the filter must hold at least three name and pattern pairs for this
        // row to be built at all.
        QTest::newRow("filter's names in order")
            << QStringList{filter.split(u'|')[0], filter.split(u'|')[2], filter.split(u'|')[4]}
                   .join(u',')
            << "All Supported Files,Sound Files,Video Files";
        // The join puts ";" between the types and none after the last, unlike the masks. The
        // desktop entry's closing ";" comes from elsewhere, as builtDesktopEntryCarriesTheTable
        // spells out.
        QTest::newRow("media types")
            << platform::MimeTypes().join(u';')
            << "audio/mpeg;audio/x-mp3;audio/mp3;audio/mp2;audio/x-mp2;video/mpeg;video/x-mpeg;"
               "audio/x-wav;audio/wav;audio/vnd.wave;video/x-msvideo;video/avi;audio/basic;"
               "audio/x-aiff;audio/midi;audio/x-midi;audio/flac;audio/x-flac;audio/ogg;"
               "audio/x-vorbis+ogg;audio/vorbis;audio/x-opus+ogg;audio/opus;audio/mp4;"
               "audio/x-m4a;audio/aac;audio/x-aac;audio/x-ms-wma;video/x-matroska;video/mp4;"
               "video/x-m4v;video/webm;video/quicktime;video/x-ms-wmv;video/ogg;video/x-flv";
        // Holds the extensions without their dots, including mpe, which is not in the file list:
        // completion offers a format whether it is listed or not. There is no "|" at the end,
        // since an empty last alternative would be a pattern of its own.
        QTest::newRow("completion's extensions")
            << platform::ExtensionAlternatives()
            << "mp3|mp2|mpg|wav|avi|mpeg|mpe|dat|au|aif|aiff|snd|mid|rmi|flac|ogg|oga|opus|m4a|"
               "aac|wma|mkv|mp4|m4v|webm|mov|wmv|ogv|flv";
    }
    void derivedLists() {
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QCOMPARE(made, expected);
    }

    // Each row's device, list membership and dialog group, looked up by
    // extension in any case.
    void findByExtension_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("known");
        QTest::addColumn<FormatDevice>("device");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("group");
        const FormatDevice engine = FormatDevice::Engine, mpv = FormatDevice::Mpv,
                           midi = FormatDevice::Midi;
        // The dialog group travels as an int, as DialogGroup has no metatype declaration here; the
        // test casts the row's field the same way before comparing.
        const int sound = int(DialogGroup::Sound), video = int(DialogGroup::Video),
                  allOnly = int(DialogGroup::AllOnly);
        QTest::newRow("mp3") << ".mp3" << true << engine << true << sound;
        QTest::newRow("upper case") << ".MID" << true << midi << true << sound;
        QTest::newRow("rmi") << ".rmi" << true << midi << true << sound;
        QTest::newRow("avi") << ".Avi" << true << mpv << true << video;
        // Being listed and having a dialog group are independent: .mpe is AllOnly and not listed,
        // while .snd is AllOnly and listed.
        QTest::newRow("mpe: dialog's first group only, not listed")
            << ".mpe" << true << mpv << false << allOnly;
        QTest::newRow("snd: listed, first group only")
            << ".snd" << true << engine << true << allOnly;
        QTest::newRow("flac") << ".FLAC" << true << engine << true << sound;
        QTest::newRow("opus") << ".opus" << true << engine << true << sound;
        QTest::newRow("m4a") << ".m4a" << true << mpv << true << sound;
        QTest::newRow("wma") << ".wma" << true << mpv << true << sound;
        QTest::newRow("mkv") << ".mkv" << true << mpv << true << video;
        QTest::newRow("webm") << ".WebM" << true << mpv << true << video;
        // For extensions that are not found, only the "known" column counts. The device, listed
        // and group values merely fill the row and are never compared.
        QTest::newRow("unknown") << ".xyz" << false << mpv << false << 0;
        // The dot is part of the key, so "mp3" is not found though ".mp3" is.
        QTest::newRow("no dot") << "mp3" << false << mpv << false << 0;
        QTest::newRow("empty") << "" << false << mpv << false << 0;
    }
    void findByExtension() {
        QFETCH(QString, extension);
        QFETCH(bool, known);
        QFETCH(FormatDevice, device);
        QFETCH(bool, listed);
        QFETCH(int, group);
        const MediaFormat* f = platform::FindMediaFormat(extension);
        // A failed QCOMPARE returns from the test, so past this line the pointer is null only
        // where the row expects that. The check below then skips the fields of a format that
        // doesn't exist.
        QCOMPARE(f != nullptr, known);
        if (f) {
            QCOMPARE(f->device, device);
            QCOMPARE(f->fileList == FileList::Listed, listed);
            QCOMPARE(int(f->dialog), group);
        }
    }

    // When opening shows the video window, for each way of opening: the
    // first formats keep their rules, the newer containers ask for a picture.
    void videoWindowRule_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<VideoShown>("dialog");
        QTest::addColumn<VideoShown>("fileList");
        // One column per way of opening, since the same file can differ by it: .mpg shows the
        // window from the dialog and the file list but not at start-up.
        QTest::addColumn<VideoShown>("startUp");
        using enum VideoShown;
        QTest::newRow(".avi everywhere") << ".avi" << Always << Always << Always;
        QTest::newRow(".AVI") << ".AVI" << Always << Always << Always;
        QTest::newRow(".mpg not at start-up") << ".mpg" << Always << Always << Never;
        QTest::newRow(".mpeg not at start-up") << ".mpeg" << Always << Always << Never;
        QTest::newRow(".dat from the dialog while open")
            << ".dat" << WhenDeviceOpen << Always << Never;
        // The device doesn't decide the rule: .mpe goes to mpv as .avi does, yet it never shows
        // the window.
        QTest::newRow(".mpe never") << ".mpe" << Never << Never << Never;
        QTest::newRow(".mp3 never") << ".mp3" << Never << Never << Never;
        QTest::newRow(".flac never") << ".flac" << Never << Never << Never;
        // The dialog group doesn't decide it either: .ogg stands under Sound Files but may carry a
        // picture, so it asks for one, while .oga never does.
        QTest::newRow(".ogg with a picture (Theora)")
            << ".ogg" << WhenPicture << WhenPicture << WhenPicture;
        QTest::newRow(".oga never") << ".oga" << Never << Never << Never;
        QTest::newRow(".m4a never") << ".m4a" << Never << Never << Never;
        for (const char* e : {".mkv", ".mp4", ".m4v", ".webm", ".mov", ".wmv", ".ogv", ".flv"}) {
            QTest::newRow(e) << e << WhenPicture << WhenPicture << WhenPicture;
        }
        // An extension outside the table, or none at all, must give Never rather than fail,
        // whichever way the file was opened.
        QTest::newRow("unknown") << ".xyz" << Never << Never << Never;
        QTest::newRow("none") << "" << Never << Never << Never;
    }
    void videoWindowRule() {
        QFETCH(QString, extension);
        QFETCH(VideoShown, dialog);
        QFETCH(VideoShown, fileList);
        QFETCH(VideoShown, startUp);
        QCOMPARE(platform::VideoWindowFor(extension, OpenedFrom::Dialog), dialog);
        QCOMPARE(platform::VideoWindowFor(extension, OpenedFrom::FileList), fileList);
        QCOMPARE(platform::VideoWindowFor(extension, OpenedFrom::StartUp), startUp);
    }

    // Every extension once, every row with its dot and in lower case (the
    // lookups and the completion's two cases rely on it).
    void rowsAreWellFormed() {
        QSet<QString> seen;
        for (const MediaFormat& f : platform::MediaFormats()) {
            const QString e = f.extension.toString();
            // The size check rejects a lone ".", which would pass the other two conditions. The
            // extension is also the failure message, so the bad row is named.
            QVERIFY2(e.size() > 1 && e.startsWith(u'.') && e == e.toLower(), qPrintable(e));
            QVERIFY2(!seen.contains(e), qPrintable(e));
            seen.insert(e);
            // A row's media types stand in one string with blanks between them, and skipping empty
            // parts lets a row have none. Each type needs exactly one slash with text on both
            // sides: "audio/mpeg" passes, "audio/" and "/mpeg" don't.
            for (const QStringView t : f.mimeTypes.split(u' ', Qt::SkipEmptyParts)) {
                QVERIFY2(t.count(u'/') == 1 && !t.startsWith(u'/') && !t.endsWith(u'/'),
                         qPrintable(t.toString()));
            }
        }
    }

    // One row added to the table reaches the mask, the dialog filter, the
    // MPRIS list and the desktop entry, and the device choice.
    void aNewFormatReachesEveryList() {
        // Works on a copy, so the player's table stays as it is for the other tests. The new row
        // goes last, which is why the checks below look at the end of each list.
        std::vector<MediaFormat> formats(platform::MediaFormats().begin(),
                                         platform::MediaFormats().end());
        formats.push_back({.extension = u".xyz",
                           .device = FormatDevice::Mpv,
                           .video = {},
                           .mimeTypes = u"audio/x-made-up",
                           .dialog = DialogGroup::Sound,
                           .fileList = FileList::Listed,
                           .name = u"XYZ"});

        QVERIFY(platform::FileListMask(formats).endsWith(QLatin1String("*.flv;*.xyz;")));
        const QString filter = platform::OpenDialogFilter(formats);
        QVERIFY(filterGroup(filter, QStringLiteral("All Supported Files")).contains(u"*.xyz;"));
        QVERIFY(filterGroup(filter, QStringLiteral("Sound Files")).contains(u"*.xyz;"));
        QVERIFY(!filterGroup(filter, QStringLiteral("Video Files")).contains(u"*.xyz;"));
        QVERIFY(platform::MimeTypes(formats).contains(QStringLiteral("audio/x-made-up")));
        // The mask's "*.xyz" must match a name in upper case. The same name against the player's
        // own mask must not match, which shows that the match comes from the added row.
        QVERIFY(MaskMatches(platform::FileListMask(formats), QStringLiteral("TUNE.XYZ")));
        QVERIFY(!MaskMatches(platform::FileListMask(), QStringLiteral("TUNE.XYZ")));

        const QString source = readFile(qEnvironmentVariable("OMP_SOURCE_DIR") +
                                        QStringLiteral("/desktop/orvids-media-player.desktop"));
        QVERIFY(!source.isEmpty());
        const QString line = mimeTypeLine(platform::WithMimeTypes(source, formats));
        // The ";" on both sides makes this match a whole type and not part of a longer one. The
        // audio CD type is not in the table, so it must survive the edit and stay behind the
        // table's types.
        QVERIFY2(line.contains(QLatin1String(";audio/x-made-up;")), qPrintable(line));
        QVERIFY2(line.endsWith(QLatin1String(";x-content/audio-cdda;")), qPrintable(line));

        QVERIFY(platform::ExtensionAlternatives(formats).endsWith(QLatin1String("|flv|xyz")));
        QVERIFY(platform::WithFormatNames(QStringLiteral("@MEDIA_FORMATS@"), formats)
                    .endsWith(QLatin1String("FLV and XYZ")));
        // Section -1 is the part after the last "|", so "...|FLV|XYZ" gives "XYZ".
        QCOMPARE(platform::WithExtensions(QStringLiteral("@MEDIA_EXTENSIONS_UPPER@"), formats)
                     .section(u'|', -1),
                 QStringLiteral("XYZ"));

        // The pointer leads into the vector made above, so that must not change while f is in use.
        // The null check comes first in the condition and also guards the next comparison.
        const MediaFormat* f = platform::FindMediaFormat(u".XYZ", formats);
        QVERIFY(f && f->device == FormatDevice::Mpv);
        QCOMPARE(f->video[OpenedFrom::Dialog], VideoShown::Never);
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
        // Builds the expected line from MimeTypes directly, so this check doesn't rest on
        // WithMimeTypes, which the comparison above uses for its own expected text.
        QCOMPARE(mimeTypeLine(built), QStringLiteral("MimeType=") +
                                          platform::MimeTypes().join(u';') +
                                          QStringLiteral(";x-content/audio-cdda;"));
    }

    // The formats a description names: each name once, in the table's
    // order, the last after "and"; rows without a name name nothing.
    void formatNames_data() {
        QTest::addColumn<QStringList>("names");  // a row each, "" for none
        QTest::addColumn<QString>("expected");
        const auto list = [](std::initializer_list<const char*> names) {
            QStringList out;
            for (const char* n : names) {
                out << QString::fromLatin1(n);
            }
            return out;
        };
        // With no names the marker is replaced by nothing and the blanks around it stay, hence the
        // two blanks in the expected text.
        QTest::newRow("none") << QStringList{} << QStringLiteral("It plays  files.");
        QTest::newRow("one") << list({"MIDI", "MIDI"}) << QStringLiteral("It plays MIDI files.");
        QTest::newRow("two") << list({"MP3", "", "AIFF"})
                             << QStringLiteral("It plays MP3 and AIFF files.");
        // The second MPEG is dropped and the first keeps its place; commas part the names up to
        // the last, which gets "and" with no comma before it.
        QTest::newRow("each once, in order")
            << list({"MPEG", "WAV", "MPEG", "Ogg Vorbis"})
            << QStringLiteral("It plays MPEG, WAV and Ogg Vorbis files.");
    }
    void formatNames() {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        std::vector<MediaFormat> formats;
        for (const QString& name : names) {
            // All rows share one extension, as only the names matter here. Each row views a string
            // inside the names list, so that list must not change while formats is in use.
            formats.push_back(row(u".x", u"", name));
        }
        QCOMPARE(
            platform::WithFormatNames(QStringLiteral("It plays @MEDIA_FORMATS@ files."), formats),
            expected);
    }

    // Every row of the player's table names its format, and the built
    // package description (which the package takes) is its source with the
    // table's names.
    void builtPackageDescriptionCarriesTheTable() {
        for (const MediaFormat& f : platform::MediaFormats()) {
            QVERIFY2(!f.name.isEmpty(), qPrintable(f.extension.toString()));
        }
        const QString built = readFile(qEnvironmentVariable("OMP_BINARY_DIR") +
                                       QStringLiteral("/desktop/package-description.txt"));
        QVERIFY(!built.isEmpty());
        // Turns line breaks and runs of blanks into single blanks, so a name wrapped over two
        // lines, such as "Ogg" and "Vorbis", is still found as "Ogg Vorbis".
        const QString text = built.simplified();
        for (const QString& name : platform::FormatNames()) {
            QVERIFY2(text.contains(name), qPrintable(name));
        }
        QVERIFY(text.contains(QLatin1String("MP3, MP2, MPEG, WAV, AVI")));
        QVERIFY(!text.contains(QLatin1String("@MEDIA")));
    }

    void mimeTypeLineEdits_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        // audio/b is both in the entry and in the table but comes out once. The table's types go
        // first, and the type the table doesn't know follows them.
        QTest::newRow("kept and not repeated")
            << "[Desktop Entry]\nName=x\nMimeType=audio/b;x-content/audio-cdda;\n"
            << "[Desktop Entry]\nName=x\nMimeType=audio/a;audio/b;x-content/audio-cdda;\n";
        // The new line goes straight after the first group's last key, before the blank line.
        // Placed at the end of the text it would belong to the Play action instead of the entry.
        QTest::newRow("no line: added to the first group")
            << "[Desktop Entry]\nName=x\n\n[Desktop Action Play]\nName=y\n"
            << "[Desktop Entry]\nName=x\nMimeType=audio/a;audio/b;\n\n[Desktop Action "
               "Play]\nName=y\n";
        // Text that ends without a newline must come back without one, and an empty value is
        // filled like any other.
        QTest::newRow("no final newline") << "[Desktop Entry]\nMimeType="
                                          << "[Desktop Entry]\nMimeType=audio/a;audio/b;";
    }
    void mimeTypeLineEdits() {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        // audio/b stands in both rows, so the expected "audio/a;audio/b;" also shows that a type
        // shared by two formats is written once.
        const MediaFormat formats[] = {row(u".a", u"audio/a audio/b"), row(u".b", u"audio/b")};
        QCOMPARE(platform::WithMimeTypes(entry, formats), expected);
    }

    // The completion scripts' patterns: both markers filled, each as often
    // as it stands, and nothing else touched.
    void completionPatterns_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // The "@" before the bracket is bash's own pattern syntax and must stay. Bash gets both
        // cases spelled out, while the zsh row needs only the lower one because (#i) makes its
        // match ignore case.
        QTest::newRow("bash") << "-X '!*.@(@MEDIA_EXTENSIONS@|@MEDIA_EXTENSIONS_UPPER@)'"
                              << "-X '!*.@(a|mid|A|MID)'";
        QTest::newRow("zsh") << "_files -g \"*.(#i)(@MEDIA_EXTENSIONS@)(-.)\""
                             << "_files -g \"*.(#i)(a|mid)(-.)\"";
        QTest::newRow("twice") << "@MEDIA_EXTENSIONS@ @MEDIA_EXTENSIONS@"
                               << "a|mid a|mid";
        QTest::newRow("no marker") << "complete -F f x\n"
                                   << "complete -F f x\n";
    }
    void completionPatterns() {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        const MediaFormat formats[] = {row(u".a", u""), row(u".mid", u"")};
        QCOMPARE(platform::WithExtensions(script, formats), expected);
    }

    // The built completion scripts (the ones installed) are their sources
    // with the table's extensions, and name the newer types.
    void builtCompletionCarriesTheTable_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("built");
        QTest::newRow("bash") << "orvids-media-player.bash.in"
                              << "orvids-media-player.bash";
        QTest::newRow("zsh") << "_orvids-media-player.in"
                             << "_orvids-media-player";
    }
    void builtCompletionCarriesTheTable() {
        QFETCH(QString, source);
        QFETCH(QString, built);
        const QString in =
            readFile(qEnvironmentVariable("OMP_SOURCE_DIR") + QStringLiteral("/desktop/") + source);
        const QString out =
            readFile(qEnvironmentVariable("OMP_BINARY_DIR") + QStringLiteral("/desktop/") + built);
        // Without the marker in the source, a plain copy of it would satisfy the comparison below.
        // The check also catches a source that could not be read, as that gives an empty string.
        QVERIFY(in.contains(QLatin1String("@MEDIA_EXTENSIONS@")));
        QCOMPARE(out, platform::WithExtensions(in));
        QVERIFY(!out.contains(QLatin1String("@MEDIA")));
        // The bars on both sides mean that flac stands as an alternative of its own inside the
        // pattern, not just as a word somewhere in the script.
        QVERIFY(out.contains(QLatin1String("|flac|")));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFormats)
#include "test_formats.moc"
