// The video panel in a real window: a real player session over the system
// devices under Xvfb opens an AVI through the open dialog, shows the display
// window, draws the picture into its panel (with OpenGL on a graphics card,
// through mpv's software renderer otherwise) and stretches it when the
// window is resized. Also a broken file through the same road.
#include <QFileDialog>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/forms.h"
#include "app/startup.h"
#include "devices/devices.h"
#include "player/seekbar.h"
#include "state/globals.h"
#include "tests/testsupport.h"

namespace {

// Upper limit in milliseconds for the polled waits below. They end as soon as their condition
// holds, so a generous value costs time only when a check fails.
constexpr int kWaitMs = 30000;

// Start this before the action that opens the dialog. The timer fires from the dialog's own event
// loop, looks for a visible file dialog every 10 ms and stops only once one has been accepted and
// is hidden. Call it once per expected dialog, as an unanswered poll stays alive and takes the
// next dialog.
void AnswerOpenDialog(const QString& path) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) {
                continue;
            }
            // Qt's own dialog has a line edit of this name. Writing the path there makes accept()
            // take it as typed; a dialog without that field gets selectFile() instead.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(path);
            } else {
                dialog->selectFile(path);
            }
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own checks still run.
            static_cast<QDialog*>(dialog)->accept();
            // The file dialog can refuse the name and stay open; then the timer keeps running and
            // the next tick tries again.
            if (!dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
            }
        }
    });
    poll->start(10);
}

// The share of pixels in r that are clearly not black.
double LitShare(const QImage& image, const QRect& r) {
    int lit = 0;
    int all = 0;
    // Every second pixel in both directions is sampled, a quarter of the area. QRect's right() and
    // bottom() are inclusive: QRect(2, 2, 20, 20) runs over 2 to 20, giving 10 by 10 samples, so a
    // share below 0.05 allows at most 4 lit ones. The rectangle has to lie inside the image.
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            // The sum of the channels decides: (30, 30, 30) gives 90 and counts as black, while
            // pure blue gives 255 and counts as lit.
            lit += (c.red() + c.green() + c.blue()) > 90;
            ++all;
        }
    }
    return all ? double(lit) / all : 0;
}

// Grabs the screen rather than rendering the widget, so the tests see what is really displayed.
// The image starts at the panel's top left corner, which lets rectangles in panel coordinates
// index it directly at a device pixel ratio of 1.
QImage GrabPanel() {
    QWidget* panel = dispfrm->Panel1;
    const QPoint at = panel->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), panel->width(), panel->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestDevicesVideo : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    // The session is built on a reference to this factory, so the factory has to outlive it: one
    // factory serves all tests, while session and recorder are renewed for each.
    std::unique_ptr<MediaDeviceFactory> devices;
    std::unique_ptr<PlayerSession> session;
    std::unique_ptr<MessageBoxRecorder> boxes;

    // The poll has to be running before the click, because the click returns only after the dialog
    // has been answered. Callers rely on that and check the outcome straight away.
    void openFile(const QString& path) {
        AnswerOpenDialog(path);
        platform::Guard([] { mainform->ToolbarButton9714Click(mainform->ToolbarButton9714); });
    }

    // Looks the widget up anew each time and gives null when the panel has none, which is how the
    // tests see that the video has gone.
    QWidget* video() const {
        return dispfrm->Panel1->findChild<QWidget*>(QStringLiteral("MpvVideo"));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "testsrc=size=160x120:rate=25:duration=30", "-f", "lavfi", "-i",
                      "sine=duration=30", "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le",
                      dir.filePath(QStringLiteral("clip.avi"))});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
        // Frame n of 10 a second is grey at luma 16 + 8 (n mod 26): the
        // picture says which frame it is.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin",
                      "-loglevel",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "color=c=black:s=64x48:r=10:d=8,geq=lum='16+8*mod(N\\,26)':cb=128:cr=128",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=duration=6",
                      "-c:v",
                      "mpeg4",
                      "-q:v",
                      "2",
                      "-g",
                      "1",
                      "-c:a",
                      "pcm_s16le",
                      dir.filePath(QStringLiteral("frames.avi"))});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
        QFile garbage(dir.filePath(QStringLiteral("broken.avi")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(5000, 'x'));
        devices = platform::CreateSystemDevices();
    }

    void init() {
        ResetSharedState();
        // The recorder exists before the session and is dropped after it, so it covers the
        // session's whole life.
        boxes = std::make_unique<MessageBoxRecorder>();
        session = std::make_unique<PlayerSession>(*devices, PlayerSession::Options{false, true});
    }

    void cleanup() {
        session.reset();
        boxes.reset();
        ResetSharedState();
    }

    void cleanupTestCase() { devices.reset(); }

    void videoShowsAndStretches() {
        openFile(dir.filePath(QStringLiteral("clip.avi")));
        QVERIFY(boxes->boxes.empty());
        QVERIFY(dispfrm->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(dispfrm, kWaitMs));
        QWidget* gl = video();
        QVERIFY(gl);
        QCOMPARE(gl->geometry(), dispfrm->Panel1->rect());
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);

        // The picture arrives in the panel on screen.
        QTRY_VERIFY_WITH_TIMEOUT(LitShare(GrabPanel(), dispfrm->Panel1->rect()) > 0.5, kWaitMs);

        // Larger: the picture is stretched over the whole new panel.
        dispfrm->resize(dispfrm->width() + 200, dispfrm->height() + 150);
        QTRY_COMPARE_WITH_TIMEOUT(dispfrm->Panel1->size(), dispfrm->size(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(gl->geometry(), dispfrm->Panel1->rect(), kWaitMs);
        const QRect panel = dispfrm->Panel1->rect();
        const int w = panel.width();
        const int h = panel.height();
        // Boxes an eighth of the panel wide and high, 2 pixels in from the edges. For a panel of
        // 800x600 each is 100x75 and the lower right one starts at (698, 523). A picture that kept
        // its proportions would leave black bars along two sides and fail here.
        const QRect corners[] = {{2, 2, w / 8, h / 8},
                                 {w - w / 8 - 2, 2, w / 8, h / 8},
                                 {2, h - h / 8 - 2, w / 8, h / 8},
                                 {w - w / 8 - 2, h - h / 8 - 2, w / 8, h / 8}};
        for (const QRect& corner : corners) {
            QTRY_VERIFY2_WITH_TIMEOUT(
                LitShare(GrabPanel(), corner) > 0.3,
                qPrintable(
                    QStringLiteral("corner %1,%2 stays black").arg(corner.x()).arg(corner.y())),
                kWaitMs);
        }

        // Right and bottom 0: the video at its own size, centred.
        mainform->MediaPlayer1->setDisplayRect(QRect(0, 0, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(gl->size(), QSize(160, 120), kWaitMs);
        // In an 800x600 panel the video would sit at (320, 240).
        QCOMPARE(gl->pos(), QPoint((w - 160) / 2, (h - 120) / 2));
        // The corner that was lit while stretched must turn black again, so the old picture may
        // not linger around the smaller one. The next check stays 4 pixels inside the video to
        // leave its border out.
        QTRY_VERIFY_WITH_TIMEOUT(LitShare(GrabPanel(), QRect(2, 2, 20, 20)) < 0.05, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(LitShare(GrabPanel(), gl->geometry().adjusted(4, 4, -4, -4)) > 0.5,
                                 kWaitMs);

        // Stop, close: the panel loses the video widget.
        platform::Guard([] { mainform->ToolbarButton977Click(mainform->ToolbarButton977); });
        mainform->MediaPlayer1->Close();
        // Asks through video() again instead of using gl, which may point to a deleted widget by
        // now.
        QTRY_VERIFY_WITH_TIMEOUT(!video(), kWaitMs);
    }

    // Paused, a video stands where its picture stands: the position read
    // after Pause lies within the frame shown, the seek bar shows it (not
    // where the last tick saw playback running), and Step and Back move
    // from there. Paused at several places, playing on between.
    void pausedWhereThePictureIs() {
        constexpr int kFrameMs = 100;
        constexpr int kGreys = 26;
        openFile(dir.filePath(QStringLiteral("frames.avi")));
        QVERIFY(QTest::qWaitForWindowExposed(dispfrm, kWaitMs));
        const QRect middle = dispfrm->Panel1->rect().adjusted(20, 20, -20, -20);
        // The frame the panel shows, from its grey.
        const auto frameShown = [&] {
            const QImage image = GrabPanel();
            qint64 sum = 0;
            qint64 n = 0;
            for (int y = middle.top(); y <= middle.bottom(); y += 4) {
                for (int x = middle.left(); x <= middle.right(); x += 4) {
                    sum += qGray(image.pixel(x, y));
                    ++n;
                }
            }
            // Luma 16 + 8n shows as 8n * 255 / 219.
            return int(std::lround(double(sum) / double(n) * 219.0 / 255.0 / 8.0));
        };
        TMediaPlayer& player = *mainform->MediaPlayer1;
        for (const int playMs : {700, 450, 830, 380, 560, 1250}) {
            QTest::qWait(playMs);
            mainform->ToolbarButton976->click();  // Pause
            QTest::qWait(400);                    // the last frame is drawn
            const int64_t at = player.Position();
            // The picture settles; the position stands meanwhile.
            QTRY_COMPARE_WITH_TIMEOUT(frameShown(), int(at / kFrameMs % kGreys), 3000);
            QCOMPARE(player.Position(), at);
            QCOMPARE(mainform->TrackBar1->Position(), int(at / kSeekBarStepMs));
            // Step moves a hundredth on from there.
            const int64_t hundredth = player.Length() / 100;
            mainform->ToolbarButton9711->click();
            QCOMPARE(player.Position(), at + hundredth);
            mainform->ToolbarButton9710->click();
            QCOMPARE(player.Position(), at);
            mainform->ToolbarButton975->click();  // Play on
        }
        QVERIFY(boxes->boxes.empty());
        mainform->MediaPlayer1->Close();
    }

    // Without a graphics card the picture is drawn without OpenGL: no GL
    // widget, and no thread of a software rasteriser in the process.
    void noSoftwareGl() {
        for (const char* node : {"/dev/dri/renderD128", "/dev/dri/card0", "/dev/nvidia0"}) {
            if (QFile::exists(QString::fromLatin1(node))) {
                QSKIP("a graphics card is there: the picture may be drawn with OpenGL");
            }
        }
        openFile(dir.filePath(QStringLiteral("clip.avi")));
        QVERIFY(QTest::qWaitForWindowExposed(dispfrm, kWaitMs));
        QVERIFY(video());
        // Waiting for the picture first matters: the checks below would prove little before
        // anything had been drawn.
        QTRY_VERIFY_WITH_TIMEOUT(LitShare(GrabPanel(), dispfrm->Panel1->rect()) > 0.5, kWaitMs);
        QVERIFY(!dispfrm->Panel1->findChild<QOpenGLWidget*>());
        QStringList rasteriser;
        for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task"))
                                         .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // Linux gives each thread's name here, followed by a newline, hence the trim. A thread
            // may end between the listing and this open, so a failure to open is passed over.
            // Rasteriser workers carry a number after the name, so only the prefix is compared.
            QFile comm(task.filePath() + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly)) {
                const QString name = QString::fromLatin1(comm.readAll()).trimmed();
                if (name.startsWith(QStringLiteral("llvmpipe")) ||
                    name.startsWith(QStringLiteral("softpipe"))) {
                    rasteriser << name;
                }
            }
        }
        QVERIFY2(rasteriser.isEmpty(), qPrintable(rasteriser.join(u' ')));
        mainform->MediaPlayer1->Close();
    }

    // A broken file after a playing video: the box, and the video goes.
    void brokenAfterVideo() {
        openFile(dir.filePath(QStringLiteral("clip.avi")));
        QVERIFY(dispfrm->isVisible());
        QVERIFY(video());
        openFile(dir.filePath(QStringLiteral("broken.avi")));
        // Exactly one box over both opens: the good clip raised none and the broken file raised
        // one.
        QCOMPARE(boxes->boxes.size(), size_t(1));
        QCOMPARE(boxes->boxes[0].caption, QStringLiteral("Error"));
        QCOMPARE(boxes->boxes[0].text, QStringLiteral("Error opening file"));
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
        QVERIFY(dispfrm->isHidden());
        QVERIFY(!video());
        QVERIFY(!mainform->Timer1->Enabled());
        QVERIFY(!mainform->ToolbarButton975->isEnabled());
        // The player goes on: the next file plays.
        openFile(dir.filePath(QStringLiteral("clip.avi")));
        // Still one, so the third open added no box.
        QCOMPARE(boxes->boxes.size(), size_t(1));
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(mainform->TrackBar1->Position() > 0, kWaitMs);
    }
};

QTEST_MAIN(TestDevicesVideo)
#include "test_devices_video.moc"
