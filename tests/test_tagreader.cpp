// Tags and covers read through the real TagLib: every tag kind from files
// that ffmpeg writes here, and ID3v2 and APE tags laid by hand before or
// after a plain MP3 in the forms writers use, cut short or too large. The
// pictures ASF and Matroska hold outside their tags, from files ffmpeg and
// mkvmerge write, whole, cut short and with lying sizes.
#include <taglib/asffile.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <bit>

#include "addresslimit.h"
#include "media/tags/containerpictures.h"
#include "media/tags/tagreader.h"
#include "tests/bytes.h"

namespace {

using testbytes::be;
using testbytes::le32;

// Packs the low 28 bits into four bytes of seven bits each, top bit clear, as ID3v2 writes its
// sizes: 300 becomes 00 00 02 2C (2 * 128 + 44). A value of 2^28 or more loses its upper bits
// without notice.
QByteArray Synchsafe(uint32_t v) {
    QByteArray out;
    for (int shift : {21, 14, 7, 0}) {
        out += char((v >> shift) & 0x7f);
    }
    return out;
}

// An ID3v2 tag of the given version around frames.
QByteArray Id3(int version, char flags, const QByteArray& frames) {
    // Ten bytes of header: the name, the version and a zero revision, the flags, then a size that
    // counts the frames alone and not the header. The tag's size is synchsafe in every version,
    // unlike the sizes of its frames.
    return QByteArray("ID3", 3) + char(version) + '\0' + flags +
           Synchsafe(uint32_t(frames.size())) + frames;
}

// A picture frame: APIC for versions 3 and 4, PIC for 2.
QByteArray PictureFrame(int version, char type, const QByteArray& picture, char encoding = 0,
                        const QByteArray& description = "cover", char formatFlags = 0) {
    QByteArray body(1, encoding);
    // Length 10 takes in the literal's own closing zero, which ends the MIME type in APIC. PIC has
    // a fixed three-letter format instead, with no terminator.
    body += version == 2 ? QByteArray("PNG") : QByteArray("image/png", 10);
    body += type;
    // The terminator is as wide as a character of the description: two zero bytes for UTF-16
    // (encoding 1), one otherwise.
    body += description + (encoding == 1 ? QByteArray(2, '\0') : QByteArray(1, '\0'));
    body += picture;
    // Version 2 has a six-byte frame header: three letters, a three-byte size and no flags, so
    // formatFlags is dropped here.
    if (version == 2) {
        return QByteArray("PIC") + be(uint32_t(body.size()), 3) + body;
    }
    // Version 4 writes frame sizes synchsafe, version 3 as a plain big-endian number. The two look
    // the same below 128 bytes, so a small picture does not tell them apart; a real cover does.
    return QByteArray("APIC") +
           (version == 4 ? Synchsafe(uint32_t(body.size())) : be(uint32_t(body.size()), 4)) + '\0' +
           formatFlags + body;
}

// An ID3v1 tag: 128 bytes at the end of the file.
QByteArray Id3v1(const QByteArray& title) {
    // Cuts or pads the title to 30 bytes, so the sum stays 3 + 30 + 94 + 1 = 128 whatever the
    // title. A reader finds this tag only by counting 128 bytes back from the end of the file.
    QByteArray tag = QByteArray("TAG") + title.leftJustified(30, '\0', true);
    tag += QByteArray(30 + 30 + 4 + 30, '\0');
    tag += char(32);  // Classical
    return tag;
}

// An APEv2 tag of text items, footer only, as it ends an MP3.
QByteArray Ape(const QList<std::pair<QByteArray, QByteArray>>& items) {
    QByteArray body;
    for (const auto& [key, value] : items) {
        // The value's length comes first and leaves out the key, which ends with a zero; the value
        // has no terminator. "Title" with "Ape Title" takes 4 + 4 + 5 + 1 + 9 = 23 bytes.
        body += le32(uint32_t(value.size())) + le32(0) + key + '\0' + value;
    }
    // The footer is 32 bytes and the size field counts it along with the items, hence the + 32. A
    // reader steps back by that size from the end of the footer to reach the first item.
    return body + QByteArray("APETAGEX") + le32(2000) + le32(uint32_t(body.size() + 32)) +
           le32(uint32_t(items.size())) + le32(0) + QByteArray(8, '\0');
}

// A FLAC picture block's body, as Ogg comments carry it (base64) in
// METADATA_BLOCK_PICTURE.
QByteArray FlacPicture(uint32_t type, const QByteArray& mimeType, const QByteArray& data) {
    // Numbers are big-endian here, though the lengths in the Vorbis comment around the block are
    // little-endian. The description reads "front" for any type, so only the type number says
    // which picture it is.
    return be(type, 4) + be(uint32_t(mimeType.size()), 4) + mimeType + be(5, 4) + "front" +
           be(64, 4) + be(64, 4) + be(24, 4) + be(0, 4) + be(uint32_t(data.size()), 4) + data;
}

// Command-line arguments from UTF-8 literals.
QStringList Args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list) {
        out << QString::fromUtf8(a);
    }
    return out;
}

// Runs ffmpeg to its end and says whether it succeeded. It neither reads the terminal nor asks
// before overwriting, so it cannot wait for an answer. If the program is missing, waitForFinished
// fails and the result is false as well.
bool Ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y")} +
                args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool Mkvmerge(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("mkvmerge"), QStringList{QStringLiteral("-q")} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// ffmpeg's arguments for a 2 s tone with a picture as a one-frame stream.
QStringList PictureStream(const char* picture, const char* audioCodec) {
    return Args({"-f", "lavfi", "-i", "sine=duration=2", "-i"}) +
           QStringList{QString::fromUtf8(picture)} +
           Args({"-map", "0", "-map", "1", "-c:v", "copy", "-disposition:v", "attached_pic", "-c:a",
                 audioCodec, "-metadata", "title=Pictured"});
}

// ffmpeg's arguments for a 2 s tone with a picture attached (Matroska).
QStringList PictureAttached(const char* picture, const char* mimeType, const char* audioCodec) {
    return Args({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", audioCodec, "-metadata",
                 "title=Pictured", "-attach"}) +
           QStringList{QString::fromUtf8(picture), QStringLiteral("-metadata:s:t"),
                       QStringLiteral("mimetype=") + QString::fromUtf8(mimeType)};
}

// True only if all bytes were taken; empty data counts as written, which the empty .mp3 row relies
// on. The file is closed on return, so it can be read by its path straight after.
bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened gives the same empty array as an empty one, so initTestCase checks
// what it got.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file whose reads are counted.
class CountedFile : public QFile {
public:
    using QFile::QFile;
    int reads = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        ++reads;
        return QFile::readData(data, maxSize);
    }
};

}  // namespace

class TestTagReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Filled once in initTestCase and only read afterwards; plainMp3 is the audio that the
    // handmade tags are joined to.
    QByteArray png, jpeg, plainMp3;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs ffmpeg or mkvmerge in the folder, making file.
    bool make(const QString& file, const QString& tool, const QStringList& args) const {
        const QString cwd = QDir::currentPath();
        if (!QDir::setCurrent(dir.path())) {
            return false;
        }
        const bool made = tool == u"ffmpeg"
                              ? Ffmpeg(args + QStringList{file})
                              : Mkvmerge(QStringList{QStringLiteral("-o"), file} + args);
        return QDir::setCurrent(cwd) && made;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        const QStringList frame{
            QStringLiteral("-f"),        QStringLiteral("lavfi"),
            QStringLiteral("-i"),        QStringLiteral("testsrc=size=64x64:duration=1"),
            QStringLiteral("-frames:v"), QStringLiteral("1")};
        QVERIFY(Ffmpeg(frame + QStringList{path(QStringLiteral("cover.png"))}));
        QVERIFY(Ffmpeg(frame + QStringList{path(QStringLiteral("cover.jpg"))}));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"),
                        QStringLiteral("libmp3lame"), QStringLiteral("-id3v2_version"),
                        QStringLiteral("0"), path(QStringLiteral("plain.mp3"))}));
        QVERIFY(Ffmpeg(frame + Args({"-vf", "hflip"}) +
                       QStringList{path(QStringLiteral("small_cover.jpg"))}));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=duration=2"), path(QStringLiteral("tone.wav"))}));
        QVERIFY(WriteFile(path(QStringLiteral("notes.txt")), "not a picture\n"));
        png = ReadFile(path(QStringLiteral("cover.png")));
        jpeg = ReadFile(path(QStringLiteral("cover.jpg")));
        plainMp3 = ReadFile(path(QStringLiteral("plain.mp3")));
        QVERIFY(png.startsWith("\x89PNG") && jpeg.startsWith("\xff\xd8\xff") &&
                !plainMp3.isEmpty());
    }

    // One file of each tag kind, written by ffmpeg with the same tags; the
    // cover, where the format carries one, is the picture put in.
    void formats_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cover");  // the picture file attached; empty: none
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("albumArtist");  // the format keeps it
        // Takes the sound from input 0 and the picture from input 1. The picture is copied, not
        // encoded again, which is what lets formats() compare the cover byte for byte with the
        // file.
        const auto attached = [](const char* audioCodec) {
            return Args({"-map", "0", "-map", "1", "-c:v", "copy", "-disposition:v", "attached_pic",
                         "-c:a", audioCodec});
        };
        const auto codec = [](const char* audioCodec) { return Args({"-c:a", audioCodec}); };
        QTest::newRow("MP3, ID3v2.3 APIC")
            << "v23.mp3"
            << "cover.png" << attached("libmp3lame") + Args({"-id3v2_version", "3"}) << true;
        QTest::newRow("MP3, ID3v2.4 APIC, JPEG")
            << "v24.mp3"
            << "cover.jpg" << attached("libmp3lame") + Args({"-id3v2_version", "4"}) << true;
        QTest::newRow("FLAC, Vorbis comment and picture block")
            << "album.flac"
            << "cover.png" << attached("flac") << true;
        QTest::newRow("M4A AAC, MP4 atoms and covr") << "aac.m4a"
                                                     << "cover.png" << attached("aac") << true;
        QTest::newRow("M4A ALAC, covr as JPEG") << "alac.m4a"
                                                << "cover.jpg" << attached("alac") << true;
        // ffmpeg writes no ID3v2 tag into AIFF unless told to, and the cover would be lost with
        // it.
        QTest::newRow("AIFF, ID3v2 APIC")
            << "tune.aiff"
            << "cover.png" << attached("pcm_s16be") + Args({"-write_id3v2", "1"}) << true;
        QTest::newRow("WAV, RIFF INFO") << "tune.wav"
                                        << "" << codec("pcm_s16le") << false;
        QTest::newRow("WMA, ASF") << "tune.wma"
                                  << "" << codec("wmav2") << true;
        QTest::newRow("Ogg Vorbis in .oga") << "tune.oga"
                                            << "" << codec("libvorbis") << true;
        QTest::newRow("MP4 video, MP4 atoms")
            << "film.mp4"
            << ""
            << Args({"-f", "lavfi", "-i", "testsrc=size=64x64:duration=1", "-map", "0:a", "-map",
                     "2:v", "-c:v", "mpeg4", "-c:a", "aac"})
            << true;
    }
    void formats() {
        QFETCH(QString, name);
        QFETCH(QString, cover);
        QFETCH(QStringList, args);
        QFETCH(bool, albumArtist);
        const QString file = path(name);
        // The picture is an input even in rows without a cover, so the numbers hold: 0 is the
        // sine, 1 the picture, and the film's own test video is 2, as its "2:v" says. Options
        // apply to the next file named, so the output comes last.
        QVERIFY(Ffmpeg(Args({"-f", "lavfi", "-i", "sine=duration=1", "-i"}) +
                       QStringList{path(cover.isEmpty() ? QStringLiteral("cover.png") : cover)} +
                       args +
                       Args({"-metadata", "title=Träumerei", "-metadata", "artist=The Artist",
                             "-metadata", "album=The Album", "-metadata", "album_artist=Various",
                             "-metadata", "track=3/12", "-metadata", "genre=Classical"}) +
                       QStringList{file}));
        const MediaTags tags = platform::ReadFileTags(file);
        QCOMPARE(tags.title, QStringLiteral("Träumerei"));
        QCOMPARE(tags.artist, QStringLiteral("The Artist"));
        QCOMPARE(tags.album, QStringLiteral("The Album"));
        QCOMPARE(tags.albumArtist, albumArtist ? QStringLiteral("Various") : QString());
        // Of "3/12" only the number before the slash is kept.
        QCOMPARE(tags.trackNumber, 3);
        QCOMPARE(tags.genre, QStringLiteral("Classical"));
        QCOMPARE(tags.cover, cover.isEmpty() ? QByteArray() : ReadFile(path(cover)));
        QCOMPARE(tags.coverMimeType, cover.isEmpty()           ? QString()
                                     : cover.endsWith(u".png") ? QStringLiteral("image/png")
                                                               : QStringLiteral("image/jpeg"));
    }

    // Ogg Vorbis and Opus keep their pictures as base64 picture blocks in
    // the comment.
    void oggPictureBlocks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codec");
        QTest::newRow("Ogg Vorbis") << "pictured.ogg"
                                    << "libvorbis";
        QTest::newRow("Opus") << "pictured.opus"
                              << "libopus";
    }
    void oggPictureBlocks() {
        QFETCH(QString, name);
        QFETCH(QString, codec);
        const QString file = path(name);
        // Type 4 is the back cover. The block is binary and a comment is text, hence the base64.
        const QByteArray block = FlacPicture(4, "image/jpeg", jpeg).toBase64();
        QVERIFY(Ffmpeg(
            Args({"-f", "lavfi", "-i", "sine=duration=1", "-c:a"}) + QStringList{codec} +
            Args({"-metadata", "title=Pictured", "-metadata"}) +
            QStringList{QStringLiteral("METADATA_BLOCK_PICTURE=") + QString::fromLatin1(block),
                        file}));
        const MediaTags tags = platform::ReadFileTags(file);
        QCOMPARE(tags.title, QStringLiteral("Pictured"));
        QCOMPARE(tags.cover, jpeg);  // the only picture, though not marked as the front cover
        QCOMPARE(tags.coverMimeType, QStringLiteral("image/jpeg"));
    }

    // ID3v2 tags in the forms writers use, and tags that hold no picture or
    // are cut short, before a plain MP3.
    void id3v2Forms_data() {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("picture");  // empty: none
        const QByteArray front("\x89PNG\r\n\x1a\nfront", 13);
        const QByteArray back("\x89PNG\r\n\x1a\nback", 12);
        // Size 6 is the encoding byte and five letters; the three zeros before them are two flag
        // bytes and that encoding. The frame is 16 bytes in all, which a reader must step over to
        // reach the picture.
        const QByteArray text = QByteArray("TIT2") + be(6, 4) + QByteArray(3, '\0') + "Title";
        QTest::newRow("v2.3") << Id3(3, 0, text + PictureFrame(3, 3, front)) << front;
        QTest::newRow("v2.4") << Id3(4, 0, PictureFrame(4, 3, front)) << front;
        QTest::newRow("v2.2 PIC") << Id3(2, 0, PictureFrame(2, 3, front)) << front;
        // The description is a byte order mark and "c", so with its terminator it reads FF FE 63
        // 00 00 00. The first pair of zeros starts at the odd offset 3; a reader that does not
        // search in steps of two stops there and puts a stray zero before the picture.
        QTest::newRow("UTF-16 description")
            << Id3(3, 0, PictureFrame(3, 3, front, 1, QByteArray("\xff\xfe\x63\x00", 4))) << front;
        QTest::newRow("front cover after another")
            << Id3(3, 0, PictureFrame(3, 4, back) + PictureFrame(3, 3, front)) << front;
        QTest::newRow("front cover before another")
            << Id3(3, 0, PictureFrame(3, 3, front) + PictureFrame(3, 4, back)) << front;
        // Types 0 and 4, neither the front cover: the order in the tag decides.
        QTest::newRow("no front cover: the first")
            << Id3(3, 0, PictureFrame(3, 0, back) + PictureFrame(3, 4, front)) << back;
        // The picture's FF bytes are followed by a 00 the reader takes out.
        const QByteArray jpegHead("\xff\xd8\xff\xe0", 4);
        // In version 3 the whole tag is unsynchronised and frame sizes count the bytes before
        // that. The frame still says 22 while 24 are stored, and only the tag's size, taken
        // afterwards, grows to 34.
        QByteArray v3 = PictureFrame(3, 3, jpegHead);
        v3.replace(QByteArray("\xff", 1), QByteArray("\xff\x00", 2));
        QTest::newRow("v2.3 unsynchronised") << Id3(3, char(0x80), v3) << jpegHead;
        // Format flags 0x03 mark this one frame as unsynchronised (0x02) and led by a data length
        // (0x01); the tag's own flags stay 0.
        QByteArray v4 = PictureFrame(4, 3, jpegHead, 0, "cover", 0x03);
        QByteArray body = v4.mid(10);
        body.replace(QByteArray("\xff", 1), QByteArray("\xff\x00", 2));
        body.prepend(Synchsafe(uint32_t(v4.size() - 10)));  // the data length indicator
        // A version 4 frame size counts the bytes as stored, so it is written anew: 22 of content,
        // 2 zeros put in and 4 for the data length make 28. The name and the flags are kept from
        // the old header.
        v4 = v4.left(4) + Synchsafe(uint32_t(body.size())) + v4.mid(8, 2) + body;
        QTest::newRow("v2.4 frame unsynchronised") << Id3(4, 0, v4) << jpegHead;
        QTest::newRow("no picture") << Id3(3, 0, text) << QByteArray();
        // The frame claims 1000 bytes in a tag of 23.
        QTest::newRow("frame larger than the tag")
            << Id3(3, 0, QByteArray("APIC") + be(1000, 4) + QByteArray(2, '\0') + front)
            << QByteArray();
    }
    void id3v2Forms() {
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, picture);
        const QString file = path(QStringLiteral("form.mp3"));
        QVERIFY(WriteFile(file, tag + plainMp3));
        const MediaTags tags = platform::ReadFileTags(file);
        QCOMPARE(tags.cover, picture);
        // PictureFrame names PNG in every frame, yet the rows with a JPEG head expect image/jpeg:
        // the type has to come from the picture's bytes, not from what the tag says.
        QCOMPARE(tags.coverMimeType, picture.isEmpty()            ? QString()
                                     : picture.startsWith('\xff') ? QStringLiteral("image/jpeg")
                                                                  : QStringLiteral("image/png"));
    }

    // What is not a tag, or is cut short, reads as no tags and never fails.
    void unreadable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty .mp3") << "empty.mp3" << QByteArray();
        // Thirty bytes keep both ten-byte headers, the encoding and "image/png" without its
        // closing zero, so the cut falls inside the frame.
        QTest::newRow("ID3v2 cut short")
            << "short.mp3" << Id3(3, 0, PictureFrame(3, 3, QByteArray(100, 'x'))).left(30);
        QTest::newRow("text in .flac") << "text.flac" << QByteArray("not a FLAC file\n");
        // The length is given because the literal holds zeros, at the first of which the array
        // would otherwise end.
        QTest::newRow("fLaC and nothing more") << "cut.flac" << QByteArray("fLaC\x00\x00", 6);
        QTest::newRow("OggS cut short") << "cut.ogg" << QByteArray("OggS\x00\x02", 6);
        // A complete box of 12 bytes with nothing after it. The literal is split because the "f"
        // of ftyp would otherwise be read as another hex digit of \x0c.
        QTest::newRow("ftyp alone") << "cut.m4a"
                                    << QByteArray(
                                           "\0\0\0\x0c"
                                           "ftypM4A ",
                                           12);
        // The size field claims 2^31 - 1 bytes in a file of 12.
        QTest::newRow("RIFF cut short") << "cut.wav" << QByteArray("RIFF\xff\xff\xff\x7fWAVE");
        QTest::newRow("unknown extension") << "tune.xyz" << QByteArray("plain text");
    }
    void unreadable() {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QVERIFY(WriteFile(path(name), data));
        // Compares the whole struct with a default one, so a single stray field fails the row.
        QCOMPARE(platform::ReadFileTags(path(name)), MediaTags{});
    }

    void missingFile() {
        QCOMPARE(platform::ReadFileTags(path(QStringLiteral("none.mp3"))), MediaTags{});
    }

    // An APEv2 tag at the end of an MP3, and an ID3v1 tag alone.
    void apeAndId3v1() {
        const QString ape = path(QStringLiteral("ape.mp3"));
        QVERIFY(WriteFile(ape, plainMp3 + Ape({{"Title", "Ape Title"},
                                               {"Artist", "Ape Artist"},
                                               {"Album Artist", "Ape Various"},
                                               {"Track", "7/9"}})));
        const MediaTags a = platform::ReadFileTags(ape);
        QCOMPARE(a.title, QStringLiteral("Ape Title"));
        QCOMPARE(a.artist, QStringLiteral("Ape Artist"));
        QCOMPARE(a.albumArtist, QStringLiteral("Ape Various"));
        QCOMPARE(a.trackNumber, 7);

        const QString v1 = path(QStringLiteral("v1.mp3"));
        QVERIFY(WriteFile(v1, plainMp3 + Id3v1("Old Title")));
        const MediaTags b = platform::ReadFileTags(v1);
        QCOMPARE(b.title, QStringLiteral("Old Title"));
        QCOMPARE(b.genre, QStringLiteral("Classical"));
    }

    // A tag larger than the bound is left unread, without the memory it
    // claims, and the file's other tag is still read; a header that claims
    // more than the file holds costs no more than the file.
    void boundedReads() {
        const QByteArray big(qsizetype(platform::kMaxTagReadBytes) + 1024, 'x');
        const QString large = path(QStringLiteral("large.mp3"));
        QVERIFY(
            WriteFile(large, Id3(3, 0, PictureFrame(3, 3, QByteArray("\x89PNG\r\n\x1a\n") + big)) +
                                 plainMp3 + Id3v1("Beside It")));
        const QString lying = path(QStringLiteral("lying.mp3"));
        QByteArray claim = Id3(4, 0, PictureFrame(4, 3, png));
        claim.replace(6, 4, Synchsafe(0x0fffffff));  // 256 MiB
        QVERIFY(WriteFile(lying, claim + plainMp3 + Id3v1("Still Read")));
        MediaTags fromLarge, fromLying;
        {
            const AddressSpaceLimit limit(qint64(platform::kMaxTagReadBytes));
            fromLarge = platform::ReadFileTags(large);
            fromLying = platform::ReadFileTags(lying);
        }
        QCOMPARE(fromLarge.title, QStringLiteral("Beside It"));
        QVERIFY(fromLarge.cover.isEmpty());
        QCOMPARE(fromLying.title, QStringLiteral("Still Read"));
        QVERIFY(fromLying.cover.isEmpty());

        // A cover within the bound is kept whole, however large.
        const QByteArray poster = png + QByteArray(qsizetype(20) << 20, 'p');
        const QString within = path(QStringLiteral("poster.mp3"));
        QVERIFY(WriteFile(within, Id3(3, 0, PictureFrame(3, 3, poster)) + plainMp3));
        const MediaTags fromWithin = platform::ReadFileTags(within);
        QCOMPARE(fromWithin.cover.size(), poster.size());
        QVERIFY(fromWithin.cover == poster);
        QCOMPARE(fromWithin.coverMimeType, QStringLiteral("image/png"));
    }

    // Pictures held as a one-frame video stream (ASF, Matroska) or as a
    // Matroska attachment are offered as the cover, byte for byte as they
    // went in; a file cut short inside the picture offers none.
    void containerPictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tool");  // "ffmpeg" or "mkvmerge"
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("cover");   // the picture expected, a file of dir
        QTest::addColumn<QString>("intact");  // what is offered when it is damaged
        const auto stream = PictureStream;
        const auto attached = PictureAttached;
        QTest::newRow("WMA, JPEG as a one-frame stream")
            << "stream.wma"
            << "ffmpeg" << stream("cover.jpg", "wmav2") << "cover.jpg"
            << "";
        QTest::newRow("WMA, PNG as a one-frame stream")
            << "png.wma"
            << "ffmpeg" << stream("cover.png", "wmav2") << "cover.png"
            << "";
        QTest::newRow("WMA, the picture encoded again as MJPEG")
            << "mjpeg.wma"
            << "ffmpeg"
            << Args({"-f", "lavfi", "-i", "sine=duration=2", "-i", "cover.png", "-map", "0", "-map",
                     "1", "-c:a", "wmav2", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
                     "-metadata", "title=Pictured"})
            << ""  // the frame as ffmpeg gives it back
            << "";
        QTest::newRow("MKV, JPEG as a one-frame track")
            << "stream.mkv"
            << "ffmpeg" << stream("cover.jpg", "flac") << "cover.jpg"
            << "";
        QTest::newRow("MKV, PNG as a one-frame track")
            << "png.mkv"
            << "ffmpeg" << stream("cover.png", "libvorbis") << "cover.png"
            << "";
        QTest::newRow("MKV, a PNG attached after the clusters")
            << "attached.mkv"
            << "ffmpeg" << attached("cover.png", "image/png", "flac") << "cover.png"
            << "";
        QTest::newRow("MKV, a JPEG attached before the clusters")
            << "merged.mkv"
            << "mkvmerge"
            << Args({"--attachment-mime-type", "image/jpeg", "--attach-file", "cover.jpg",
                     "tone.wav"})
            << "cover.jpg"
            << "";
        QTest::newRow("MKV, the front cover after another picture")
            << "front.mkv"
            << "mkvmerge"
            << Args({"--attachment-mime-type", "image/jpeg", "--attach-file", "small_cover.jpg",
                     "--attachment-mime-type", "image/png", "--attach-file", "cover.png",
                     "tone.wav"})
            << "cover.png"
            << "small_cover.jpg";
    }
    void containerPictures() {
        QFETCH(QString, name);
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QString, cover);
        QFETCH(QString, intact);
        const QString file = path(name);
        QVERIFY(make(file, tool, args));
        QByteArray expected;
        if (cover.isEmpty()) {
            QVERIFY(Ffmpeg(QStringList{QStringLiteral("-i"), file} +
                           Args({"-map", "0:v", "-c", "copy", "-f", "image2"}) +
                           QStringList{path(QStringLiteral("frame.jpg"))}));
            expected = ReadFile(path(QStringLiteral("frame.jpg")));
            QVERIFY(expected.startsWith("\xff\xd8\xff"));
        } else {
            expected = ReadFile(path(cover));
        }
        const MediaTags tags = platform::ReadFileTags(file);
        QCOMPARE(tags.cover, expected);
        // A one-frame stream is a cover, not a video; attachments are no video.
        QCOMPARE(platform::VideoIsCoversOnly(file), args.contains(QStringLiteral("attached_pic")));
        QCOMPARE(tags.coverMimeType, expected.startsWith('\xff') ? QStringLiteral("image/jpeg")
                                                                 : QStringLiteral("image/png"));
        if (tool == u"ffmpeg" && name.endsWith(u".wma")) {
            QCOMPARE(tags.title, QStringLiteral("Pictured"));  // the tags are read as before
        }

        // Cut short inside the picture, or with its first half gone: the
        // picture is not offered, and the reader keeps to the file.
        const QByteArray left = intact.isEmpty() ? QByteArray() : ReadFile(path(intact));
        const QByteArray whole = ReadFile(file);
        const qsizetype at = whole.indexOf(expected.left(64));
        QVERIFY(at > 0);
        const QString cut = path(QStringLiteral("cut-") + name);
        QVERIFY(WriteFile(cut, whole.left(at + expected.size() / 2)));
        QCOMPARE(platform::ReadFileTags(cut).cover, left);
        QVERIFY(WriteFile(cut, whole.left(at) + QByteArray(expected.size() / 2, '\0') +
                                   whole.mid(at + expected.size() / 2)));
        QCOMPARE(platform::ReadFileTags(cut).cover, left);
        // Cut short after it (a packet's worth later): the picture is whole.
        QVERIFY(
            WriteFile(cut, whole.left(std::min(whole.size() - 1, at + expected.size() + 4000))));
        QCOMPARE(platform::ReadFileTags(cut).cover, expected);
    }

    // A video stream of many frames is no cover, whether its frames are
    // pictures or not, and its file is not taken for covers only; nor is an
    // attachment that is no picture.
    void containerVideosAreNoCovers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        const QStringList video = Args({"-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
                                        "testsrc=size=64x64:rate=5:duration=2", "-map", "0", "-map",
                                        "1", "-c:v", "mjpeg"});
        QTest::newRow("WMV, MJPEG video") << "mjpeg.wmv"
                                          << "ffmpeg" << video + Args({"-c:a", "wmav2"});
        QTest::newRow("MKV, MJPEG video") << "mjpeg.mkv"
                                          << "ffmpeg" << video + Args({"-c:a", "flac"});
        QTest::newRow("MKV, PNG video")
            << "png-video.mkv"
            << "ffmpeg"
            << Args({"-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
                     "testsrc=size=64x64:rate=5:duration=2", "-map", "0", "-map", "1", "-c:v",
                     "png", "-c:a", "flac"});
        const QStringList moving =
            Args({"-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
                  "testsrc=size=64x64:rate=25:duration=2", "-map", "0", "-map", "1"});
        QTest::newRow("WMV, WMV2 video")
            << "moving.wmv"
            << "ffmpeg" << moving + Args({"-c:v", "wmv2", "-c:a", "wmav2"});
        QTest::newRow("MKV, MPEG-4 video")
            << "moving.mkv"
            << "ffmpeg" << moving + Args({"-c:v", "mpeg4", "-c:a", "flac"});
        QTest::newRow("MKV, a text attachment") << "text.mkv"
                                                << "mkvmerge"
                                                << Args({"--attachment-mime-type", "text/plain",
                                                         "--attach-file", "notes.txt", "tone.wav"});
    }
    void containerVideosAreNoCovers() {
        QFETCH(QString, name);
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        const QString file = path(name);
        QVERIFY(make(file, tool, args));
        const MediaTags tags = platform::ReadFileTags(file);
        QVERIFY(tags.cover.isEmpty());
        QVERIFY(tags.coverMimeType.isEmpty());
        QVERIFY(!platform::VideoIsCoversOnly(file));
    }

    // A WMA's WM/Picture attributes are offered, the front cover before
    // the picture of its one-frame stream.
    void asfPictureAttribute() {
        const QString file = path(QStringLiteral("attribute.wma"));
        QVERIFY(Ffmpeg(Args({"-f", "lavfi", "-i", "sine=duration=1", "-i"}) +
                       QStringList{path(QStringLiteral("cover.png"))} +
                       Args({"-map", "0", "-map", "1", "-c:v", "copy", "-c:a", "wmav2"}) +
                       QStringList{file}));
        QCOMPARE(platform::ReadFileTags(file).cover, png);
        {
            TagLib::ASF::File asf(QFile::encodeName(file).constData());
            QVERIFY(asf.isValid() && asf.tag());
            TagLib::ASF::Picture back;
            back.setType(TagLib::ASF::Picture::BackCover);
            back.setMimeType("image/png");
            back.setPicture(TagLib::ByteVector(png.constData(), unsigned(png.size())));
            TagLib::ASF::Picture front;
            front.setType(TagLib::ASF::Picture::FrontCover);
            front.setMimeType("image/jpeg");
            front.setPicture(TagLib::ByteVector(jpeg.constData(), unsigned(jpeg.size())));
            asf.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(back));
            asf.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(front));
            QVERIFY(asf.save());
        }
        const MediaTags tags = platform::ReadFileTags(file);
        QCOMPARE(tags.cover, jpeg);
        QCOMPARE(tags.coverMimeType, QStringLiteral("image/jpeg"));
    }

    // A Matroska file is not walked to its end for attachments it does not
    // have: past the first cluster only where its seek head names them, or
    // its second seek head that may, however many clusters it holds.
    void matroskaClustersPassed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("attached");
        const QStringList tone = Args(
            {"-f", "lavfi", "-i", "sine=duration=60", "-c:a", "flac", "-cluster_time_limit", "50"});
        QTest::newRow("no attachments") << "clusters.mkv" << tone << false;
        QTest::newRow("attachments after the clusters")
            << "clusters-attached.mkv"
            << tone + Args({"-attach", "cover.png", "-metadata:s:t", "mimetype=image/png"}) << true;
        QTest::newRow("a video track, no attachments")
            << "clusters-video.mkv"
            << Args({"-f", "lavfi", "-i", "sine=duration=60", "-f", "lavfi", "-i",
                     "testsrc=size=32x32:rate=2:duration=60", "-map", "0", "-map", "1", "-c:v",
                     "mjpeg", "-c:a", "flac", "-cluster_time_limit", "50"})
            << false;
    }
    void matroskaClustersPassed() {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(bool, attached);
        const QString file = path(name);
        QVERIFY(make(file, QStringLiteral("ffmpeg"), args));
        CountedFile counted(file);
        QVERIFY(counted.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const platform::ContainerPictures read = platform::ReadMatroskaPictures(counted);
        QCOMPARE(read.pictures.size(), size_t(attached ? 1 : 0));
        QVERIFY(!read.videoIsPictures);
        // Its 60 s in clusters of 50 ms: some six hundred reads to walk them all.
        QVERIFY2(counted.reads < 200, qPrintable(QString::number(counted.reads)));
    }

    // Attachments that cannot be chosen are not read: many large pictures
    // cost the memory of the one offered.
    void matroskaAttachmentsHeld() {
        QStringList args;
        QByteArray first;
        for (char i = '1'; i <= '3'; ++i) {
            const QByteArray poster = png + QByteArray(qsizetype(20) << 20, i);
            const QString name = QStringLiteral("poster%1.png").arg(QLatin1Char(i));
            QVERIFY(WriteFile(path(name), poster));
            args << QStringLiteral("--attachment-mime-type") << QStringLiteral("image/png")
                 << QStringLiteral("--attach-file") << name;
            first = first.isEmpty() ? poster : first;
        }
        const QString file = path(QStringLiteral("posters.mkv"));
        QVERIFY(
            make(file, QStringLiteral("mkvmerge"), args + QStringList{QStringLiteral("tone.wav")}));
        MediaTags tags;
        {
            const AddressSpaceLimit limit(qint64(platform::kMaxTagReadBytes));
            tags = platform::ReadFileTags(file);
        }
        QCOMPARE(tags.cover.size(), first.size());
        QVERIFY(tags.cover == first);
    }

    // Sizes that claim more than the bound, the parent or the file: the
    // picture is left unread, without the memory claimed.
    void containerLyingSizes_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("claim");  // the picture's size becomes
        // ASF: the object's size in its fragments' replicated data.
        QTest::newRow("ASF object of 256 MiB")
            << "ffmpeg" << PictureStream("cover.jpg", "wmav2") << testbytes::le32(0x10000000);
        // Matroska: FileData's size, in 8 bytes.
        const QStringList merged = Args(
            {"--attachment-mime-type", "image/jpeg", "--attach-file", "cover.jpg", "tone.wav"});
        QTest::newRow("Matroska attachment larger than its parent")
            << "mkvmerge" << merged << QByteArray("\x01\x00\x00\x00\x10\x00\x00\x00", 8);
        QTest::newRow("Matroska attachment larger than any file")
            << "mkvmerge" << merged << QByteArray("\x01\xff\xff\xff\xff\xff\xff\xfe", 8);
    }
    void containerLyingSizes() {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, claim);
        const bool asf = tool == u"ffmpeg";
        const QString file = path(asf ? QStringLiteral("lying.wma") : QStringLiteral("lying.mkv"));
        QVERIFY(make(file, tool, args));
        QByteArray bytes = ReadFile(file);
        const qsizetype picture = bytes.indexOf(jpeg.left(64));
        QVERIFY(picture > 0);
        if (asf) {
            // Replicated data: the object's size, then its time, before the fragment.
            const qsizetype at = bytes.lastIndexOf(testbytes::le32(uint32_t(jpeg.size())), picture);
            QVERIFY(at > 0 && picture - at < 16);
            bytes.replace(at, 4, claim);
        } else {
            const qsizetype at = bytes.lastIndexOf(QByteArray("\x46\x5c", 2), picture);
            QVERIFY(at > 0 && picture - at <= 10);
            bytes.replace(at + 2, picture - at - 2, claim);
        }
        QVERIFY(WriteFile(file, bytes));
        MediaTags tags;
        {
            const AddressSpaceLimit limit(qint64(platform::kMaxTagReadBytes));
            tags = platform::ReadFileTags(file);
        }
        QVERIFY(tags.cover.isEmpty());
    }

    void coverFileExtensions_data() {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpeg") << "image/jpeg"
                              << "jpg";
        QTest::newRow("png") << "image/png"
                             << "png";
        QTest::newRow("gif") << "image/gif"
                             << "gif";
        QTest::newRow("webp") << "image/webp"
                              << "webp";
        QTest::newRow("bmp") << "image/bmp"
                             << "bmp";
        // A type not in the list, the empty one included, still gets an extension, so a file name
        // can be formed from any cover.
        QTest::newRow("unknown") << "application/octet-stream"
                                 << "img";
        QTest::newRow("empty") << ""
                               << "img";
    }
    void coverFileExtensions() {
        QFETCH(QString, mimeType);
        QFETCH(QString, extension);
        QCOMPARE(platform::CoverFileExtension(mimeType), extension);
    }
};

// Without a GUI application the test needs no display.
QTEST_GUILESS_MAIN(TestTagReader)
#include "test_tagreader.moc"
