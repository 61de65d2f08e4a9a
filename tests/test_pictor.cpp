// The companion viewer: which files of a folder it shows and in what order,
// stepping, and the picture fitted to its window keeping its aspect.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "plugins/pictor/pictorview.h"

// The tests share one folder of small pictures, filled once by initTestCase and only read
// afterwards. Counts, indexes and titles below all depend on that set, so a file added there
// changes the expected values in the other tests.
class TestPictor : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and removes the folder with its files when it goes.
    QTemporaryDir tmp;
    // Empty until initTestCase sets it; picture() needs it set.
    QString dir;

    // Writes a plain red picture, so that view() can tell picture from background by colour. The
    // format is given apart from the name, which lets a file hold a PNG under a .txt name.
    void picture(const QString& name, QSize size, const char* format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(dir + u'/' + name, format));
    }

private slots:
    // Qt Test calls this once before the other slots. The names cover an upper-case suffix,
    // numbers of different length, a real picture with a wrong suffix, a broken picture and a
    // folder named like a picture.
    void initTestCase() {
        QVERIFY(tmp.isValid());
        dir = QDir(tmp.path()).canonicalPath();
        picture(QStringLiteral("b.PNG"), {40, 20}, "PNG");
        picture(QStringLiteral("a10.jpg"), {20, 40}, "JPEG");
        picture(QStringLiteral("a9.bmp"), {30, 30}, "BMP");
        picture(QStringLiteral("c.jpeg"), {10, 10}, "JPEG");
        picture(QStringLiteral("skip.gif.txt"), {10, 10}, "PNG");
        QFile broken(dir + QStringLiteral("/d.png"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        QVERIFY(QDir(dir).mkdir(QStringLiteral("e.jpg")));
    }

    void folderOrderAndSteps() {
        PictureList list;
        QVERIFY(list.OpenFirstIn(dir));
        QCOMPARE(list.Count(), 5);  // a10, a9, b, c, d: no folder, no .txt
        // Names are compared character by character, not by number: "1" comes before "9", so a10
        // precedes a9.
        QCOMPARE(list.CurrentName(), QStringLiteral("a10.jpg"));
        // Stepping stops at both ends and reports false instead of wrapping round.
        QVERIFY(!list.Step(-1));
        QVERIFY(list.Step(1));
        QCOMPARE(list.CurrentName(), QStringLiteral("a9.bmp"));
        QVERIFY(list.Last());
        QCOMPARE(list.CurrentName(), QStringLiteral("d.png"));
        QVERIFY(!list.Step(1));
        QVERIFY(list.First());
        QCOMPARE(list.Index(), 0);

        QVERIFY(list.OpenFile(dir + QStringLiteral("/b.PNG")));
        QCOMPARE(list.Index(), 2);
        QVERIFY(!list.OpenFile(dir + QStringLiteral("/none.png")));
        // e.jpg is an existing but empty folder, so there is no first picture to open.
        QVERIFY(!list.OpenFirstIn(dir + QStringLiteral("/e.jpg")));
    }

    void view_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("drawn");
        QTest::addColumn<QString>("title");
        // 40x20 in 200x200: the scales are 5 and 10, the smaller one wins, giving 200x100 with
        // (200 - 100) / 2 = 50 free above. The title counts from 1, so index 2 reads 3/5.
        QTest::newRow("wide picture, square window")
            << "b.PNG" << QSize(200, 200) << QRect(0, 50, 200, 100) << "b.PNG (3/5)";
        // 20x40 in 300x200: the scales are 15 and 5, giving 100x200 with 100 free on each side.
        QTest::newRow("tall picture, wide window")
            << "a10.jpg" << QSize(300, 200) << QRect(100, 0, 100, 200) << "a10.jpg (1/5)";
        // A file that cannot be decoded keeps its place and title, but has a null picture and a
        // null rectangle.
        QTest::newRow("unreadable picture")
            << "d.png" << QSize(200, 200) << QRect() << "d.png (5/5)";
    }
    void view() {
        QFETCH(QString, file);
        QFETCH(QSize, window);
        QFETCH(QRect, drawn);
        QFETCH(QString, title);
        PictureList list;
        QVERIFY(list.OpenFile(dir + u'/' + file));
        PictorView v(list);
        v.resize(window);
        QCOMPARE(v.windowTitle(), title);
        QCOMPARE(v.PictureRect(), drawn);
        QCOMPARE(v.Picture().isNull(), drawn.isNull());
        // Renders the widget without showing it. The points tested below are image pixels, which
        // equal widget coordinates at a device pixel ratio of 1.
        const QImage shot = v.grab().toImage();
        // JPEG is lossy: red enough.
        auto red = [&](QPoint p) {
            const QRgb c = shot.pixel(p);
            return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
        };
        if (!drawn.isNull()) {
            QVERIFY(red(drawn.center()));
        }
        QCOMPARE(red({0, 0}), drawn.contains(0, 0));
        // Outside the picture the window must be exactly black; in each row above the corner lies
        // outside. A null rectangle contains no point, so the broken picture expects black too.
        QCOMPARE(shot.pixel(0, 0) == qRgb(0, 0, 0), !drawn.contains(0, 0));
    }

    void keysAndWheel() {
        PictureList list;
        QVERIFY(list.OpenFirstIn(dir));
        PictorView v(list);
        QTest::keyClick(&v, Qt::Key_End);
        QCOMPARE(v.windowTitle(), QStringLiteral("d.png (5/5)"));
        QTest::keyClick(&v, Qt::Key_PageUp);
        // End went to index 4, so one step back is c.jpeg at index 3.
        QCOMPARE(v.Pictures().CurrentName(), QStringLiteral("c.jpeg"));
        QTest::keyClick(&v, Qt::Key_Home);
        QTest::keyClick(&v, Qt::Key_Right);
        QCOMPARE(v.Pictures().Index(), 1);
        // Wheel down one notch: the next picture; half notches add up.
        QWheelEvent down({10, 10}, v.mapToGlobal(QPoint(10, 10)), {}, {0, -120}, Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&v, &down);
        QCOMPARE(v.Pictures().Index(), 2);
        QWheelEvent half({10, 10}, v.mapToGlobal(QPoint(10, 10)), {}, {0, 60}, Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&v, &half);
        QCOMPARE(v.Pictures().Index(), 2);
        // 60 + 60 makes a full notch, so only this second event steps back, from 2 to 1. sendEvent
        // does not take ownership, so the same event can be sent twice.
        QApplication::sendEvent(&v, &half);
        QCOMPARE(v.Pictures().Index(), 1);
    }
};

QTEST_MAIN(TestPictor)
#include "test_pictor.moc"
