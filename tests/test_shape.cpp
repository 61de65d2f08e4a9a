// Shaping a window after its picture: the form's border and size, the mask
// it gets, the splash outline, the skin files and a bad skin at start-up.
#include <unistd.h>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "app/forms.h"
#include "skin/bmpreader.h"
#include "skin/shapedimage.h"
#include "skin/skinfile.h"
#include "skin/windowregion.h"
#include "state/globals.h"
#include "system/paths.h"
#include "tests/test_bmp_writer.h"
#include "tests/testsupport.h"
#include "toolkit/form.h"

namespace {

// 6 x 4: a rounded body with a notch; white is cut away.
QImage Body() {
    static const char* rows[] = {".####.", "######", "###..#", ".####."};
    QImage image(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The body's colour is repeated in transColourReadAtShaping as a 0x00BBGGRR number, so
            // change both together.
            image.setPixel(x, y, rows[y][x] == '.' ? qRgb(255, 255, 255) : qRgb(20, 30, 40));
        }
    }
    return image;
}

// The pixels of Body() that are not white, one rectangle for each unbroken run in a row. Row 2,
// "###..#", needs two: x 0 to 2 and x 5, leaving out the notch at 3 and 4. It is written out by
// hand, so it must follow any change to the rows there.
QRegion BodyRegion() {
    QRegion r;
    r += QRect(1, 0, 4, 1);
    r += QRect(0, 1, 6, 1);
    r += QRect(0, 2, 3, 1);
    r += QRect(5, 2, 1, 1);
    r += QRect(1, 3, 4, 1);
    return r;
}

// The exclusive-or holds the pixels that are in just one of the regions, so it is empty when both
// cover the same ones. Two empty regions also match, so a missing mask would pass against an empty
// expectation.
bool SameArea(const QRegion& a, const QRegion& b) {
    return (a ^ b).isEmpty();
}

// A bordered 40 x 30 form holding an image. Both the border and the size differ from what shaping
// after the 6 x 4 body gives, so the tests can tell a change from a form left alone.
struct Form {
    platform::TForm form;
    TKZTransImage* image;
    Form() {
        form.setBorderStyle(platform::TBorderStyle::bsSingle);
        form.setClientSize(40, 30);
        image = new TKZTransImage(&form, QStringLiteral("KZTransImage1"));
    }
};

// Creates missing folders first. A failed or short write aborts the whole program through qFatal,
// because a QVERIFY in a helper would merely return to the test and let it go on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

// Empty when the variable is unset, so defaultSkins needs it in the environment to find the real
// skins.
QString SourceDir() {
    return qEnvironmentVariable("OMP_SOURCE_DIR");
}

}  // namespace

class TestShape : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test, failed ones included, so that no later test looks for skins in a
    // temporary folder that is already gone.
    void cleanup() { platform::SetProgramFolder({}); }

    void shapesFormAfterPicture() {
        Form f;
        f.image->Picture.setBitmap(Body());
        f.image->ApplyShape();
        QCOMPARE(f.form.BorderStyle(), platform::TBorderStyle::bsNone);
        QVERIFY(f.form.windowFlags() & Qt::FramelessWindowHint);
        // The form shrinks from 40 x 30 to the picture, without AdjustFormSize being set here; the
        // next test turns it off.
        QCOMPARE(f.form.size(), QSize(6, 4));
        QCOMPARE(f.image->geometry(), QRect(0, 0, 6, 4));
        QVERIFY(f.image->AutoSize);
        QVERIFY(f.image->Shaped());
        QVERIFY(SameArea(f.form.mask(), BodyRegion()));
        QVERIFY(SameArea(f.image->Shape(), BodyRegion()));
    }

    void keepsSizeWithoutAdjustFormSize() {
        Form f;
        f.image->AdjustFormSize = false;
        f.image->Picture.setBitmap(Body());
        f.image->ApplyShape();
        QCOMPARE(f.form.BorderStyle(), platform::TBorderStyle::bsNone);
        QCOMPARE(f.form.size(), QSize(40, 30));
        // Everything outside the picture's kept pixels is cut away.
        QVERIFY(SameArea(f.form.mask(), BodyRegion()));
    }

    void emptyPictureMakesWindowRectangularAgain() {
        Form f;
        f.image->Picture.setBitmap(Body());
        f.image->ApplyShape();
        // Makes sure there was a mask to remove; otherwise the check after clearing would prove
        // nothing.
        QVERIFY(!f.form.mask().isEmpty());
        f.image->Picture.Clear();
        f.image->ApplyShape();
        // An empty mask() is how Qt reports a widget with no mask, that is, a plain rectangular
        // window.
        QVERIFY(f.form.mask().isEmpty());
        QVERIFY(!f.image->Shaped());
        // Sized to the empty picture before the region is built.
        QCOMPARE(f.form.size(), QSize(0, 0));
    }

    void pictureWithoutBitmapIsDiscarded() {
        Form f;
        QImage icon(16, 12, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        f.image->Picture.setIcon(icon);
        f.image->ApplyShape();
        // The form has the icon's size although the picture ends up empty, so the size must be
        // taken before the picture is discarded.
        QCOMPARE(f.form.size(), QSize(16, 12));
        QCOMPARE(f.image->Picture.kind(), TPicture::Kind::Empty);
        QVERIFY(f.form.mask().isEmpty());
        QCOMPARE(f.form.BorderStyle(), platform::TBorderStyle::bsNone);
    }

    void allTransparentLeavesNothing() {
        Form f;
        QImage white(5, 5, QImage::Format_RGB32);
        white.fill(qRgb(255, 255, 255));
        f.image->Picture.setBitmap(white);
        f.image->ApplyShape();
        QVERIFY(f.image->Shaped());
        QVERIFY(f.image->Shape().isEmpty());
        // Qt reads an empty mask as no mask, which would show the whole window. To hide
        // everything, the mask must hold some area, all of it outside the form, as the next check
        // confirms.
        QVERIFY(!f.form.mask().isEmpty());
        QVERIFY((f.form.mask() & f.form.rect()).isEmpty());
    }

    void parentNotAForm() {
        QWidget window;
        window.resize(30, 20);
        auto* panel = new QWidget(&window);
        panel->setGeometry(2, 2, 20, 10);
        auto* image = new TKZTransImage(panel);
        image->Picture.setBitmap(Body());
        image->ApplyShape();
        // A parent that is a plain widget gets the mask but keeps its size, and the window above
        // it is left untouched.
        QCOMPARE(window.size(), QSize(30, 20));
        QCOMPARE(panel->size(), QSize(20, 10));
        QVERIFY(SameArea(panel->mask(), BodyRegion()));
        QVERIFY(window.mask().isEmpty());
    }

    // Where the window's mask does not clip painting (Wayland), its
    // children are masked: nothing is painted outside the kept pixels.
    void childrenPaintOnlyWithinRegion() {
        QWidget window;
        window.resize(40, 40);
        auto* child = new QWidget(&window);
        child->setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::red);
        child->setPalette(pal);
        child->setGeometry(5, 0, 35, 40);
        auto* grandchild = new QWidget(child);
        grandchild->setAutoFillBackground(true);
        grandchild->setPalette(pal);
        grandchild->setGeometry(0, 0, 35, 40);
        auto* own = new QWidget(&window);
        own->setMask(QRegion(0, 0, 2, 2));
        // The region is in window coordinates, but a child's mask is in its own. The child sits at
        // x = 5, so x = 10 becomes 5 in its mask, and y stays 10.
        skin::ClipChildrenToRegion(&window, QRegion(10, 10, 20, 20));
        QVERIFY(SameArea(child->mask(), QRegion(5, 10, 20, 20)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage shown;
        // Each try takes a new screenshot, since an exposed window may not have its contents on
        // screen yet. The checks below mean something only once red has appeared at (20, 20),
        // inside the region.
        QTRY_VERIFY_WITH_TIMEOUT((shown = window.screen()->grabWindow(window.winId()).toImage(),
                                  shown.pixel(20, 20) == qRgb(255, 0, 0)),
                                 10000);
        // Both this point and (35, 35) lie within the child and the grandchild but outside the
        // region, so red here would mean that clipping failed. The grandchild is held back by its
        // parent's mask.
        QVERIFY(shown.pixel(8, 5) != qRgb(255, 0, 0));
        QVERIFY(shown.pixel(35, 35) != qRgb(255, 0, 0));
        skin::ClipChildrenToRegion(&window, std::nullopt);
        QVERIFY(child->mask().isEmpty());
        // Lifting the clip must not take away a mask the widget had before.
        QVERIFY(!own->mask().isEmpty());
    }

    void transColourReadAtShaping() {
        Form f;
        // qRgb(20, 30, 40) is 14, 1E, 28 in hex; with blue first that gives 0x00281E14. The body
        // is now what gets cut, so the mask keeps the 6 white pixels: four corners and the two of
        // the notch.
        f.image->TransColor = 0x00281E14;  // the body's colour, as 0x00BBGGRR
        f.image->Picture.setBitmap(Body());
        f.image->ApplyShape();
        QVERIFY(SameArea(f.form.mask(), QRegion(0, 0, 6, 4) - BodyRegion()));
    }

    void splashOutline() {
        TSplashForm* splash = nullptr;
        platform::CreateForm(splash);
        QCOMPARE(splash->size(), QSize(353, 191));
        QCOMPARE(splash->BorderStyle(), platform::TBorderStyle::bsNone);
        const QRegion shape = splash->mask();
        const QRect bound = shape.boundingRect();
        QCOMPARE(bound.left(), 3);
        QCOMPARE(bound.right(), 348);
        QVERIFY(bound.top() >= 1);
        QCOMPARE(bound.bottom(), 182);
        // Pairs with firstRows by index: column 3 starts at row 10, column 32 at row 2, column 96
        // at row 12.
        const int columns[] = {3, 32, 48, 96, 128, 144, 192, 208, 224, 272, 304, 320, 348};
        const int firstRows[] = {10, 2, 2, 12, 19, 19, 4, 2, 2, 13, 19, 19, 10};
        // Walks down each column of the outline, counting the separate runs of kept pixels and
        // noting the first and last row.
        for (int c = 3; c <= 348; ++c) {
            int first = -1;
            int last = -1;
            int runs = 0;
            for (int y = 0; y < 191; ++y) {
                const bool in = shape.contains(QPoint(c, y));
                if (in && (y == 0 || !shape.contains(QPoint(c, y - 1)))) {
                    ++runs;
                    first = y;
                }
                if (in) {
                    last = y;
                }
            }
            // One run means the column has no gap and is not empty; first and last then describe
            // it completely.
            QCOMPARE(runs, 1);
            // Every column is 163 or 164 rows tall, so the lower edge follows the upper one. A
            // column starting at row 19 ends at 181 or 182, and 182 is the bottom checked above.
            QVERIFY2(last - first == 162 || last - first == 163, qPrintable(QString::number(c)));
            for (size_t i = 0; i < std::size(columns); ++i) {
                if (columns[i] == c) {
                    QCOMPARE(first, firstRows[i]);
                }
            }
        }
        delete splash;
    }

    void skinFoundIgnoringCase() {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("Skins/MPSKIN.BMP")),
                  bmptest::Write(Body(), bmptest::Format{}));
        platform::SetProgramFolder(dir.path());
        // The path comes back as spelled on disk, not as asked for, because it has to open on a
        // file system where case matters.
        QCOMPARE(SkinPath(QStringLiteral("mpskin.bmp")),
                 dir.filePath(QStringLiteral("Skins/MPSKIN.BMP")));
        Form f;
        QVERIFY(LoadSkin(*f.image, QStringLiteral("mpskin.bmp")));
        QCOMPARE(f.form.size(), QSize(6, 4));
        QVERIFY(SameArea(f.form.mask(), BodyRegion()));
    }

    void noSkinNoShape() {
        QTemporaryDir dir;
        platform::SetProgramFolder(dir.path());
        Form f;
        // A missing skin is reported by the return value and leaves the form as it was, unlike a
        // damaged one, which ends in an error box.
        QVERIFY(!LoadSkin(*f.image, QStringLiteral("mpskin.bmp")));
        QCOMPARE(f.form.BorderStyle(), platform::TBorderStyle::bsSingle);
        QCOMPARE(f.form.size(), QSize(40, 30));
        QVERIFY(f.form.mask().isEmpty());
    }

    // The real skins shape the real windows.
    void defaultSkins() {
        // Has to come before the session, which loads the skins while creating its windows.
        platform::SetProgramFolder(SourceDir() + QStringLiteral("/resources"));
        FakeSession session;
        QVERIFY(session.boxes.boxes.empty());
        QCOMPARE(mainform->BorderStyle(), platform::TBorderStyle::bsNone);
        QCOMPARE(mainform->size(), QSize(274, 117));
        QCOMPARE(filelist->size(), QSize(194, 296));
        const QImage skin =
            ReadBmpFile(SourceDir() + QStringLiteral("/resources/skins/mpskin.bmp"));
        QRegion expected;
        for (int y = 0; y < skin.height(); ++y) {
            for (int x = 0; x < skin.width(); ++x) {
                // The mask drops the alpha byte, so white is recognised whatever alpha the reader
                // stores.
                if ((skin.pixel(x, y) & 0xffffff) != 0xffffff) {
                    expected += QRect(x, y, 1, 1);
                }
            }
        }
        QVERIFY(SameArea(mainform->mask(), expected));
        // Guards the check above: a skin with no white at all would match its full rectangle and
        // show nothing about shaping.
        QVERIFY(!SameArea(mainform->mask(), QRegion(mainform->rect())));
        QVERIFY(DisplayReady);
    }

    // A bad skin ends the main window's creation handler with the error box;
    // the window is still created and comes up unshaped.
    void badSkinReachesErrorBox() {
        QTemporaryDir dir;
        // Starts with the letters of a bitmap file but has no valid header after them.
        WriteFile(dir.filePath(QStringLiteral("skins/mpskin.bmp")), QByteArray("BM not a bitmap"));
        platform::SetProgramFolder(dir.path());
        FakeSession session;
        QCOMPARE(session.boxes.boxes.size(), size_t(1));
        QCOMPARE(session.boxes.boxes[0].caption, QStringLiteral("Orvid's Media Player"));
        QCOMPARE(session.boxes.boxes[0].text, QStringLiteral("Bitmap image is not valid."));
        QVERIFY(mainform);
        QCOMPARE(mainform->BorderStyle(), platform::TBorderStyle::bsSingle);
        // The same size as with the real skin, so a window without its shape still has its normal
        // dimensions.
        QCOMPARE(mainform->size(), QSize(274, 117));
        QVERIFY(mainform->mask().isEmpty());
        // Stays false here, while defaultSkins sees it true after a good load.
        QVERIFY(!DisplayReady);
        mainform->show();
        QTRY_VERIFY_WITH_TIMEOUT(mainform->isVisible(), 10000);
    }

    // Both windows' skins broken: one box, and the log names each file.
    void brokenSkinOneBoxEachFileLogged() {
        QTemporaryDir dir;
        const QString main = dir.filePath(QStringLiteral("skins/mpskin.bmp"));
        const QString list = dir.filePath(QStringLiteral("skins/mpfskin.bmp"));
        WriteFile(main, QByteArray("BM not a bitmap"));
        WriteFile(list, QByteArray("BM nor this"));
        platform::SetProgramFolder(dir.path());
        // The log goes to a file for the session's lifetime.
        const QString logFile = dir.filePath(QStringLiteral("stderr.log"));
        // Pushes out text buffered so far, so that it reaches the old stream and not the log file.
        std::fflush(stderr);
        // Keeps a second descriptor for the original stderr, because freopen closes the stream's
        // own.
        const int saved = ::dup(STDERR_FILENO);
        QVERIFY(std::freopen(QFile::encodeName(logFile).constData(), "w", stderr));
        {
            FakeSession session;
            // Must happen while stderr still leads to the log file; text flushed later would go to
            // the restored stream.
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
            QCOMPARE(session.boxes.boxes.size(), size_t(1));
            QCOMPARE(session.boxes.boxes[0].text, QStringLiteral("Bitmap image is not valid."));
            // The single box is about the main window's skin; the file list's failure is looked
            // for in the log.
            QCOMPARE(session.boxes.boxes[0].cause, main);
            QVERIFY(filelist->mask().isEmpty());
        }
        QFile f(logFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        // The two messages differ in form: this one has a full stop before the bracket, the next
        // has none and goes on after the path.
        QVERIFY2(log.contains(QStringLiteral("Bitmap image is not valid. (%1)").arg(main)),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Bitmap image is not valid (%1;").arg(list)),
                 qPrintable(log));
        // Counts the wording both messages share, so a file logged twice would fail here.
        QCOMPARE(log.count(QStringLiteral("Bitmap image is not valid")), 2);
    }
};

QTEST_MAIN(TestShape)
#include "test_shape.moc"
