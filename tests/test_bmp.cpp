// The BMP reader: every depth and header kind gives the same picture and
// the same rectangles; anything malformed is "Bitmap image is not valid".
#include <QDir>
#include <QtTest>

#include "platform/errors.h"
#include "skin/bmpreader.h"
#include "skin/picture.h"
#include "skin/regionbuilder.h"
#include "tests/test_bmp_writer.h"

using bmptest::Format;

Q_DECLARE_METATYPE(Format)

namespace {

// 11 x 5, white cut-outs around black, grey and blue shapes.
QImage Picture(bool twoColours) {
    static const char* rows[] = {"..#######..", ".#########.", "###.###.###", "##..ggg..bb",
                                 "#.........#"};
    QImage image(11, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 11; ++x) {
            QRgb c = qRgb(0, 0, 0);
            switch (rows[y][x]) {
                case '.':
                    c = qRgb(255, 255, 255);
                    break;
                case 'g':
                    c = twoColours ? qRgb(0, 0, 0) : qRgb(128, 128, 128);
                    break;
                case 'b':
                    c = twoColours ? qRgb(0, 0, 0) : qRgb(0, 0, 248);
                    break;
                default:
                    break;
            }
            image.setPixel(x, y, c);
        }
    }
    return image;
}

skin::RegionRects Rects(const QImage& image) {
    return *skin::BuildRegion(image, qRgb(255, 255, 255), 0);
}

void put32At(QByteArray& b, int offset, qint64 v) {
    for (int i = 0; i < 4; ++i) {
        b[offset + i] = char((v >> (8 * i)) & 0xff);
    }
}

void put16At(QByteArray& b, int offset, int v) {
    b[offset] = char(v & 0xff);
    b[offset + 1] = char((v >> 8) & 0xff);
}

QByteArray Good(Format f = {}) {
    return bmptest::Write(Picture(f.bitCount == 1), f);
}

}  // namespace

class TestBmp : public QObject {
    Q_OBJECT

private slots:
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
    }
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
        const QImage image = ReadBmp(bytes);
        QCOMPARE(image.size(), QSize(2, 2));
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(0, 1), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(1, 1), qRgb(0, 0, 255));
        QVERIFY((Rects(image) == skin::RegionRects{{0, 0, 1, 1}, {1, 1, 2, 2}}));
    }

    void indexPastShortPaletteIsBlack() {
        QByteArray b = Good({8, 40, false, false, 2});
        // The first pixel of the top row (the last row in the file) gets index 7.
        const int offset = int(qFromLittleEndian<quint32>(b.constData() + 10));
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
        QTest::newRow("truncated pixels") << good.left(good.size() - 13);
        QTest::newRow("truncated 24-bit pixels") << good24.left(good24.size() - 20);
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
        QTest::newRow("height INT_MIN") << patched(good, 22, qint64(0x80000000));
        QTest::newRow("absurd width") << patched(good24, 18, 0x7fffffff);
        QTest::newRow("absurd height") << patched(good24, 22, 0x7fffffff);
        QTest::newRow("absurd top-down height") << patched(good24, 22, -0x7fffffff);
        QTest::newRow("width just past the limit") << patched(good24, 18, 16385);
        QTest::newRow("area past the limit, sides within")
            << patched(patched(good24, 18, 16384), 22, 16384 + 1);
        QTest::newRow("limit-sized picture, tiny file")
            << patched(patched(good24, 18, 16384), 22, 16384);
        QTest::newRow("pixel offset past the end") << patched(good, 10, good.size());
        QTest::newRow("pixel offset absurd") << patched(good, 10, 0xffffffff);
        QTest::newRow("pixel offset inside the headers") << patched(good, 10, 20);
        QTest::newRow("header size absurd") << patched(good, 14, 0xfffffff0);
        QTest::newRow("header size unknown") << patched(good, 14, 64);
        QTest::newRow("palette past the end") << patched(good, 46, 256).left(14 + 40 + 300);
        QTest::newRow("palette larger than the depth") << patched(good, 46, 257);
        QTest::newRow("4-bit palette of 17") << patched(Good({4, 40}), 46, 17);
        QTest::newRow("depth 7") << patched(good, 28, 7, 2);
        QTest::newRow("depth 0") << patched(good, 28, 0, 2);
        QTest::newRow("planes 2") << patched(good, 26, 2, 2);
        QTest::newRow("run-length compressed") << patched(good, 30, 1);
        QTest::newRow("unknown compression") << patched(good, 30, 99);
        QTest::newRow("bit fields at 8 bits") << patched(good, 30, 3);
        QTest::newRow("bit fields not contiguous")
            << patched(Good({32, 40, false, true}), 54, 0x00ff00ff);
        QTest::newRow("bit fields past the end") << Good({32, 40, false, true}).left(60);
        QTest::newRow("core header at 16 bits") << patched(Good({24, 12}), 24, 16, 2);
        QTest::newRow("core header truncated") << Good({8, 12}).left(20);
    }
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
        f.write(Good().left(40));
        f.close();
        TPicture picture;
        picture.setBitmap(Picture(false));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, picture.LoadFromFile(bad));
        QVERIFY(picture.HasBitmap());
        QCOMPARE(picture.Image(), Picture(false));
    }

    void missingFile() {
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
        QCOMPARE(ours, qt.convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(TestBmp)
#include "test_bmp.moc"
