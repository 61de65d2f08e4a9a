// CD mode through the main window's handlers on a real CD audio device: a
// generated disc image played by the CD device, with the position timer
// following it.
#include <QTemporaryDir>
#include <QtTest>

#include "app/forms.h"
#include "app/startup.h"
#include "cd/cddevice.h"
#include "state/globals.h"
#include "system/errors.h"
#include "tests/test_cd_image.h"
#include "tests/testsupport.h"

namespace {

// Only the CD audio device: files are not this test's business.
class CdOnly : public MediaDeviceFactory {
public:
    // The second argument is ignored: the disc is the one ORVIDS_CD_DEVICE names, which
    // initTestCase() sets. Every type but dtCDAudio throws.
    std::unique_ptr<MediaDevice> open(TMPDeviceTypes type, const QString&) override {
        if (type != TMPDeviceTypes::dtCDAudio) {
            throw EMCIDeviceError(QStringLiteral("not a CD"));
        }
        return platform::OpenCDAudioDevice();
    }
};

}  // namespace

class TestCdPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared before session, so it is destroyed after the session that was built with it.
    CdOnly devices;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<PlayerSession> session;

    // Looked up through mainform on each call, so no reference is kept across the sessions init()
    // makes.
    TMediaPlayer& player() { return *mainform->MediaPlayer1; }

    // The common start of the tests: after it the disc is playing from CD mode and no message box
    // has been raised.
    void enterCdMode() {
        mainform->ToolbarButton9717->click();
        QVERIFY(boxes->boxes.empty());
        QVERIFY(CDMode);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Three tracks of 3 s each.
        const QString cue = WriteDiscImage(dir.path(), {225, 225, 225});
        // 225 frames at 75 a second are the 3 s of each track, so the second track starts at 2
        // 0:00 and the disc ends at 3 0:03.
        QVERIFY(!cue.isEmpty());
        qputenv("ORVIDS_CD_DEVICE", cue.toLocal8Bit());
    }

    // The recorder is made before the session and dropped after it, so it is there while the
    // session starts and closes.
    void init() {
        ResetSharedState();
        boxes = std::make_unique<MessageBoxRecorder>();
        session = std::make_unique<PlayerSession>(devices, PlayerSession::Options{false, false});
    }

    void cleanup() {
        session.reset();
        boxes.reset();
        ResetSharedState();
    }

    void entryPlaysAndTheReadoutCounts() {
        enterCdMode();
        QVERIFY(!mainform->Panel1->isHidden());
        QCOMPARE(player().Tracks(), int64_t(3));
        // Waiting for the seconds first means the timer has ticked before the track (Label4) and
        // the minutes (Label3) are read without a wait. Reaching 02 then shows that the readout
        // goes on counting.
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Label2->text(), QStringLiteral("01"), 20000);
        QCOMPARE(mainform->Label4->text(), QStringLiteral("1"));
        QCOMPARE(mainform->Label3->text(), QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Label2->text(), QStringLiteral("02"), 20000);
    }

    void nextOnTheLastTrackPlaysFromTrackOne() {
        enterCdMode();
        player().setPosition(MakeTMSF(3, 0, 0, 0));
        // The handler is called directly, so it runs whether or not the button is enabled.
        mainform->ToolbarButton975Click(mainform);
        // CDTrack follows the seek with a delay; next is pressed once it says 3, the last track.
        QTRY_COMPARE_WITH_TIMEOUT(int(CDTrack), 3, 20000);
        mainform->ToolbarButton979->click();
        QCOMPARE(TMSFTrack(uint32_t(player().Position())), uint8_t(1));
        // The frame is left out of the comparison because the disc is already playing on from 1
        // 0:00.
        QCOMPARE(TMSFSecond(uint32_t(player().Position())), uint8_t(0));
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Label4->text(), QStringLiteral("1"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Label2->text(), QStringLiteral("01"), 20000);
    }

    void nextWhilePausedOnAnEarlierTrackOnlySeeks() {
        enterCdMode();
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Label4->text(), QStringLiteral("1"), 20000);
        mainform->ToolbarButton976->click();
        QCOMPARE(player().Mode(), TMPModes::mpPaused);
        mainform->ToolbarButton979->click();
        // Paused, the position can be compared to the exact frame.
        QCOMPARE(player().Position(), int64_t(MakeTMSF(2, 0, 0, 0)));
        QVERIFY(player().Mode() != TMPModes::mpPlaying);
        // The seek alone leaves CDTrack at the track that was playing.
        QCOMPARE(int(CDTrack), 1);
        // Playing, 300 ms would move the position on by some 22 frames; the same position
        // afterwards shows that nothing plays.
        QTest::qWait(300);
        QCOMPARE(player().Position(), int64_t(MakeTMSF(2, 0, 0, 0)));
    }

    // Within the first second of a track, prev goes to the track before; from 0:01 on, to the
    // start of the same track. Track 1 has none before it and starts over.
    void prev_data() {
        QTest::addColumn<uint32_t>("from");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("track");
        QTest::newRow("0:00 of track 3") << MakeTMSF(3, 0, 0, 10) << false << 2;
        QTest::newRow("0:01 of track 3") << MakeTMSF(3, 0, 1, 0) << false << 3;
        QTest::newRow("0:00 of track 1") << MakeTMSF(1, 0, 0, 30) << false << 1;
        QTest::newRow("0:00 of track 3, playing") << MakeTMSF(3, 0, 0, 0) << true << 2;
        QTest::newRow("0:01 of track 3, playing") << MakeTMSF(3, 0, 1, 10) << true << 3;
    }

    void prev() {
        QFETCH(uint32_t, from);
        QFETCH(bool, playing);
        QFETCH(int, track);
        enterCdMode();
        // Paused before the seek, so that the rows that don't play press prev from exactly the
        // frame given in from.
        mainform->ToolbarButton976->click();
        player().setPosition(from);
        if (playing) {
            mainform->ToolbarButton975Click(mainform);
        }
        mainform->ToolbarButton978->click();
        if (playing) {
            QCOMPARE(player().Mode(), TMPModes::mpPlaying);
            // Only track and second are compared, as the frames move on while it plays; the paused
            // case below compares the whole position.
            QCOMPARE(int(TMSFTrack(uint32_t(player().Position()))), track);
            QCOMPARE(int(TMSFSecond(uint32_t(player().Position()))), 0);
        } else {
            QCOMPARE(player().Position(), int64_t(MakeTMSF(uint32_t(track), 0, 0, 0)));
            QVERIFY(player().Mode() != TMPModes::mpPlaying);
        }
    }

    // A track that ends within a second: the tick after 0:02 is due when
    // the track ends, 40 frames on, not at the second after; the readout
    // then turns to the next track.
    void trackEndingWithinASecond() {
        // 190 frames are 2 s and 40 frames. The image gets a name of its own to keep it apart from
        // the disc the other tests play.
        const QString odd = WriteDiscImage(dir.path(), {225, 190, 225}, QStringLiteral("odd"));
        QVERIFY(!odd.isEmpty());
        const QByteArray disc = qgetenv("ORVIDS_CD_DEVICE");
        qputenv("ORVIDS_CD_DEVICE", odd.toLocal8Bit());
        enterCdMode();
        // The device has been opened by now, so the variable goes back at once to the ordinary
        // disc for the tests after this one.
        qputenv("ORVIDS_CD_DEVICE", disc);
        player().setPosition(MakeTMSF(2, 0, 2, 0));
        mainform->ToolbarButton975Click(mainform);
        auto readout = [] {
            return mainform->Label4->text() + u' ' + mainform->Label3->text() + u':' +
                   mainform->Label2->text();
        };
        QTRY_COMPARE_WITH_TIMEOUT(readout(), QStringLiteral("2 0:02"), 20000);
        const int due = mainform->Timer1->scheduledMs();
        // 40 * 1000 / 75 is 533 in whole milliseconds, so up to 535 passes; a tick set for the
        // next full second, 1000 ms off, would fail.
        QVERIFY2(due >= 0 && due <= 40 * 1000 / 75 + 2, qPrintable(QString::number(due)));
        QTRY_COMPARE_WITH_TIMEOUT(readout(), QStringLiteral("3 0:00"), 20000);
    }

    void discPlayedToItsEndStops() {
        enterCdMode();
        // One second before the end of the last track, so the end comes soon.
        player().setPosition(MakeTMSF(3, 0, 2, 0));
        mainform->ToolbarButton975Click(mainform);
        // The play button coming back on is the sign that the end was handled; the checks after it
        // rely on that.
        QTRY_VERIFY_WITH_TIMEOUT(mainform->ToolbarButton975->isEnabled(), 20000);
        QVERIFY(!mainform->Timer1->Enabled());
        QVERIFY(!mainform->ToolbarButton976->isEnabled());
        QVERIFY(!mainform->ToolbarButton977->isEnabled());
        QCOMPARE(player().Position(), player().Length());
        // Length() is given as the end of the last track, 3 s into track 3, and not as the 9 s of
        // the whole disc.
        QCOMPARE(player().Length(), int64_t(MakeTMSF(3, 0, 3, 0)));
        QCOMPARE(mainform->Label4->text(), QStringLiteral("3"));
        QCOMPARE(mainform->Label2->text(), QStringLiteral("03"));
        // Play at the end starts the disc over.
        mainform->ToolbarButton975->click();
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Label4->text(), QStringLiteral("1"), 20000);
        QVERIFY(boxes->boxes.empty());
    }
};

QTEST_MAIN(TestCdPlayer)
#include "test_cd_player.moc"
