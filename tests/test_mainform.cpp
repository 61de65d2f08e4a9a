// The main window, the about box and the start-up order: geometry and
// initial states against tables of what each control shows, the window commands, the
// status line.
#include <QEnterEvent>
#include <QtTest>

#include "app/forms.h"
#include "player/seekbar.h"
#include "skin/dragpanel.h"
#include "tests/testsupport.h"
#include "toolkit/application.h"
#include "toolkit/components.h"

// Pins down what the forms of the program show and do from start-up on: sizes, captions, hints,
// visibility and the results of clicks. Qt Test calls init() before each test function and each
// row of its data, and cleanup() after it, so every case gets its own FakeSession and a window
// moved or a panel shown by one case is not seen by the next. The tests reach the forms through
// globals such as mainform, filelist and Aboutfrm, which they use while the session is held.
// Tables come from the functions ending in _data, and control() finds a widget by its object name
// where a table gives no more than that name.
class TestMainform : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that a session can be ended and built anew within one test object;
    // between cases it is null.
    std::unique_ptr<FakeSession> session;

    // Finds a control anywhere under the main window by its object name and never returns null.
    // QVERIFY cannot be used here, since on failure it returns without a value; qFatal ends the
    // whole test program instead, so a misspelt name in a table stops the run rather than failing
    // one row.
    QWidget* control(const QString& name) {
        auto* w = platform::FindComponentAs<QWidget>(mainform, name);
        if (!w) {
            qFatal("no control %s", qPrintable(name));
        }
        return w;
    }

private slots:
    // make_unique builds the new session before the assignment would drop an old one. Two sessions
    // would thus overlap if cleanup() had not emptied the pointer first.
    void init() { session = std::make_unique<FakeSession>(); }
    // Qt Test runs this after a failed case too, so a failure leaves no session behind for the
    // next one.
    void cleanup() { session.reset(); }

    void windowProperties() {
        QCOMPARE(mainform->windowTitle(), QStringLiteral("Orvid's Media Player"));
        QCOMPARE(mainform->size(), QSize(274, 117));
        QCOMPARE(mainform->BorderStyle(), platform::TBorderStyle::bsSingle);
        // The title bar offers minimizing but not maximizing, in line with the fixed size compared
        // above.
        QVERIFY(!(mainform->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(mainform->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(mainform->palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(platform::Application()->Title(), QStringLiteral("Orvid's Media Player"));
        QCOMPARE(platform::Application()->MainForm(), mainform);
    }

    // The table is keyed by object name, which is also the name of the row, so a failure names its
    // control. Geometry is relative to the parent, not to the window: ToolbarButton972 stands at x
    // 234 in KZMovePanel1, which itself starts at 4, so in the window it is at 238.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        // The values are streamed in the order and with the types of the addColumn calls above; Qt
        // Test checks both at run time. A new column therefore needs a change here, in the calls
        // above and in the QFETCH lines of controls().
        auto row = [](const char* name, const char* parent, QRect r, const char* hint, bool shown,
                      bool enabled) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << r
                                << QString::fromLatin1(hint) << shown << enabled;
        };
        row("Statusbar1", "mainform", {8, 100, 265, 14}, "", true, true);
        row("ToolbarButton9714", "mainform", {6, 24, 23, 22}, "Open File", true, true);
        row("ToolbarButton9719", "mainform", {32, 24, 23, 22}, "Show File List", true, true);
        row("ToolbarButton9717", "mainform", {58, 24, 23, 22}, "CD Player Mode", true, true);
        row("ToolbarButton9713", "mainform", {84, 24, 23, 22}, "Options", true, true);
        row("KZMovePanel1", "mainform", {4, 4, 265, 15}, "", true, true);
        row("Panel2", "mainform", {110, 24, 113, 22}, "", true, true);
        row("Panel3", "mainform", {11, 55, 255, 41}, "", true, true);
        row("Panel1", "mainform", {172, 102, 99, 13}, "", false, true);
        row("ToolbarButton971", "KZMovePanel1", {0, 0, 17, 15}, "System Menu", true, true);
        row("ToolbarButton972", "KZMovePanel1", {234, 0, 15, 15}, "Minimize", true, true);
        row("ToolbarButton973", "KZMovePanel1", {250, 0, 15, 15}, "Close", true, true);
        row("ToolbarButton9715", "Panel4", {0, 0, 23, 22}, "Start Pimbrel", false, true);
        row("ToolbarButton9716", "Panel5", {0, 0, 23, 22}, "Start Lenzor", false, true);
        row("ToolbarButton9718", "Panel6", {0, 0, 23, 22}, "Start Orvid's JPEG Viewer", false,
            true);
        row("ToolbarButton974", "Panel7", {0, 0, 23, 22}, "About", true, true);
        // From here to ToolbarButton9712 come the eight transport buttons, disabled at the start.
        // They are 30 wide and 32 apart, which puts the eighth at 7 * 32 = 224.
        row("ToolbarButton975", "Panel3", {0, 0, 30, 20}, "Play", true, false);
        row("ToolbarButton976", "Panel3", {32, 0, 30, 20}, "Pause", true, false);
        row("ToolbarButton977", "Panel3", {64, 0, 30, 20}, "Stop", true, false);
        row("ToolbarButton978", "Panel3", {96, 0, 30, 20}, "Prev", true, false);
        row("ToolbarButton979", "Panel3", {128, 0, 30, 20}, "Next", true, false);
        row("ToolbarButton9710", "Panel3", {160, 0, 30, 20}, "Back", true, false);
        row("ToolbarButton9711", "Panel3", {192, 0, 30, 20}, "Step", true, false);
        row("ToolbarButton9712", "Panel3", {224, 0, 30, 20}, "Eject", true, false);
        row("TrackBar1", "Panel3", {2, 22, 253, 19}, "Media Player Position", true, true);
        // Listed as shown although its parent Panel1 is hidden: the column tells a control's own
        // state, not whether it can be seen on the screen.
        row("Label1", "Panel1", {0, 0, 36, 13}, "", true, true);
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, hint);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        QWidget* w = control(name);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        // The hint is kept as the widget's status tip, not as its tool tip.
        QCOMPARE(w->statusTip(), hint);
        // isHidden() reads the widget's own flag, whereas isVisible() is false for any child of a
        // window that is not shown. The table therefore holds without showing the main window.
        QCOMPARE(!w->isHidden(), shown);
        QCOMPARE(w->isEnabled(), enabled);
    }

    void transportButtonsAreOpaqueOthersTransparent() {
        // The number is appended to the common stem of the names: 5 gives ToolbarButton975 (Play)
        // and 12 gives ToolbarButton9712 (Eject), the same eight buttons that sit in Panel3.
        for (int n = 5; n <= 12; ++n) {
            auto* b = platform::FindComponentAs<platform::TToolbarButton97>(
                mainform, QStringLiteral("ToolbarButton97%1").arg(n));
            QVERIFY(b->Opaque());
            QVERIFY(!b->Glyph().isNull());
        }
        QVERIFY(!mainform->ToolbarButton9714->Opaque());
        QVERIFY(!mainform->ToolbarButton973->Opaque());
        QCOMPARE(mainform->ToolbarButton973->Caption(), QStringLiteral("x"));
        QCOMPARE(mainform->ToolbarButton972->Caption(), QStringLiteral("_"));
    }

    void captionAndReadout() {
        // The leading blanks belong to the caption and are compared with it.
        QCOMPARE(mainform->KZMovePanel1->Caption(), QStringLiteral("       Orvid's Media Player"));
        QCOMPARE(mainform->Label1->text(), QStringLiteral("Track:"));
        for (auto* l : {mainform->Label2, mainform->Label3, mainform->Label4}) {
            QCOMPARE(l->text(), QStringLiteral("00"));
        }
        QCOMPARE(mainform->Label5->text(), QStringLiteral(":"));
        // alignment() also carries the vertical flags, so these are masked off before the
        // comparison.
        QCOMPARE(mainform->Label3->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(mainform->Timer1->Interval(), 1);
        // The interval is set while the timer is off, so the two are checked apart.
        QVERIFY(!mainform->Timer1->Enabled());
    }

    void seekBarStartsAtZeroToTen() {
        QCOMPARE(mainform->TrackBar1->Min(), 0);
        QCOMPARE(mainform->TrackBar1->Max(), 10);
        QCOMPARE(mainform->TrackBar1->Position(), 0);
        QCOMPARE(mainform->TrackBar1->pageStep(), 2);
        QCOMPARE(mainform->TrackBar1->tickPosition(), QSlider::NoTicks);
        // Only the bit for the Tab key is tested: the bar must not be a stop in the tab order,
        // while focus by a click is left open.
        QVERIFY(!(mainform->TrackBar1->focusPolicy() & Qt::TabFocus));
    }

    void creationSetsDisplayReadyAndHints() {
        QVERIFY(DisplayReady);
        // The three points are the local, scene and global positions. sendEvent delivers at once
        // and does not take ownership, so an event on the stack can be sent several times and the
        // label compared on the next line.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(mainform->ToolbarButton9717, &enter);
        QCOMPARE(mainform->Statusbar1->text(), QStringLiteral("CD Player Mode"));
        QApplication::sendEvent(mainform->ToolbarButton9717, &leave);
        // Leaving the button clears the line. A null QString equals an empty one here, so either
        // passes.
        QCOMPARE(mainform->Statusbar1->text(), QString());
        // A hint of the file list window shows in the main window's line too.
        auto* other = new platform::TToolbarButton97(filelist);
        // This button is made after the forms, and the test takes no step to tie it to the status
        // line. Its parent filelist owns it and deletes it.
        other->setHint(QStringLiteral("Hide File List"));
        QApplication::sendEvent(other, &enter);
        QCOMPARE(mainform->Statusbar1->text(), QStringLiteral("Hide File List"));
    }

    void systemMenuPopsUpUnderItsButton_data() {
        QTest::addColumn<QPoint>("window");
        QTest::newRow("origin") << QPoint(0, 0);
        QTest::newRow("moved") << QPoint(100, 200);
    }
    void systemMenuPopsUpUnderItsButton() {
        QFETCH(QPoint, window);
        mainform->move(window);
        // The button fills the top left of KZMovePanel1, which stands at (4, 4), and is 15 high,
        // so it covers rows 4 to 18 of the window. The menu's point is its left edge and last row:
        // a window at (100, 200) gives (104, 218).
        QCOMPARE(mainform->SystemMenuPoint(), window + QPoint(4, 18));
        QCOMPARE(mainform->PopupMenu1->actions().size(), 2);
        QCOMPARE(mainform->Minimize1->text(), QStringLiteral("Minimize"));
        QCOMPARE(mainform->Close1->text(), QStringLiteral("Close"));
        QCOMPARE(mainform->PopupMenu1->defaultAction(), mainform->Close1);
        QVERIFY(mainform->Close1->font().bold());
        QCOMPARE(mainform->Close1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    }

    void aboutMovesRightForEachShownLaunchPanel_data() {
        QTest::addColumn<bool>("pimbrel");
        QTest::addColumn<bool>("lenzor");
        QTest::addColumn<bool>("pictor");
        QTest::addColumn<int>("aboutLeft");
        // With no launch panel shown the about button stands at 110, the left edge of Panel2. Each
        // shown panel moves it on by 26, a button's 23 and a gap of 3: 136, 162, 188.
        QTest::newRow("none") << false << false << false << 110;
        QTest::newRow("viewer") << false << false << true << 136;
        QTest::newRow("lenzor and viewer") << false << true << true << 162;
        QTest::newRow("all three") << true << true << true << 188;
    }
    void aboutMovesRightForEachShownLaunchPanel() {
        QFETCH(bool, pimbrel);
        QFETCH(bool, lenzor);
        QFETCH(bool, pictor);
        QFETCH(int, aboutLeft);
        mainform->Panel4->setVisible(pimbrel);
        mainform->Panel5->setVisible(lenzor);
        mainform->Panel6->setVisible(pictor);
        // Called after all three panels have their state, since the row is laid out from which of
        // them are shown.
        mainform->LayOutLaunchRow();
        // The button is at 0 within Panel7, so its own x would tell nothing; mapTo adds the
        // offsets of the parents up to the form.
        QCOMPARE(mainform->ToolbarButton974->mapTo(mainform, QPoint(0, 0)).x(), aboutLeft);
    }

    void showFileListToggles() {
        QVERIFY(!filelist->isVisible());
        // The click handler is called directly with its button as the sender. The hint names what
        // the next click will do, so it reads "Hide File List" while the list is shown.
        mainform->ToolbarButton9719Click(mainform->ToolbarButton9719);
        QVERIFY(filelist->isVisible());
        QCOMPARE(mainform->ToolbarButton9719->Hint(), QStringLiteral("Hide File List"));
        mainform->ToolbarButton9719Click(mainform->ToolbarButton9719);
        QVERIFY(!filelist->isVisible());
        QCOMPARE(mainform->ToolbarButton9719->Hint(), QStringLiteral("Show File List"));
    }

    void optionsAndAboutShowNonModally() {
        mainform->show();
        // click() runs the handler before it returns. A dialog with its own modal loop would keep
        // it from returning and the next line would not be reached, so getting there is part of
        // the check.
        mainform->ToolbarButton974->click();
        QVERIFY(Aboutfrm->isVisible());
        QVERIFY(!Aboutfrm->isModal());
        Aboutfrm->ToolbarButton971->click();
        QVERIFY(!Aboutfrm->isVisible());
        mainform->ToolbarButton974->click();
        QVERIFY(Aboutfrm->isVisible());
        QCOMPARE(Aboutfrm->Label2->text(), QStringLiteral("Version 1.05"));
        // The about box is still open here, and the options must open beside it without hiding the
        // main window.
        mainform->ToolbarButton9713->click();
        QVERIFY(Optionsdlg->isVisible());
        QVERIFY(mainform->isVisible());
    }

    void aboutBoxProperties() {
        QCOMPARE(Aboutfrm->windowTitle(), QStringLiteral("About"));
        QCOMPARE(Aboutfrm->size(), QSize(279, 153));
        QCOMPARE(Aboutfrm->pos(), QPoint(270, 194));
        QCOMPARE(Aboutfrm->ToolbarButton971->geometry(), QRect(102, 124, 79, 22));
        QCOMPARE(Aboutfrm->ToolbarButton971->Caption(), QStringLiteral("OK"));
        QCOMPARE(Aboutfrm->Label4->text(),
                 QStringLiteral("See readme file for Disclaimer and license"));
    }

    void otherFormsKeepTheirStoredProperties() {
        QCOMPARE(filelist->windowTitle(), QStringLiteral("File List"));
        QCOMPARE(filelist->BorderStyle(), platform::TBorderStyle::bsToolWindow);
        QCOMPARE(Optionsdlg->windowTitle(), QStringLiteral("Options"));
        QCOMPARE(Optionsdlg->BorderStyle(), platform::TBorderStyle::bsDialog);
        // The titles and captions made of blanks are compared exactly: three here, two for Panel1
        // below.
        QCOMPARE(dispfrm->windowTitle(), QStringLiteral("   "));
        QCOMPARE(dispfrm->BorderStyle(), platform::TBorderStyle::bsSizeToolWin);
        QVERIFY(dispfrm->StayOnTop());
        QVERIFY(!dispfrm->isVisible());
        QCOMPARE(dispfrm->Panel1->Caption(), QStringLiteral("  "));
    }

    void closeEndsTheProgram() {
        // Shown first, as otherwise the check after the click would hold without the click doing
        // anything.
        mainform->show();
        mainform->ToolbarButton973->click();
        QVERIFY(!mainform->isVisible());
    }
};

// Widgets need a QApplication, which this macro makes before running the tests. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMainform)
#include "test_mainform.moc"
