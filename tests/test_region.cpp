// The region builder: rows of kept pixels as rectangles, the batch that
// collects them, and the same rectangles from every kind of BMP source.
#include <QApplication>
#include <QPalette>
#include <QtTest>

#include "skin/bmpreader.h"
#include "skin/regionbuilder.h"
#include "skin/shapedimage.h"
#include "skin/windowregion.h"

using skin::BuildRegion;
using skin::RectangleBatch;
using skin::RegionRect;
using skin::RegionRects;

namespace {

// A picture from rows of characters: '.' white, '#' black, 'r' (254,255,255),
// 'g' (255,254,255), 'b' (255,255,254).
QImage Picture(const QStringList& rows) {
    // The first row sets the width, so the other rows must be at least as long or the indexing
    // below runs past their end. An empty list gives a 0x0 image, which Qt treats as null.
    const int width = rows.isEmpty() ? 0 : int(rows.first().size());
    QImage image(width, int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < width; ++x) {
            // Black is the starting value, so '#' and any character without a case of its own end
            // up black.
            QRgb c = qRgb(0, 0, 0);
            switch (rows[y][x].toLatin1()) {
                case '.':
                    c = qRgb(255, 255, 255);
                    break;
                case 'r':
                    c = qRgb(254, 255, 255);
                    break;
                case 'g':
                    c = qRgb(255, 254, 255);
                    break;
                case 'b':
                    c = qRgb(255, 255, 254);
                    break;
                default:
                    break;
            }
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// Rectangles as text: "y:left-right" for each, right exclusive, space-separated.
QString Text(const RegionRects& rects) {
    QStringList parts;
    for (const RegionRect& r : rects) {
        // The text form has no room for the height, so a rectangle that isn't one row tall adds a
        // word that no expected string contains.
        if (r.bottom != r.top + 1) {
            parts << QStringLiteral("bad-height");
        }
        // For example, left 2, top 0, right 4 becomes "0:2-4", which covers pixels 2 and 3.
        parts << QStringLiteral("%1:%2-%3").arg(r.top).arg(r.left).arg(r.right);
    }
    return parts.join(u' ');
}

// Keeps two outcomes apart: "none" when no region could be built, and an empty string when there
// is a region without rectangles. The defaults cut pure white only.
QString Built(const QImage& image, QRgb colour = qRgb(255, 255, 255), uint8_t tolerance = 0) {
    const auto rects = BuildRegion(image, colour, tolerance);
    return rects ? Text(*rects) : QStringLiteral("none");
}

}  // namespace

// Most cases draw a tiny picture, build its region and compare the result as text. The batch is
// also tested alone, and large pictures check that splitting the work into batches leaves the
// result unchanged.
class TestRegion : public QObject {
    Q_OBJECT

private slots:
    void rows_data() {
        QTest::addColumn<QStringList>("picture");
        QTest::addColumn<QString>("rects");
        QTest::newRow("all transparent: no area") << QStringList{"....", "...."} << QString();
        // Rectangles are not merged downwards, even when neighbouring rows have the same span.
        QTest::newRow("none transparent: one per row")
            << QStringList{"###", "###", "###"} << "0:0-3 1:0-3 2:0-3";
        QTest::newRow("alternating: one pixel each")
            << QStringList{"#.#.#."} << "0:0-1 0:2-3 0:4-5";
        // A run still open at the end of a row must be closed there, with the width as its
        // exclusive right edge.
        QTest::newRow("run reaching the right edge")
            << QStringList{"..##", "#..#"} << "0:2-4 1:0-1 1:3-4";
        QTest::newRow("single pixel picture") << QStringList{"#"} << "0:0-1";
        // With tolerance 0 a difference of one in a single channel keeps the pixel, so all three
        // channels have to be compared.
        QTest::newRow("one step off white is kept, each channel")
            << QStringList{"r.g.b"} << "0:0-1 0:2-3 0:4-5";
        QTest::newRow("one step off joins a run") << QStringList{".#r#."} << "0:1-4";
        QTest::newRow("rows from the top") << QStringList{"#...", "....", "...#"} << "0:0-1 2:3-4";
    }
    void rows() {
        QFETCH(QStringList, picture);
        QFETCH(QString, rects);
        QCOMPARE(Built(Picture(picture)), rects);
    }

    // Both entry points are covered, a null image and a row source with nothing in it. Each must
    // return no result, as opposed to an empty list.
    void noPictureNoRegion() {
        QCOMPARE(Built(QImage()), QStringLiteral("none"));
        QVERIFY(!BuildRegion(skin::PixelRows{}, qRgb(255, 255, 255), 0));
    }

    void otherColourAndTolerance_data() {
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<QString>("rects");
        // The row: white, (254,255,255), (255,254,255), (255,255,254), black.
        QTest::newRow("black cut, white kept") << qRgb(0, 0, 0) << 0 << "0:0-4";
        // The cut range in each channel runs from 254 to 254 + 1 = 255, which takes in the first
        // four pixels and leaves black.
        QTest::newRow("tolerance 1 from one below white") << qRgb(254, 254, 254) << 1 << "0:4-5";
        // 250 + 255 has to stop at 255. Wrapped to a byte it would be 249, below the lower limit,
        // and nothing would be cut.
        QTest::newRow("tolerance caps at 255") << qRgb(250, 250, 250) << 255 << "0:4-5";
        // The tolerance reaches upwards only. From 255 there is no room above, so even 255 cuts
        // pure white alone and the pixels with a 254 stay.
        QTest::newRow("range starts at the colour") << qRgb(255, 255, 255) << 255 << "0:1-5";
    }
    void otherColourAndTolerance() {
        QFETCH(QRgb, colour);
        QFETCH(int, tolerance);
        QFETCH(QString, rects);
        QCOMPARE(Built(Picture({".rgb#"}), colour, uint8_t(tolerance)), rects);
    }

    // Two whites with alpha 0 and 255 must both be cut, so the comparison may look at red, green
    // and blue only.
    void topByteIgnored() {
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(255, 255, 255, 0));
        image.setPixel(1, 0, qRgba(255, 255, 255, 255));
        QCOMPARE(Built(image), QString());
    }

    void batchGrowsAndEmpties() {
        RectangleBatch batch;
        QCOMPARE(batch.capacity(), 100);
        QCOMPARE(batch.count(), 0);
        // An empty bound starts with its minimums at the largest int and its maximums at 0, so the
        // first rectangle added replaces them.
        QCOMPARE(batch.bound(), (RegionRect{2147483647, 2147483647, 0, 0}));
        for (int i = 0; i < 100; ++i) {
            batch.Add({i, 5, i + 1, 6});
        }
        QCOMPARE(batch.capacity(), 100);
        // The 101st rectangle is the first that doesn't fit, and storage grows by 100. It also
        // widens the bound to right 201 and bottom 8, while left 0 and top 5 come from the earlier
        // ones.
        batch.Add({200, 7, 201, 8});
        QCOMPARE(batch.capacity(), 200);
        QCOMPARE(batch.count(), 101);
        QCOMPARE(batch.bound(), (RegionRect{0, 5, 201, 8}));
        for (int i = batch.count(); i < RectangleBatch::kFlushAt; ++i) {
            QVERIFY(!batch.Full());
            batch.Add({0, 9, 1, 10});
        }
        QVERIFY(batch.Full());
        QCOMPARE(batch.capacity(), 2000);
        // Clearing resets the count and the bound but keeps the storage, so a batch used again
        // after a flush need not grow anew.
        batch.Clear();
        QCOMPARE(batch.count(), 0);
        QCOMPARE(batch.capacity(), 2000);
        QCOMPARE(batch.bound(), (RegionRect{2147483647, 2147483647, 0, 0}));
    }

    // Runs across many rows and batches give the region one batch would.
    void manyRunsSameAsOneBatch_data() {
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("flushes");
        QTest::newRow("1999 runs: merged only at the end") << 1999 << 0;
        QTest::newRow("2000th run flushes") << 2000 << 1;
        QTest::newRow("2001 runs: one flush and a rest") << 2001 << 1;
        // The second flush takes the last run, so the final merge has an empty batch to deal with.
        QTest::newRow("4000 runs: two flushes, empty rest") << 4000 << 2;
        // Four flushes use up 8000 runs and leave 1999, one short of a fifth.
        QTest::newRow("9999 runs") << 9999 << 4;
    }
    void manyRunsSameAsOneBatch() {
        QFETCH(int, runs);
        QFETCH(int, flushes);
        // 50 runs a row: kept pixel at each even x.
        const int width = 100;
        // Rounds up so that a partly filled last row gets its place: 2001 runs need 41 rows.
        const int height = (runs + 49) / 50;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(255, 255, 255));
        RegionRects expected;
        for (int i = 0; i < runs; ++i) {
            // Odd columns stay white and separate the runs. Run 51, for instance, lands at x = 2,
            // y = 1.
            const int x = (i % 50) * 2;
            const int y = i / 50;
            image.setPixel(x, y, qRgb(10, 20, 30));
            expected.push_back({x, y, x + 1, y + 1});
        }
        skin::BuildStats stats;
        const auto rects = BuildRegion(image, qRgb(255, 255, 255), 0, &stats);
        QVERIFY(rects);
        QCOMPARE(stats.flushes, flushes);
        QVERIFY(stats.maxCapacity <= 2000);
        // Storage grows in hundreds and stops at 2000: 1999 runs round up to (1999 + 99) / 100 *
        // 100 = 2000, and 9999 runs are first limited to 2000.
        QCOMPARE(stats.maxCapacity, std::min(2000, ((std::min(runs, 2000) + 99) / 100) * 100));
        QCOMPARE(rects->size(), expected.size());
        QVERIFY(*rects == expected);
        QRegion one;
        for (const RegionRect& r : expected) {
            one += QRect(r.left, r.top, r.right - r.left, 1);
        }
        // The exclusive-or of two regions is empty exactly when they cover the same pixels,
        // however each is divided into rectangles.
        QVERIFY((skin::ToQRegion(*rects) ^ one).isEmpty());
    }

    // A system colour is turned into RGB when the region is built.
    void systemColourResolvedAtShaping() {
        QPalette pal = QApplication::palette();
        pal.setColor(QPalette::Button, QColor(1, 2, 3));
        QApplication::setPalette(pal);
        // Taken once and reused after the palette changes. The results differ below because
        // ColorToRGB looks the colour up at each call: first the middle pixel is cut, then the
        // last.
        const TColor btnFace = SystemColor(15);
        QImage image = Picture({"###"});
        image.setPixel(1, 0, qRgb(1, 2, 3));
        image.setPixel(2, 0, qRgb(4, 5, 6));
        QCOMPARE(Built(image, ColorToRGB(btnFace)), QStringLiteral("0:0-1 0:2-3"));
        pal.setColor(QPalette::Button, QColor(4, 5, 6));
        QApplication::setPalette(pal);
        QCOMPARE(Built(image, ColorToRGB(btnFace)), QStringLiteral("0:0-2"));
    }

    void colourToRgb() {
        QCOMPARE(ColorToRGB(0x00FFFFFF), qRgb(255, 255, 255));
        // The lowest byte is red and the third is blue, the reverse of QRgb. White reads the same
        // either way, so this value is the one that shows the order.
        QCOMPARE(ColorToRGB(0x00332211), qRgb(0x11, 0x22, 0x33));
    }
};

// The palette case needs an application object with GUI support, which this main() creates.
QTEST_MAIN(TestRegion)
#include "test_region.moc"
