// Shaped windows on a real X server: the shape the server holds for the
// main window and the splash equals the rectangles built from their
// pictures (scaled by the device pixel ratio), clicks in a cut-away corner
// reach the window below, and the skin is drawn pixel for pixel.
#include <QScreen>
#include <QtTest>

#include "app/forms.h"
#include "skin/bmpreader.h"
#include "skin/regionbuilder.h"
#include "skin/shapedimage.h"
#include "skin/windowregion.h"
#include "state/globals.h"
#include "system/paths.h"
#include "tests/test_bmp_variants.h"
#include "tests/test_shape_xsupport.h"
#include "tests/testsupport.h"
#include "toolkit/timer.h"

namespace {

QRegion Scaled(const QRegion& region, int factor) {
    QRegion out;
    for (const QRect& r : region) {
        out += QRect(r.x() * factor, r.y() * factor, r.width() * factor, r.height() * factor);
    }
    return out;
}

bool SameArea(const QRegion& a, const QRegion& b) {
    return (a ^ b).isEmpty();
}

QRegion Built(const QImage& picture) {
    const auto rects = skin::BuildRegion(picture, qRgb(255, 255, 255), 0);
    return rects ? skin::ToQRegion(*rects) : QRegion();
}

QString Program(const QString& relative) {
    return qEnvironmentVariable("OMP_BINARY_DIR") + u'/' + relative;
}

// Counts the presses each top-level window receives from the server.
class PressLog : public QObject {
public:
    QHash<QWindow*, int> presses;
    int of(QWidget* w) const { return presses.value(w->windowHandle()); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            if (auto* window = qobject_cast<QWindow*>(watched)) {
                ++presses[window];
            }
        }
        return false;
    }
};

}  // namespace

class TestShapeX11 : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeSession> session;
    int dpr = 1;

    QPoint DevicePx(QWidget* w, QPoint local) const { return w->mapToGlobal(local) * dpr; }

    void showMain() {
        mainform->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainform, 10000));
        dpr = qRound(mainform->devicePixelRatioF());
        QCOMPARE(dpr, qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2 : 1);
    }

private slots:
    void init() {
        platform::SetProgramFolder(qEnvironmentVariable("OMP_BINARY_DIR"));
        session = std::make_unique<FakeSession>(PlayerSession::Options{false, false});
        QVERIFY(session->boxes.boxes.empty());
        SplashForm->Timer1->setEnabled(false);
    }
    void cleanup() {
        session.reset();
        platform::SetProgramFolder({});
    }

    void mainWindowShapeOnServer() {
        showMain();
        const QRegion built = Built(ReadBmpFile(Program(QStringLiteral("skins/mpskin.bmp"))));
        QVERIFY(!built.isEmpty());
        QVERIFY(!SameArea(built, QRegion(0, 0, 274, 117)));
        const WId id = mainform->winId();
        QTRY_VERIFY_WITH_TIMEOUT(xtest::IsShaped(id), 10000);
        QVERIFY(SameArea(xtest::BoundingShape(id), Scaled(built, dpr)));
        QCOMPARE(mainform->windowHandle()->size() * dpr, QSize(274, 117) * dpr);
    }

    void fileListShapeOnServer() {
        filelist->show();
        QVERIFY(QTest::qWaitForWindowExposed(filelist, 10000));
        dpr = qRound(filelist->devicePixelRatioF());
        const QRegion built = Built(ReadBmpFile(Program(QStringLiteral("skins/mpfskin.bmp"))));
        const WId id = filelist->winId();
        QTRY_VERIFY_WITH_TIMEOUT(xtest::IsShaped(id), 10000);
        QVERIFY(SameArea(xtest::BoundingShape(id), Scaled(built, dpr)));
    }

    void splashShapeOnServer() {
        SplashForm->Show();
        QVERIFY(QTest::qWaitForWindowExposed(SplashForm, 10000));
        dpr = qRound(SplashForm->devicePixelRatioF());
        const QRegion built = Built(ReadBmpFile(QStringLiteral(":/splash/splash_mask.bmp")));
        QCOMPARE(SplashForm->size(), QSize(353, 191));
        const WId id = SplashForm->winId();
        QTRY_VERIFY_WITH_TIMEOUT(xtest::IsShaped(id), 10000);
        QVERIFY(SameArea(xtest::BoundingShape(id), Scaled(built, dpr)));
    }

    // The skins ImageMagick writes in each of its BMP variants give the
    // main and file list windows the shipped skins' shapes on the server
    // (quantised ones: the shape of the colours that survived).
    void imageMagickSkinsShapeOnServer_data() {
        QTest::addColumn<int>("variant");
        const auto variants = bmptest::ImageMagickVariants();
        for (int i = 0; i < variants.size(); ++i) {
            QTest::newRow(variants[i].name) << i;
        }
    }
    void imageMagickSkinsShapeOnServer() {
        QFETCH(int, variant);
        const bmptest::Variant v = bmptest::ImageMagickVariants()[variant];
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("skins")));
        const QStringList skins{QStringLiteral("mpskin.bmp"), QStringLiteral("mpfskin.bmp")};
        for (const QString& skin : skins) {
            QString error;
            QVERIFY2(
                bmptest::WriteVariant(Program(QStringLiteral("skins/") + skin), v,
                                      folder.filePath(QStringLiteral("skins/") + skin), &error),
                qPrintable(error));
        }
        session.reset();
        platform::SetProgramFolder(folder.path());
        session = std::make_unique<FakeSession>(PlayerSession::Options{false, false});
        QVERIFY(session->boxes.boxes.empty());
        SplashForm->Timer1->setEnabled(false);
        showMain();
        filelist->show();
        QVERIFY(QTest::qWaitForWindowExposed(filelist, 10000));
        const QList<QWidget*> windows{mainform, filelist};
        for (int i = 0; i < 2; ++i) {
            const QString written = folder.filePath(QStringLiteral("skins/") + skins[i]);
            const QRegion expected = Built(ReadBmpFile(written));
            if (!v.mayLoseColour) {
                QVERIFY(SameArea(expected,
                                 Built(ReadBmpFile(Program(QStringLiteral("skins/") + skins[i])))));
            }
            const WId id = windows[i]->winId();
            QTRY_VERIFY_WITH_TIMEOUT(xtest::IsShaped(id), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(SameArea(xtest::BoundingShape(id), Scaled(expected, dpr)),
                                     10000);
        }
    }

    // The splash and the main window are centred at their final sizes: the
    // splash's mask and a main skin of another size than the shipped one.
    void windowsCentredAtTheirFinalSize_data() {
        QTest::addColumn<QSize>("skinSize");
        QTest::newRow("shipped skin") << QSize(274, 117);
        QTest::newRow("wider and taller skin") << QSize(331, 150);
        QTest::newRow("smaller skin") << QSize(201, 90);
    }
    void windowsCentredAtTheirFinalSize() {
        QFETCH(QSize, skinSize);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("skins")));
        QImage skin = ReadBmpFile(Program(QStringLiteral("skins/mpskin.bmp")))
                          .scaled(skinSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY(skin.save(folder.filePath(QStringLiteral("skins/mpskin.bmp")), "BMP"));
        session.reset();
        platform::SetProgramFolder(folder.path());
        session = std::make_unique<FakeSession>(PlayerSession::Options{false, false});
        SplashForm->Timer1->setEnabled(false);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        auto centred = [&](QWidget* w) {
            return QPoint(screen.x() + (screen.width() - w->width()) / 2,
                          screen.y() + (screen.height() - w->height()) / 2);
        };
        QCOMPARE(mainform->size(), skinSize);
        QCOMPARE(mainform->pos(), centred(mainform));
        QCOMPARE(SplashForm->size(), QSize(353, 191));
        QCOMPARE(SplashForm->pos(), centred(SplashForm));
        // Where the window manager puts them, as the X server has it (Qt's
        // own record of a frameless window's place can lag behind it).
        SplashForm->Show();
        showMain();
        QVERIFY(QTest::qWaitForWindowExposed(SplashForm, 10000));
        auto onScreen = [this](QWidget* w) {
            const QPoint px = xtest::RootPosition(w->winId());
            return px / dpr;
        };
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(mainform), centred(mainform), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(SplashForm), centred(SplashForm), 10000);
    }

    // A plain window under the main window's top-left corner gets the click
    // made in the corner's cut-away pixel; a click on a kept pixel does not.
    void clickInCutAwayReachesWindowBelow() {
        const QImage skin = ReadBmpFile(Program(QStringLiteral("skins/mpskin.bmp")));
        QCOMPARE(skin.pixel(0, 0), qRgb(255, 255, 255));
        QWidget below;
        below.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        const QPoint mainAt = mainform->pos();
        below.setGeometry(QRect(mainAt - QPoint(20, 20), QSize(60, 60)));
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below, 10000));
        showMain();
        // The main window's X window exists since its creation: raise it over the lower one.
        mainform->raise();
        mainform->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(xtest::IsShaped(mainform->winId()), 10000);
        // The corner must lie over the lower window for the check to mean anything.
        QVERIFY(below.geometry().contains(mainform->mapToGlobal(QPoint(0, 0))));
        int keptX = 0;
        while (keptX < skin.width() && skin.pixel(keptX, 12) == qRgb(255, 255, 255)) {
            ++keptX;
        }
        QVERIFY(below.geometry().contains(mainform->mapToGlobal(QPoint(keptX, 12))));
        // As the server sees it: the kept pixel is the main window's, the
        // cut-away one the lower window's.
        QTRY_COMPARE_WITH_TIMEOUT(xtest::WindowAt(DevicePx(mainform, QPoint(keptX, 12))),
                                  mainform->winId(), 10000);
        QCOMPARE(xtest::WindowAt(DevicePx(mainform, QPoint(0, 0))), below.winId());

        // The kept pixel first: a window manager raises the window clicked.
        PressLog log;
        qApp->installEventFilter(&log);
        xtest::MoveTo(DevicePx(mainform, QPoint(keptX, 12)));
        xtest::Button(1, true);
        xtest::Button(1, false);
        QTRY_COMPARE_WITH_TIMEOUT(log.of(mainform), 1, 10000);
        QCOMPARE(log.of(&below), 0);

        xtest::MoveTo(DevicePx(mainform, QPoint(0, 0)));
        xtest::Button(1, true);
        xtest::Button(1, false);
        QTRY_COMPARE_WITH_TIMEOUT(log.of(&below), 1, 10000);
        QCOMPARE(log.of(mainform), 1);
        qApp->removeEventFilter(&log);
    }

    // The skin's top rows (no control covers them) as the server shows them:
    // each picture pixel a dpr x dpr block of the same colour.
    void skinDrawnPixelForPixel() {
        showMain();
        const QImage skin = ReadBmpFile(Program(QStringLiteral("skins/mpskin.bmp")));
        const QRegion built = Built(skin);
        QImage shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shown = mainform->screen()
                         ->grabWindow(mainform->winId())
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32),
             shown.size() == QSize(274, 117) * dpr &&
                 (shown.pixel(dpr * 137, dpr * 1) & 0xffffff) == (skin.pixel(137, 1) & 0xffffff)),
            10000);
        int compared = 0;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < skin.width(); ++x) {
                if (!built.contains(QPoint(x, y))) {
                    continue;
                }
                for (int dy = 0; dy < dpr; ++dy) {
                    for (int dx = 0; dx < dpr; ++dx) {
                        const QRgb got = shown.pixel(x * dpr + dx, y * dpr + dy) & 0xffffff;
                        const QRgb want = skin.pixel(x, y) & 0xffffff;
                        if (got != want) {
                            QFAIL(qPrintable(QStringLiteral("pixel %1,%2 (+%3,%4): %5 not %6")
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(dx)
                                                 .arg(dy)
                                                 .arg(got, 6, 16)
                                                 .arg(want, 6, 16)));
                        }
                        ++compared;
                    }
                }
            }
        }
        QVERIFY(compared > 800 * dpr * dpr);
    }
};

QTEST_MAIN(TestShapeX11)
#include "test_shape_x11.moc"
