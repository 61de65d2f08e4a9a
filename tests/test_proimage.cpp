// The tiled picture control and the splash screen that uses it.
#include <QPointer>
#include <QtTest>

#include <QMessageBox>
#include "app/splash.h"
#include "skin/tiledimage.h"
#include "state/globals.h"
#include "tests/testsupport.h"
#include "toolkit/application.h"

using namespace Qt::StringLiterals;

namespace {

// The colour encodes the position, so a pixel tells which column and row it came from. Red repeats
// after 256 columns and green then steps by 100: column 0 is (0, 0, 7) and column 345 is (89, 100,
// 7). Colours stay distinct for widths up to 768 and heights up to 249.
QImage strip(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            image.setPixel(x, y, qRgb(x % 256, (x / 256) * 100, 7 + y));
        }
    }
    return image;
}

}  // namespace

class TestProImage : public QObject {
    Q_OBJECT

private slots:
    void tileOrigins_data() {
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QSize>("tile");
        QTest::addColumn<int>("count");
        QTest::addColumn<QPoint>("last");
        // A 346-pixel tile leaves 4 of 350 pixels uncovered, so a second column starts at x = 346.
        // With one-pixel rows that makes 2 * 191 = 382 origins, the last at (346, 190).
        QTest::newRow("the splash's strip")
            << QSize(350, 191) << QSize(346, 1) << 2 * 191 << QPoint(346, 190);
        QTest::newRow("larger than the control")
            << QSize(50, 50) << QSize(80, 90) << 1 << QPoint(0, 0);
        QTest::newRow("exact fit") << QSize(20, 10) << QSize(10, 5) << 4 << QPoint(10, 5);
        // A tile with no width or no height must give an empty list; stepping by zero would never
        // reach the far edge.
        QTest::newRow("empty tile") << QSize(20, 10) << QSize(0, 5) << 0 << QPoint();
        QTest::newRow("zero height tile") << QSize(20, 10) << QSize(5, 0) << 0 << QPoint();
    }
    void tileOrigins() {
        QFETCH(QSize, control);
        QFETCH(QSize, tile);
        QFETCH(int, count);
        QFETCH(QPoint, last);
        const auto origins = TProImage::TileOrigins(control, tile);
        QCOMPARE(int(origins.size()), count);
        // Guards front() and back(), which are undefined on an empty container.
        if (count > 0) {
            QCOMPARE(origins.back(), last);
            // Columns outer, rows inner.
            QCOMPARE(origins.front(), QPoint(0, 0));
            // A second origin lies below the first only if the tile is shorter than the control.
            // In the exact-fit row it is (0, 5), not (10, 0).
            if (count > 1 && tile.height() < control.height()) {
                QCOMPARE(origins[1], QPoint(0, tile.height()));
            }
        }
    }

    void tiledStripDrawsTwoColumns() {
        TProImage image(nullptr);
        image.resize(350, 191);
        image.setTiled(true);
        const QImage band = strip(346, 1);
        image.Picture.setBitmap(band);
        const QImage face = image.Render();
        for (int y : {0, 95, 190}) {
            QCOMPARE(face.pixel(0, y), band.pixel(0, 0));
            QCOMPARE(face.pixel(345, y), band.pixel(345, 0));
            // Column 346 is where the second tile begins, so it repeats column 0, and column 349
            // repeats column 3. The last tile is cut off at the control's edge, not squeezed to
            // fit.
            QCOMPARE(face.pixel(346, y), band.pixel(0, 0));
            QCOMPARE(face.pixel(349, y), band.pixel(3, 0));
        }
        // A small tiled bitmap does not make the control opaque.
        QVERIFY(!image.Opaque());
    }

    void pictureRect_data() {
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<bool>("center");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("top-left") << false << false << QSize(30, 20) << QRect(0, 0, 30, 20);
        QTest::newRow("centred") << false << true << QSize(30, 20) << QRect(35, 40, 30, 20);
        // Halves are dropped: (100 - 31) / 2 gives 34 and (100 - 21) / 2 gives 39.
        QTest::newRow("centred, odd") << false << true << QSize(31, 21) << QRect(34, 39, 31, 21);
        // A picture larger than the control gets a negative origin and is cut on both sides. (100
        // - 151) / 2 is -25.5 and must round towards zero to -25; a shift or a floor would give
        // -26.
        QTest::newRow("centred, larger")
            << false << true << QSize(151, 120) << QRect(-25, -10, 151, 120);
        QTest::newRow("stretched") << true << false << QSize(30, 20) << QRect(0, 0, 100, 100);
        QTest::newRow("stretch wins over centre")
            << true << true << QSize(30, 20) << QRect(0, 0, 100, 100);
    }
    void pictureRect() {
        QFETCH(bool, stretch);
        QFETCH(bool, center);
        QFETCH(QSize, picture);
        QFETCH(QRect, rect);
        TProImage image(nullptr);
        image.resize(100, 100);
        image.setStretch(stretch);
        image.setCenter(center);
        image.Picture.setBitmap(strip(picture.width(), picture.height()));
        QCOMPARE(image.PictureRect(), rect);
    }

    void tiledWinsOverStretchAndCentre() {
        TProImage image(nullptr);
        image.resize(20, 4);
        image.setStretch(true);
        image.setCenter(true);
        image.setTiled(true);
        const QImage tile = strip(8, 4);
        image.Picture.setBitmap(tile);
        const QImage face = image.Render();
        // Tiles start at x = 0, 8 and 16, so pixel 8 shows column 0 and pixel 19 shows column 3.
        // Centring alone would start the picture at x = 6 and put column 2 at pixel 8, so the
        // check tells the modes apart.
        QCOMPARE(face.pixel(8, 0), tile.pixel(0, 0));
        QCOMPARE(face.pixel(19, 3), tile.pixel(3, 3));
    }

    void opacity_data() {
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("bitmap");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("bitmap as large") << QSize(40, 30) << QSize(40, 30) << true << true;
        QTest::newRow("bitmap larger") << QSize(40, 30) << QSize(50, 31) << true << true;
        // One pixel short in one direction is enough to lose opacity, since a strip of background
        // would show.
        QTest::newRow("bitmap narrower") << QSize(40, 30) << QSize(39, 30) << true << false;
        // An icon may have transparent parts, so its size doesn't matter.
        QTest::newRow("icon as large") << QSize(32, 32) << QSize(32, 32) << false << false;
    }
    void opacity() {
        QFETCH(QSize, control);
        QFETCH(QSize, picture);
        QFETCH(bool, bitmap);
        QFETCH(bool, opaque);
        TProImage image(nullptr);
        image.resize(control);
        if (bitmap) {
            image.Picture.setBitmap(strip(picture.width(), picture.height()));
        } else {
            image.Picture.setIcon(strip(picture.width(), picture.height()));
        }
        QCOMPARE(image.Opaque(), opaque);
        // With this attribute Qt doesn't clear the background before painting. It must agree with
        // Opaque(), or uncovered areas would keep stale pixels.
        QCOMPARE(image.testAttribute(Qt::WA_OpaquePaintEvent), opaque);
    }

    void enlargingLosesOpacityOnTheNextUpdate() {
        TProImage image(nullptr);
        image.resize(40, 30);
        image.Picture.setBitmap(strip(40, 30));
        QVERIFY(image.Opaque());
        // Resizing alone leaves the old answer in place although the picture now covers only 40 of
        // 60 columns. It takes the setter below to work it out again.
        image.resize(60, 30);
        QVERIFY(image.Opaque());
        image.setAutoSize(false);  // re-runs the update even unchanged
        QVERIFY(!image.Opaque());
    }

    void autoSize() {
        TProImage image(nullptr);
        image.move(5, 6);
        QCOMPARE(image.size(), QSize(105, 105));
        image.setAutoSize(true);
        QCOMPARE(image.size(), QSize(105, 105));  // empty picture: unchanged
        image.Picture.setBitmap(strip(30, 20));
        // Only the size follows the picture; the position set by move() is kept.
        QCOMPARE(image.geometry(), QRect(5, 6, 30, 20));
        image.resize(70, 70);
        image.setAutoSize(true);  // already true: sizes to the picture again
        QCOMPARE(image.size(), QSize(30, 20));
    }

    void mouseEnterAndLeave() {
        TProImage image(nullptr);
        QStringList seen;
        // The handler must receive the control itself as sender; any other object is recorded as
        // "?" and fails the comparison.
        image.OnMouseEnter = [&](QObject* s) { seen << (s == &image ? u"enter"_s : u"?"_s); };
        image.OnMouseLeave = [&](QObject* s) { seen << (s == &image ? u"leave"_s : u"?"_s); };
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        // sendEvent delivers at once, so no real pointer movement or event loop is needed.
        QApplication::sendEvent(&image, &enter);
        QApplication::sendEvent(&image, &leave);
        QCOMPARE(seen, QStringList({QStringLiteral("enter"), QStringLiteral("leave")}));
    }

    void splashControls() {
        // No event loop runs in this test, so the enabled timer can't fire and the form can live
        // on the stack.
        TSplashForm splash;
        QCOMPARE(splash.windowTitle(), QStringLiteral("Splash Form"));
        QCOMPARE(splash.BorderStyle(), platform::TBorderStyle::bsNone);
        QVERIFY(splash.StayOnTop());
        QCOMPARE(splash.ProImage1->geometry(), QRect(0, 0, 350, 191));
        QVERIFY(splash.ProImage1->Tiled());
        QCOMPARE(splash.ProImage1->Picture.Width(), 346);
        QCOMPARE(splash.ProImage1->Picture.Height(), 1);
        QCOMPARE(splash.Version->text(), QStringLiteral("Version 1.05"));
        QVERIFY(splash.Version->font().bold());
        QCOMPARE(splash.Label3->text(), QStringLiteral("Loading Please Wait...."));
        QCOMPARE(splash.Label1->geometry(), QRect(0, 30, 347, 24));
        QCOMPARE(splash.Label2->text(), QStringLiteral("Companion for Orvid's JPEG Viewer"));
        QCOMPARE(splash.Image1->geometry(), QRect(6, 58, 37, 33));
        QVERIFY(!splash.Image1->pixmap().isNull());
        QCOMPARE(splash.Timer1->Interval(), 1500);
        QVERIFY(splash.Timer1->Enabled());
    }

    void errorBoxOutlivesTheSplash() {
        // A real box shown while the splash releases itself (an error at
        // start-up, the splash's tick during the box) must survive it.
        platform::TApplication app;
        // QPointer turns null when its object is deleted, which lets these tests watch a form that
        // releases itself.
        QPointer<TSplashForm> splash = new TSplashForm;
        SplashForm = splash;
        splash->Show();
        // A box that took the active window as its parent would be deleted together with the
        // splash; making the splash active sets up that case.
        QApplication::setActiveWindow(splash);
        // Neither timer can fire before the box below runs its own event loop. The tick then comes
        // first and releases the splash, and 200 ms in, the second timer looks for the box.
        QTimer::singleShot(0, [&] { splash->Timer1Timer(splash); });
        bool sawBox = false;
        QTimer::singleShot(200, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    sawBox = true;
                    QVERIFY(splash.isNull());
                    // Closing the box ends its modal loop; without this ShowDefaultErrorBox
                    // wouldn't return and the test would hang.
                    box->accept();
                }
            }
        });
        platform::ShowDefaultErrorBox(QStringLiteral("Bitmap image is not valid"));
        QVERIFY(sawBox);
        QVERIFY(splash.isNull());
    }

    void splashGoesOnItsTick() {
        QPointer<TSplashForm> splash = new TSplashForm;
        SplashForm = splash;
        splash->show();
        // The wait runs the event loop, which the timer and the deletion both need. The limit is
        // far above the 1500 ms interval to allow for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 20000);
        // The global pointer must be cleared along with the form, or later code would find a
        // dangling one.
        QCOMPARE(SplashForm, nullptr);
    }

    void splashGoesOnAClickAndNoTickFollows_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("rainbow") << "ProImage1";
        QTest::newRow("title") << "Label1";
        QTest::newRow("icon") << "Image2";
        QTest::newRow("notice") << "Label4";
    }
    void splashGoesOnAClickAndNoTickFollows() {
        QFETCH(QString, control);
        QPointer<TSplashForm> splash = new TSplashForm;
        SplashForm = splash;
        splash->show();
        int ticks = 0;
        auto* timer = splash->Timer1;
        // The wrapper counts ticks and still passes them to the normal handler, so a late tick
        // would act as it does in the program and also show up in the count.
        timer->OnTimer = [&](QObject* s) {
            ++ticks;
            splash->Timer1Timer(s);
        };
        auto* target = splash->findChild<QWidget*>(control);
        QTest::mouseClick(target, Qt::LeftButton);
        QVERIFY(splash->isHidden());
        // Reading the timer after the click is valid only because the form, which is still alive
        // here, hasn't been deleted yet.
        QVERIFY(!timer->Enabled());
        QCOMPARE(SplashForm, nullptr);
        // The release is deferred until the click has returned.
        QVERIFY(!splash.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 5000);
        // Counted after the form has gone, so a tick between the click and the deletion would be
        // noticed too.
        QCOMPARE(ticks, 0);
    }
};

QTEST_MAIN(TestProImage)
#include "test_proimage.moc"
