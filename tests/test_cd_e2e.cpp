// A new user's first disc: the player with its real devices and windows,
// ORVIDS_CD_DEVICE naming a disc image; a click on the shown "CD Player
// Mode" button plays the disc and the readout counts.
#include <QTemporaryDir>
#include <QtTest>

#include "app/forms.h"
#include "app/startup.h"
#include "devices/devices.h"
#include "player/seekbar.h"
#include "state/globals.h"
#include "tests/test_cd_image.h"
#include "tests/testsupport.h"

class TestCdEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void cdPlayerModePlaysTheDisc() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cue = WriteDiscImage(dir.path(), {150, 300});
        QVERIFY(!cue.isEmpty());
        qputenv("ORVIDS_CD_DEVICE", cue.toLocal8Bit());

        ResetSharedState();
        MessageBoxRecorder boxes;
        const std::unique_ptr<MediaDeviceFactory> devices = platform::CreateSystemDevices();
        {
            PlayerSession session(*devices, PlayerSession::Options{false, true});
            QVERIFY(QTest::qWaitForWindowExposed(mainform));
            QVERIFY(mainform->Panel1->isHidden());
            QTest::mouseClick(mainform->ToolbarButton9717, Qt::LeftButton);
            QVERIFY2(boxes.boxes.empty(),
                     qPrintable(boxes.boxes.empty() ? QString() : boxes.boxes[0].text));
            QVERIFY(mainform->Panel1->isVisible());
            QVERIFY(!mainform->TrackBar1->isEnabled());
            QVERIFY(mainform->ToolbarButton979->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(mainform->Label2->text(), QStringLiteral("01"), 30000);
            QCOMPARE(mainform->Label4->text(), QStringLiteral("1"));
            QCOMPARE(mainform->Label3->text(), QStringLiteral("0"));
            // Track 1 is 2 s long: the readout goes on into track 2 from 0:00.
            QTRY_COMPARE_WITH_TIMEOUT(mainform->Label4->text(), QStringLiteral("2"), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(mainform->Label2->text(), QStringLiteral("01"), 30000);
            QVERIFY(boxes.boxes.empty());
        }
        ResetSharedState();
    }
};

QTEST_MAIN(TestCdEndToEnd)
#include "test_cd_e2e.moc"
