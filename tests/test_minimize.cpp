// Minimise takes the whole program along, under a real window manager.
#include <QtTest>

#include "app/forms.h"
#include "settings/registry.h"
#include "settings/settingstable.h"
#include "tests/testsupport.h"

// Both tests run once per data row and build their own FakeSession on the stack, so the session
// and the boxes it records last for that row and no longer.
class TestMinimize : public QObject {
    Q_OBJECT

private slots:
    void minimizeTakesEveryShownWindow_data() {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("the _ button") << false;
        QTest::newRow("the menu's Minimize") << true;
    }
    void minimizeTakesEveryShownWindow() {
        QFETCH(bool, fromMenu);
        FakeSession session({false, true});
        // Minimising is up to the window manager, so the window has to be on screen before the
        // request is made.
        QVERIFY(QTest::qWaitForWindowExposed(mainform));
        filelist->show();
        QVERIFY(QTest::qWaitForWindowExposed(filelist));
        if (fromMenu) {
            mainform->Minimize1->trigger();
        } else {
            mainform->ToolbarButton972->click();
        }
        // The state change comes back from the window manager through the event loop, hence
        // polling instead of one check.
        QTRY_VERIFY_WITH_TIMEOUT(mainform->isMinimized(), 10000);
        QVERIFY(!filelist->isVisible());
        QVERIFY(!Aboutfrm->isVisible());
        mainform->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(filelist->isVisible(), 10000);
        // Aboutfrm was never shown here; this fails if restoring shows windows that the minimise
        // did not hide.
        QVERIFY(!Aboutfrm->isVisible());
        QVERIFY(session.boxes.boxes.empty());
    }

    // A close while minimised (from the taskbar, or after Update) writes
    // whether the user left the file list shown, not that the minimise hid it.
    void closeWhileMinimizedKeepsFileList_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("file list shown") << true;
        QTest::newRow("file list hidden") << false;
    }
    void closeWhileMinimizedKeepsFileList() {
        QFETCH(bool, shown);
        FakeSession session({false, true});
        QVERIFY(QTest::qWaitForWindowExposed(mainform));
        filelist->setVisible(shown);
        // A hidden window is never exposed, so waiting in the other row would time out.
        if (shown) {
            QVERIFY(QTest::qWaitForWindowExposed(filelist));
        }
        mainform->ToolbarButton972->click();
        QTRY_VERIFY_WITH_TIMEOUT(mainform->isMinimized(), 10000);
        // Hidden in both rows by now, so visibility at the close cannot tell them apart.
        QVERIFY(!filelist->isVisible());
        QVERIFY(mainform->close());
        TRegistry reg;
        // With false a missing key is not created, so the open itself shows that the close wrote
        // something.
        QVERIFY(reg.OpenKey(settings::kKeyPath.toString(), false));
        QCOMPARE(settings::Read(reg, settings::filelist), shown);
        QVERIFY(session.boxes.boxes.empty());
    }
};

QTEST_MAIN(TestMinimize)
#include "test_minimize.moc"
