// The seek bar on real files in a real window: its position is where
// playback is, on a 2-hour MP3 (half a minute a pixel) and a 3-minute one;
// its own keys step from there; the thumb is drawn again only when it moves
// a pixel; disabled, it looks disabled.
#include <QAccessible>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/commandline.h"
#include "app/forms.h"
#include "app/startup.h"
#include "devices/devices.h"
#include "player/seekbar.h"
#include "state/globals.h"
#include "tests/testsupport.h"

namespace {

constexpr int kWaitMs = 30000;

bool SilentMp3(const QString& path, int seconds, const QStringList& rate) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "anullsrc=r=8000:cl=mono", "-t", QString::number(seconds)} +
                rate + QStringList{path});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// How far the bar's position may trail: the most positions one pixel holds
// around value.
int PixelWorth(const TTrackbar2& bar, int value) {
    const auto first = bar.NextPixelPosition(value);
    const auto second = first ? bar.NextPixelPosition(*first) : std::nullopt;
    return first && second ? std::max(*first - value, *second - *first) : bar.Max();
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

}  // namespace

class TestSeekBarX11 : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<MediaDeviceFactory> devices;
    std::unique_ptr<PlayerSession> session;
    std::unique_ptr<MessageBoxRecorder> boxes;

    QString longFile() const { return dir.filePath(QStringLiteral("two-hours.mp3")); }
    QString shortFile() const { return dir.filePath(QStringLiteral("three-minutes.mp3")); }

    // Opens and plays path from fromMs, as the seek bar's own move would.
    static void playFrom(const QString& path, int64_t fromMs) {
        platform::Guard([&] { PlayFileFromOutside(path); });
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QCOMPARE(mainform->TrackBar1->Max(), int(mainform->MediaPlayer1->Length() / 5));
        mainform->TrackBar1->setPosition(int(fromMs / 5));
        platform::Guard([] { mainform->TrackBar1Change(mainform->TrackBar1); });
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(SilentMp3(longFile(), 7200, {"-b:a", "16k"}));
        QVERIFY(SilentMp3(shortFile(), 180, {"-q:a", "5"}));  // VBR
        devices = platform::CreateSystemDevices();
    }

    void init() {
        ResetSharedState();
        boxes = std::make_unique<MessageBoxRecorder>();
        session = std::make_unique<PlayerSession>(*devices, PlayerSession::Options{false, true});
        QVERIFY(QTest::qWaitForWindowExposed(mainform, kWaitMs));
    }

    void cleanup() {
        session.reset();
        boxes.reset();
        ResetSharedState();
    }

    void cleanupTestCase() { devices.reset(); }

    // Played from just before 600 s, the device goes on past it, and the
    // bar never trails it by more than one pixel's worth.
    void longFileKeepsAdvancing() {
        playFrom(longFile(), 597000);
        TTrackbar2* bar = mainform->TrackBar1;
        const int worth = PixelWorth(*bar, 597000 / 5);
        QVERIFY2(worth > 1000, qPrintable(QString::number(worth)));  // 5 s and more a pixel
        int64_t last = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            QTest::qWait(40);
            const int64_t position = mainform->MediaPlayer1->Position();
            const int value = bar->Position();
            QVERIFY2(position >= last,
                     qPrintable(QStringLiteral("%1 after %2").arg(position).arg(last)));
            QVERIFY2(position / 5 - value <= worth && value - position / 5 <= 40,
                     qPrintable(QStringLiteral("bar %1, position %2").arg(value).arg(position)));
            last = position;
        }
        QVERIFY2(last > 601000, qPrintable(QString::number(last)));
        QVERIFY(boxes->boxes.empty());
    }

    // One Up key on the focused bar moves playback by one unit from where
    // it is, also while the thumb has not moved for a while.
    void upKeyStepsFromWherePlaybackIs_data() {
        QTest::addColumn<bool>("twoHours");
        QTest::addColumn<int>("fromMs");
        QTest::newRow("2 hours, at 20 s") << true << 20000;
        QTest::newRow("3 minutes, at 61 s") << false << 61000;
    }
    void upKeyStepsFromWherePlaybackIs() {
        QFETCH(bool, twoHours);
        QFETCH(int, fromMs);
        playFrom(twoHours ? longFile() : shortFile(), fromMs);
        TTrackbar2* bar = mainform->TrackBar1;
        // Wait until playback is well ahead of the last drawn position.
        QTRY_VERIFY_WITH_TIMEOUT(mainform->MediaPlayer1->Position() / 5 - bar->Position() >= 30,
                                 kWaitMs);
        bar->setFocus();
        QVERIFY(bar->hasFocus());
        const int64_t before = mainform->MediaPlayer1->Position();
        QTest::keyClick(bar, Qt::Key_Up);
        const int64_t after = mainform->MediaPlayer1->Position();
        QVERIFY2(after > before && after <= before + 25,
                 qPrintable(QStringLiteral("from %1 to %2").arg(before).arg(after)));
        QCOMPARE(bar->Position(), int(after / 5));
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(mainform->MediaPlayer1->Position() > after, kWaitMs);
    }

    // Assistive technology reads where playback is, not where the thumb
    // was last drawn.
    void accessibleValueIsThePosition() {
        playFrom(longFile(), 20000);
        TTrackbar2* bar = mainform->TrackBar1;
        QTRY_VERIFY_WITH_TIMEOUT(mainform->MediaPlayer1->Position() / 5 - bar->Position() >= 100,
                                 kWaitMs);
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(a11y);
        QCOMPARE(a11y->role(), QAccessible::Slider);
        QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("Media Player Position"));
        QAccessibleValueInterface* value = a11y->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->maximumValue().toInt(), bar->Max());
        const int64_t before = mainform->MediaPlayer1->Position();
        const int read = value->currentValue().toInt();
        const int64_t after = mainform->MediaPlayer1->Position();
        QVERIFY2(read >= before / 5 && read <= after / 5 + 1,
                 qPrintable(QStringLiteral("read %1 at %2 ms").arg(read).arg(before)));
        // Set from there, it seeks like the user's own move.
        value->setCurrentValue(read + 2000);
        QVERIFY(mainform->MediaPlayer1->Position() >= int64_t(read + 2000) * 5);
        QVERIFY(mainform->MediaPlayer1->Position() <= int64_t(read + 2000) * 5 + 25);
    }

    // The exact position is kept, but the thumb is drawn again only when
    // it lands on another pixel.
    void repaintsOnlyForAnotherPixel() {
        TTrackbar2* bar = mainform->TrackBar1;
        bar->setMax(1440000);
        bar->setPosition(114000);
        QTest::qWait(50);
        PaintCounter counter;
        bar->installEventFilter(&counter);
        const int next = *bar->NextPixelPosition(114000);
        for (int v = 114001; v < next; v += std::max(1, (next - 114000) / 20)) {
            bar->setPosition(v);
            QCOMPARE(bar->Position(), v);
            QTest::qWait(2);
        }
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);
        bar->setPosition(next);
        QTRY_VERIFY(counter.paints > 0);
        bar->removeEventFilter(&counter);
    }

    // In CD mode the bar is disabled, and it shows: the picture differs,
    // at the thumb and along the channel.
    void disabledLooksDisabled() {
        TTrackbar2* bar = mainform->TrackBar1;
        bar->setMax(1000);
        bar->setPosition(400);
        const QImage enabled = bar->grab().toImage();
        bar->setEnabled(false);
        const QImage disabled = bar->grab().toImage();
        bar->setEnabled(true);
        QCOMPARE(enabled.size(), disabled.size());
        auto differs = [&](const QRect& r) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    if (enabled.pixel(x, y) != disabled.pixel(x, y)) {
                        return true;
                    }
                }
            }
            return false;
        };
        const int thumbX = enabled.width() * 4 / 10;
        QVERIFY(differs(QRect(thumbX - 2, 0, 5, enabled.height())));
        QVERIFY(differs(QRect(enabled.width() * 8 / 10, 0, 10, enabled.height())));
        QVERIFY(differs(QRect(5, 0, 10, enabled.height())));
    }
};

QTEST_MAIN(TestSeekBarX11)
#include "test_seekbar_x11.moc"
