// The BMP reader: every depth and header kind gives the same picture and
// the same rectangles; anything malformed is "Bitmap image is not valid".
#include <QDir>
#include <QtTest>

#include "skin/bmpreader.h"
#include "skin/picture.h"
#include "skin/regionbuilder.h"
#include "system/errors.h"
#include "tests/addresslimit.h"
#include "tests/test_bmp_variants.h"
#include "tests/test_bmp_writer.h"

using bmptest::Format;

// Builds bitmap files in memory, or has ImageMagick's convert write them, and checks what ReadBmp
// and ReadBmpFile make of them. Good files come from bmptest::Write, RleFile or hex strings; bad
// ones are good ones patched or cut at known offsets. Results are compared as pixels where the
// depth keeps the colours, and as the rectangles BuildRegion finds where it may not. Bad input has
// to end in EInvalidGraphic with one fixed message. Tests that read shipped files need
// OMP_SOURCE_DIR to point at the source tree.
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(QList<QList<int>>)

namespace {

// 11 x 5, white cut-outs around black, grey and blue shapes.
QImage Picture(bool twoColours) {
    // Eleven columns make row padding matter: 8 bits take 11 bytes and pad to 12, 24 bits take 33
    // and pad to 36. The rows differ from each other, so a picture read upside down does not
    // match.
    static const char* rows[] = {"..#######..", ".#########.", "###.###.###", "##..ggg..bb",
                                 "#.........#"};
    // A new QImage holds undefined pixels, so the loops below must set each one. RGB32 is also the
    // format depths() expects from the reader, and comparing two images compares their formats
    // too.
    QImage image(11, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 11; ++x) {
            QRgb c = qRgb(0, 0, 0);
            switch (rows[y][x]) {
                case '.':
                    c = qRgb(255, 255, 255);
                    break;
                case 'g':
                    // With two colours, grey and blue fold into black, so a 1-bit palette can hold
                    // the picture. Row 3 then reads "##..###..##" and the cut-outs stay where they
                    // were.
                    c = twoColours ? qRgb(0, 0, 0) : qRgb(128, 128, 128);
                    break;
                case 'b':
                    c = twoColours ? qRgb(0, 0, 0) : qRgb(0, 0, 248);
                    break;
                // Only '#' gets here and keeps the black that c started with.
                default:
                    break;
            }
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// White is the colour left out of the region. The result is dereferenced unchecked, so BuildRegion
// must have one to give for the images passed here.
skin::RegionRects Rects(const QImage& image) {
    return *skin::BuildRegion(image, qRgb(255, 255, 255), 0);
}

// Overwrites four bytes, lowest first, and needs them to exist already. The value is 64 bits wide
// so that 0xffffffff and -0x7fffffff can both be passed; only the low 32 bits are stored. For
// example 16385 becomes 01 40 00 00 and -11 becomes f5 ff ff ff.
void put32At(QByteArray& b, int offset, qint64 v) {
    for (int i = 0; i < 4; ++i) {
        b[offset + i] = char((v >> (8 * i)) & 0xff);
    }
}

// For the two-byte header fields. Planes sit at 26 and the depth at 28, so a four-byte write to
// the planes would spoil the depth as well.
void put16At(QByteArray& b, int offset, int v) {
    b[offset] = char(v & 0xff);
    b[offset + 1] = char((v >> 8) & 0xff);
}

// One bit per pixel gets the two-colour picture, since its palette has no room for grey and blue.
QByteArray Good(Format f = {}) {
    return bmptest::Write(Picture(f.bitCount == 1), f);
}

// A run-length file of `width` x `height` (negative: top-down) at 4 or 8
// bits over `rle` (hex); palette entry i is grey i.
QByteArray RleFile(int bitCount, int width, int height, const char* rle) {
    using bmptest::put16;
    using bmptest::put32;
    // The info header is built first because the file header in front of it needs the sizes of
    // both the info part and the pixel data.
    QByteArray info;
    put32(info, 40);
    put32(info, width);
    put32(info, height);
    put16(info, 1);
    put16(info, bitCount);
    // Compression 1 is RLE8 and 2 is RLE4. It has to agree with the depth, as the "RLE8 at 4 bits"
    // and "RLE4 at 8 bits" rows of invalid_data() show.
    put32(info, bitCount == 8 ? 1 : 2);
    put32(info, 0);
    put32(info, 2835);
    put32(info, 2835);
    // Zero colours used means a full palette, which is what the loop below writes: 256 entries at
    // 8 bits, 16 at 4 bits.
    put32(info, 0);
    put32(info, 0);
    // Each entry is blue, green, red and a spare byte. With all three channels equal to i, a
    // pixel's red level gives its index back, and Indices() depends on that.
    for (int i = 0; i < (1 << bitCount); ++i) {
        info.append(char(i)).append(char(i)).append(char(i)).append('\0');
    }
    // fromHex skips characters that are not hex digits, so the spaces in the callers' strings only
    // group the runs.
    const QByteArray bits = QByteArray::fromHex(rle);
    QByteArray file("BM");
    put32(file, 14 + info.size() + bits.size());
    put32(file, 0);
    // The pixels start right after the palette: 14 + 40 + 1024 = 1078 at 8 bits, 14 + 40 + 64 =
    // 118 at 4 bits.
    put32(file, 14 + info.size());
    return file + info + bits;
}

// The picture's palette indices (its grey levels), top row first.
QList<QList<int>> Indices(const QImage& image) {
    // Works only for pictures made by RleFile, whose palette maps index i to grey i.
    QList<QList<int>> rows;
    for (int y = 0; y < image.height(); ++y) {
        QList<int> row;
        for (int x = 0; x < image.width(); ++x) {
            row << qRed(image.pixel(x, y));
        }
        rows << row;
    }
    return rows;
}

using Rows = QList<QList<int>>;

}  // namespace

// Qt Test runs the private slots, and a slot whose name ends in _data fills the table for the test
// of the same name, which then runs once for each row.
class TestBmp : public QObject {
    Q_OBJECT

private slots:
    // The Format fields are positional: depth, header size, top-down, bit fields, palette entries,
    // run-length. Fields left out keep the defaults of Format.
    void depths_data() {
        QTest::addColumn<Format>("format");
        QTest::addColumn<bool>("exactColours");
        QTest::newRow("1 bit") << Format{1, 40} << true;
        QTest::newRow("1 bit, 12-byte header") << Format{1, 12} << true;
        QTest::newRow("4 bits") << Format{4, 40} << true;
        QTest::newRow("4 bits, short palette") << Format{4, 40, false, false, 5} << true;
        QTest::newRow("8 bits") << Format{8, 40} << true;
        QTest::newRow("8 bits, 12-byte header") << Format{8, 12} << true;
        QTest::newRow("8 bits, V4 header") << Format{8, 108} << true;
        QTest::newRow("8 bits, top-down") << Format{8, 40, true} << true;
        // Sixteen-bit pixels keep five or six bits per channel, so a colour need not come back
        // unchanged. Such rows compare only format, size and rectangles, which still requires
        // white to be recognised as white.
        QTest::newRow("16 bits 5-5-5") << Format{16, 40} << false;
        QTest::newRow("16 bits 5-6-5 bit fields") << Format{16, 40, false, true} << false;
        QTest::newRow("24 bits") << Format{24, 40} << true;
        QTest::newRow("24 bits, 12-byte header") << Format{24, 12} << true;
        QTest::newRow("24 bits, top-down") << Format{24, 40, true} << true;
        QTest::newRow("32 bits") << Format{32, 40} << true;
        QTest::newRow("32 bits, bit fields after the header")
            << Format{32, 40, false, true} << true;
        QTest::newRow("32 bits, V5 header with bit fields") << Format{32, 124, false, true} << true;
        QTest::newRow("32 bits, 52-byte header") << Format{32, 52, true, true} << true;
        QTest::newRow("8 bits, RLE8") << Format{8, 40, false, false, 0, true} << true;
        QTest::newRow("8 bits, RLE8, top-down") << Format{8, 40, true, false, 0, true} << true;
        QTest::newRow("8 bits, RLE8, V5 header") << Format{8, 124, false, false, 0, true} << true;
        QTest::newRow("4 bits, RLE4") << Format{4, 40, false, false, 0, true} << true;
        QTest::newRow("4 bits, RLE4, short palette")
            << Format{4, 40, false, false, 5, true} << true;
    }
    // The rectangles are compared for each row, exact or not, because they are what a skin's shape
    // is made from.
    void depths() {
        QFETCH(Format, format);
        QFETCH(bool, exactColours);
        const QImage source = Picture(format.bitCount == 1);
        const QImage read = ReadBmp(bmptest::Write(source, format));
        QCOMPARE(read.format(), QImage::Format_RGB32);
        QCOMPARE(read.size(), source.size());
        if (exactColours) {
            QCOMPARE(read, source);
        }
        QVERIFY(Rects(read) == Rects(source));
        // Two empty regions would be equal, so the comparison above proves something only if the
        // region holds rectangles.
        QVERIFY(!Rects(read).empty());
    }

    // A 12-byte-header picture written out by hand: 2 x 2, 24 bits.
    void coreHeaderByHand() {
        const QByteArray bytes = QByteArray::fromHex(
            "424d"      // "BM"
            "36000000"  // file size
            "00000000"
            "1a000000"  // pixels at 26
            "0c000000"  // 12-byte header
            "0200"
            "0200"
            "0100"
            "1800"
            // bottom row: white, blue; padded to 8 bytes
            "ffffff"
            "ff0000"
            "0000"
            // top row: black, white
            "000000"
            "ffffff"
            "0000");
        // These bytes do not pass through bmptest::Write, so a misreading shared by the writer and
        // the reader would show here.
        const QImage image = ReadBmp(bytes);
        QCOMPARE(image.size(), QSize(2, 2));
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(0, 1), qRgb(255, 255, 255));
        // Pixels are stored blue, green, red, so ff0000 in the file is blue. It stands in the
        // first stored row, which is the bottom one.
        QCOMPARE(image.pixel(1, 1), qRgb(0, 0, 255));
        // Right and bottom are exclusive: the black pixel at (0, 0) is {0, 0, 1, 1} and the blue
        // one at (1, 1) is {1, 1, 2, 2}. They touch only at a corner and stay separate.
        QVERIFY((Rects(image) == skin::RegionRects{{0, 0, 1, 1}, {1, 1, 2, 2}}));
    }

    // Run-length data written by hand: each kind of run, and the pixels the
    // runs skip (index 0).
    void rleByHand_data() {
        // The data is read in byte pairs. A first byte above 0 is a count and the second the index
        // to repeat. After a first byte of 0, 0 ends the line, 1 ends the picture, 2 moves by the
        // next two bytes, and 3 or more is the number of literal pixels, padded to an even number
        // of bytes.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");  // top row first
        QTest::newRow("RLE8 encoded runs, end of line")
            << RleFile(8, 3, 2, "0305 0000 0101 0202 0000 0001") << Rows{{1, 2, 2}, {5, 5, 5}};
        // 0003 announces three literal bytes, 07 08 09. The 00 after them is padding and no pixel,
        // and 0109 then fills the fourth column.
        QTest::newRow("RLE8 absolute run, odd length padded")
            << RleFile(8, 4, 1, "0003 070809 00 0109 0001") << Rows{{7, 8, 9, 9}};
        // After 0105 the position is column 1 of the bottom row. The move of 2 right and 1 up
        // leads to column 3 of the middle row, where 6 lands.
        QTest::newRow("RLE8 move right and up") << RleFile(8, 4, 3, "0105 0002 0201 0106 0001")
                                                << Rows{{0, 0, 0, 0}, {0, 0, 0, 6}, {5, 0, 0, 0}};
        QTest::newRow("RLE8 end of picture leaves the rest 0")
            << RleFile(8, 2, 2, "0203 0001") << Rows{{0, 0}, {3, 3}};
        QTest::newRow("RLE8 short line, end of line")
            << RleFile(8, 3, 2, "0104 0000 0205 0001") << Rows{{5, 5, 0}, {4, 0, 0}};
        // An end of line may step past the last row as long as only the end of the picture
        // follows. invalid_data() holds the cases where a pixel or a second end of line comes
        // instead.
        QTest::newRow("RLE8 end of line after the last row")
            << RleFile(8, 1, 1, "0107 0000 0001") << Rows{{7}};
        QTest::newRow("RLE8 top-down")
            << RleFile(8, 1, -2, "0104 0000 0105 0000 0001") << Rows{{4}, {5}};
        // ImageMagick runs each row on over its padding.
        QTest::newRow("RLE8 encoded run past the row's end is cut")
            << RleFile(8, 3, 2, "0401 0000 0102 0203 0203 0000 0001") << Rows{{2, 3, 3}, {1, 1, 1}};
        // The third literal has no column and is dropped, but its byte and the padding byte still
        // have to be consumed, or the end marker would be read out of step.
        QTest::newRow("RLE8 absolute run past the row's end is cut")
            << RleFile(8, 2, 1, "0003 010203 00 0001") << Rows{{1, 2}};
        QTest::newRow("RLE4 absolute run past the row's end is cut")
            << RleFile(4, 2, 1, "0003 1230 0001") << Rows{{1, 2}};
        // The byte 12 holds two indices used in turn, so a count of five gives 1, 2, 1, 2, 1.
        QTest::newRow("RLE4 encoded run alternates")
            << RleFile(4, 5, 1, "0512 0001") << Rows{{1, 2, 1, 2, 1}};
        QTest::newRow("RLE4 absolute run of 3, one word")
            << RleFile(4, 3, 1, "0003 abc0 0001") << Rows{{10, 11, 12}};
        // Five 4-bit pixels take three bytes, 12 34 50, so one padding byte follows. The low half
        // of 50 is unused, and 01ff then adds a single pixel of index 15.
        QTest::newRow("RLE4 absolute run of 5, padded")
            << RleFile(4, 6, 1, "0005 123450 00 01ff 0001") << Rows{{1, 2, 3, 4, 5, 15}};
        QTest::newRow("RLE4 move")
            << RleFile(4, 3, 2, "0002 0201 0177 0001") << Rows{{0, 0, 7}, {0, 0, 0}};
    }
    void rleByHand() {
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        QCOMPARE(Indices(ReadBmp(bytes)), rows);
    }

    // Each variant ImageMagick writes for the shipped skins reads as the
    // same picture saved uncompressed at 24 bits, and (unless quantised to
    // two colours) keeps the shipped skin's shape.
    void imageMagickVariants_data() {
        // A row carries the variant's index, which imageMagickVariants() looks up in a newly built
        // list, so the list must keep the same order from call to call.
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("variant");
        const auto variants = bmptest::ImageMagickVariants();
        for (const char* skin : {"mpskin.bmp", "mpfskin.bmp"}) {
            for (int i = 0; i < variants.size(); ++i) {
                QTest::addRow("%s, %s", skin, variants[i].name) << QString::fromLatin1(skin) << i;
            }
        }
    }
    void imageMagickVariants() {
        QFETCH(QString, skin);
        QFETCH(int, variant);
        const bmptest::Variant v = bmptest::ImageMagickVariants()[variant];
        const QString shipped =
            qEnvironmentVariable("OMP_SOURCE_DIR") + QStringLiteral("/resources/skins/") + skin;
        QTemporaryDir dir;
        const QString written = dir.filePath(QStringLiteral("variant.bmp"));
        const QString plain = dir.filePath(QStringLiteral("plain.bmp"));
        QString error;
        QVERIFY2(bmptest::WriteVariant(shipped, v, written, &error), qPrintable(error));
        const bmptest::Variant uncompressed{
            "24 bits", {"-type", "TrueColor", "-compress", "None"}, "BMP3"};
        // The reference is made from the variant and not from the shipped skin. Colours lost in
        // quantising are then lost on both sides, and a difference can only come from how the two
        // files are written and read.
        QVERIFY2(bmptest::WriteVariant(written, uncompressed, plain, &error), qPrintable(error));
        const QImage read = ReadBmpFile(written);
        const QImage reference = ReadBmpFile(plain);
        QCOMPARE(read.size(), reference.size());
        QVERIFY(Rects(read) == Rects(reference));
        // Against the shipped skin the shape is compared only where the colours survive well
        // enough to keep the cut-out white apart from the rest.
        if (!v.mayLoseColour) {
            QVERIFY(Rects(read) == Rects(ReadBmpFile(shipped)));
        }
    }

    void indexPastShortPaletteIsBlack() {
        QByteArray b = Good({8, 40, false, false, 2});
        // The first pixel of the top row (the last row in the file) gets index 7.
        const int offset = int(qFromLittleEndian<quint32>(b.constData() + 10));
        // Eleven one-byte pixels round up to 12, so the byte patched below is 48 past the pixel
        // start. That pixel is white in the source picture, so black can only come from the
        // missing palette entry.
        const int stride = 12;
        b[offset + 4 * stride] = char(7);
        QCOMPARE(ReadBmp(b).pixel(0, 0), qRgb(0, 0, 0));
    }

    void invalid_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = Good({8, 40});
        const QByteArray good24 = Good({24, 40});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only the magic") << QByteArray("BM");
        QTest::newRow("wrong magic") << QByteArray("MB" + good.mid(2));
        QTest::newRow("PNG") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
        QTest::newRow("truncated file header") << good.left(10);
        QTest::newRow("truncated info header") << good.left(30);
        QTest::newRow("truncated palette") << good.left(14 + 40 + 100);
        // Thirteen bytes are one padded row of 12 and one byte more, so real pixels are missing
        // and not just padding.
        QTest::newRow("truncated pixels") << good.left(good.size() - 13);
        QTest::newRow("truncated 24-bit pixels") << good24.left(good24.size() - 20);
        // Takes its array by value, so `good` stays intact for the later rows and calls can be
        // nested. Offsets used with the 40-byte header are 10 pixel start, 14 header size, 18
        // width, 22 height, 26 planes, 28 depth, 30 compression and 46 palette count.
        auto patched = [](QByteArray b, int at, qint64 v, int bytes = 4) {
            if (bytes == 2) {
                put16At(b, at, int(v));
            } else {
                put32At(b, at, v);
            }
            return b;
        };
        QTest::newRow("width 0") << patched(good, 18, 0);
        QTest::newRow("height 0") << patched(good, 22, 0);
        QTest::newRow("negative width") << patched(good, 18, -11);
        // This height has no positive counterpart in 32 bits, so it cannot simply be negated like
        // that of another top-down picture.
        QTest::newRow("height INT_MIN") << patched(good, 22, qint64(0x80000000));
        QTest::newRow("absurd width") << patched(good24, 18, 0x7fffffff);
        QTest::newRow("absurd height") << patched(good24, 22, 0x7fffffff);
        QTest::newRow("absurd top-down height") << patched(good24, 22, -0x7fffffff);
        QTest::newRow("width just past the limit") << patched(good24, 18, 16385);
        QTest::newRow("area past the limit, sides within")
            << patched(patched(good24, 18, 16384), 22, 16384 + 1);
        QTest::newRow("limit-sized picture, tiny file")
            << patched(patched(good24, 18, 16384), 22, 16384);
        // An offset equal to the file size leaves no bytes at all for the pixels.
        QTest::newRow("pixel offset past the end") << patched(good, 10, good.size());
        QTest::newRow("pixel offset absurd") << patched(good, 10, 0xffffffff);
        QTest::newRow("pixel offset inside the headers") << patched(good, 10, 20);
        QTest::newRow("header size absurd") << patched(good, 14, 0xfffffff0);
        QTest::newRow("header size unknown") << patched(good, 14, 64);
        // 256 entries need 1024 bytes, and the cut leaves 300 after the headers.
        QTest::newRow("palette past the end") << patched(good, 46, 256).left(14 + 40 + 300);
        QTest::newRow("palette larger than the depth") << patched(good, 46, 257);
        QTest::newRow("4-bit palette of 17") << patched(Good({4, 40}), 46, 17);
        QTest::newRow("depth 7") << patched(good, 28, 7, 2);
        QTest::newRow("depth 0") << patched(good, 28, 0, 2);
        QTest::newRow("planes 2") << patched(good, 26, 2, 2);
        QTest::newRow("RLE8 at 4 bits") << patched(Good({4, 40}), 30, 1);
        QTest::newRow("RLE4 at 8 bits") << patched(good, 30, 2);
        QTest::newRow("RLE8 at 24 bits") << patched(good24, 30, 1);
        // 8192 x 8193 is 67117056 pixels, one row more than 8192 x 8192.
        QTest::newRow("pixel count past the limit, sides within")
            << patched(patched(good24, 18, 8192), 22, 8193);
        QTest::newRow("RLE absolute run past the data") << RleFile(8, 8, 1, "0005 0102");
        // The three literals are present, but the odd count calls for a padding byte, and the data
        // ends before it.
        QTest::newRow("RLE absolute run without its padding") << RleFile(8, 8, 1, "0003 010203");
        QTest::newRow("RLE move past the right") << RleFile(8, 2, 1, "0002 0300 0001");
        QTest::newRow("RLE move past the top") << RleFile(8, 2, 2, "0002 0003 0001");
        QTest::newRow("RLE move cut short") << RleFile(8, 2, 2, "0002 01");
        // The end of line leaves the only row, and the run of one pixel then has no row to go to.
        QTest::newRow("RLE run above the top row") << RleFile(8, 1, 1, "0000 0101 0001");
        QTest::newRow("RLE end of line above the top row") << RleFile(8, 1, 1, "0000 0000 0001");
        QTest::newRow("RLE no end of picture") << RleFile(8, 2, 1, "0201 0000");
        QTest::newRow("RLE no data") << RleFile(8, 2, 1, "");
        QTest::newRow("RLE odd byte at the end") << RleFile(8, 2, 1, "0201 00");
        // Two bytes of data may make at most 512 pixels.
        QTest::newRow("RLE picture larger than its data allows") << RleFile(8, 513, 1, "0001");
        QTest::newRow("RLE huge picture, tiny data") << RleFile(8, 16384, 4096, "0001");
        QTest::newRow("RLE4 huge picture, tiny data") << RleFile(4, 8192, 8192, "00020202");
        QTest::newRow("unknown compression") << patched(good, 30, 99);
        QTest::newRow("bit fields at 8 bits") << patched(good, 30, 3);
        // Offset 54 is the first colour mask, right behind the 40-byte header. 0x00ff00ff has a
        // gap between its set bits, so it describes no single channel.
        QTest::newRow("bit fields not contiguous")
            << patched(Good({32, 40, false, true}), 54, 0x00ff00ff);
        QTest::newRow("bit fields past the end") << Good({32, 40, false, true}).left(60);
        // In the 12-byte header the depth is at 24, not 28.
        QTest::newRow("core header at 16 bits") << patched(Good({24, 12}), 24, 16, 2);
        QTest::newRow("core header truncated") << Good({8, 12}).left(20);
    }
    void largestRlePictureForItsData() {
        // One byte pair is allowed 512 pixels, whether as 512 x 1 or 16 x 32. A width of 513 over
        // the same data is rejected in invalid_data().
        QCOMPARE(ReadBmp(RleFile(8, 512, 1, "0001")).size(), QSize(512, 1));
        QCOMPARE(ReadBmp(RleFile(8, 16, 32, "0001")).size(), QSize(16, 32));
    }

    // Only EInvalidGraphic is caught, so running out of memory on an absurd size does not count as
    // a proper refusal.
    void invalid() {
        QFETCH(QByteArray, bytes);
        try {
            ReadBmp(bytes);
            QFAIL("accepted");
        } catch (const EInvalidGraphic& e) {
            QCOMPARE(e.message(), texts::kBitmapNotValid);
        }
    }

    // Inputs the fuzzer found, kept as regression cases.
    void fuzzFindings() {
        const QDir dir(qEnvironmentVariable("OMP_SOURCE_DIR") +
                       QStringLiteral("/tests/data/skin/fuzz"));
        const QStringList files = dir.entryList(QDir::Files);
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            try {
                // Either outcome is accepted, a picture that is not null or the usual error. A
                // file added to the folder is picked up without a change here.
                const QImage image = ReadBmp(file.readAll());
                QVERIFY2(!image.isNull(), qPrintable(name));
            } catch (const EInvalidGraphic& e) {
                QCOMPARE(e.message(), texts::kBitmapNotValid);
            }
        }
    }

    void badFileKeepsPicture() {
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.BMP"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Forty bytes end inside the headers, so loading must fail. The file is closed before it
        // is read so that the buffered bytes are on disk.
        f.write(Good().left(40));
        f.close();
        TPicture picture;
        picture.setBitmap(Picture(false));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, picture.LoadFromFile(bad));
        QVERIFY(picture.HasBitmap());
        QCOMPARE(picture.Image(), Picture(false));
    }

    void missingFile() {
        // A file that cannot be opened is an input/output error and not an invalid picture.
        QVERIFY_THROWS_EXCEPTION(EInOutError, ReadBmpFile(QStringLiteral("/nonexistent/x.bmp")));
    }

    void defaultArtworkReads_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        const QString src = qEnvironmentVariable("OMP_SOURCE_DIR") + QStringLiteral("/resources/");
        QTest::newRow("main skin") << src + "skins/mpskin.bmp" << QSize(274, 117);
        QTest::newRow("file list skin") << src + "skins/mpfskin.bmp" << QSize(194, 296);
        QTest::newRow("splash mask") << src + "splash/splash_mask.bmp" << QSize(353, 191);
        QTest::newRow("rainbow") << src + "splash/rainbow.bmp" << QSize(346, 1);
    }
    void defaultArtworkReads() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage ours = ReadBmpFile(path);
        QCOMPARE(ours.size(), size);
        QImage qt(path);
        // Qt's own BMP reader serves as the second opinion. Its image is converted first because
        // images of different formats never compare equal.
        QCOMPARE(ours, qt.convertToFormat(QImage::Format_RGB32));
    }

    // A user's `ulimit -v` leaves room for the skin, not for the largest
    // picture the reader would accept.
    void skinReadsUnderAnAddressSpaceLimit() {
        const QString skin =
            qEnvironmentVariable("OMP_SOURCE_DIR") + QStringLiteral("/resources/skins/mpskin.bmp");
        const QImage free = ReadBmpFile(skin);
        // 64 MiB is plenty for the skin, which takes 274 x 117 x 4 = 128232 bytes as RGB32, but a
        // picture of 8192 x 8192 would take 256 MiB.
        AddressSpaceLimit limit(64 << 20);
        if (!limit.active()) {
            QSKIP("no address-space limit here (AddressSanitizer)");
        }
        QImage limited;
        try {
            limited = ReadBmpFile(skin);
        } catch (const std::bad_alloc&) {
            QFAIL("reading a 94 KiB skin ran out of address space");
        }
        QCOMPARE(limited, free);
    }
};

QTEST_MAIN(TestBmp)
#include "test_bmp.moc"
