// Dragging a window by its caption strip with real mouse events, with a
// window manager (it moves the window) and without one (the window follows
// the mouse): a left drag moves the window by the mouse's travel; right and
// middle drags and drags begun on a button of the strip move nothing.
#include <QtTest>

#include "app/forms.h"
#include "skin/dragpanel.h"
#include "state/globals.h"
#include "system/paths.h"
#include "tests/test_shape_xsupport.h"
#include "tests/testsupport.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

class TestDragX11 : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeSession> session;

    static QPoint Px(QWidget* w, QPoint local) {
        return w->mapToGlobal(local) * qRound(w->devicePixelRatioF());
    }

    static QPoint At(QWidget* window) { return window->geometry().topLeft(); }

    // A left drag on the strip moves the window by exactly the travel.
    static void LeftDragMoves(QWidget* window, QWidget* strip, QPoint local, QPoint travel) {
        QCOMPARE(strip->childAt(local), nullptr);
        const QPoint before = At(window);
        const int dpr = qRound(window->devicePixelRatioF());
        const QPoint from = Px(strip, local);
        xtest::Drag(1, from, from + travel * dpr);
        QTRY_COMPARE_WITH_TIMEOUT(At(window), before + travel, 10000);
    }

private slots:
    void init() {
        platform::SetProgramFolder(qEnvironmentVariable("OMP_BINARY_DIR"));
        session = std::make_unique<FakeSession>(PlayerSession::Options{false, false});
        QVERIFY(session->boxes.boxes.empty());
        SplashForm->Timer1->setEnabled(false);
        mainform->show();
        mainform->raise();
        mainform->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(mainform, 10000));
        QCOMPARE(mainform->BorderStyle(), platform::TBorderStyle::bsNone);
        QTRY_VERIFY_WITH_TIMEOUT(xtest::IsShaped(mainform->winId()), 10000);
    }
    void cleanup() {
        session.reset();
        platform::SetProgramFolder({});
    }

    void leftDragMovesShapedWindow() {
        LeftDragMoves(mainform, mainform->KZMovePanel1, {120, 7}, {60, 40});
        LeftDragMoves(mainform, mainform->KZMovePanel1, {200, 3}, {-90, 25});
    }

    void otherButtonsMoveNothing_data() {
        QTest::addColumn<unsigned>("button");
        QTest::newRow("middle") << 2u;
        QTest::newRow("right") << 3u;
    }
    void otherButtonsMoveNothing() {
        QFETCH(unsigned, button);
        const QPoint before = At(mainform);
        const QPoint from = Px(mainform->KZMovePanel1, {120, 7});
        xtest::Drag(button, from, from + QPoint(70, 50));
        // A left drag afterwards ends exactly one travel away from the start:
        // the other button moved nothing in between.
        LeftDragMoves(mainform, mainform->KZMovePanel1, {120, 7}, {30, 20});
        QCOMPARE(At(mainform), before + QPoint(30, 20));
    }

    void dragBegunOnButtonMovesNothing() {
        const QPoint before = At(mainform);
        QWidget* button = mainform->ToolbarButton971;
        QCOMPARE(button->parentWidget(), mainform->KZMovePanel1);
        const QPoint from = Px(button, button->rect().center());
        // Released away from the button: no click either.
        xtest::Drag(1, from, from + QPoint(80, 60));
        LeftDragMoves(mainform, mainform->KZMovePanel1, {120, 7}, {-40, 30});
        QCOMPARE(At(mainform), before + QPoint(-40, 30));
    }

    // The second press of a double click starts a drag like any other.
    void secondPressOfDoubleClickDrags() {
        struct DoubleClicks : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                count += event->type() == QEvent::MouseButtonDblClick;
                return false;
            }
        } doubleClicks;
        mainform->KZMovePanel1->installEventFilter(&doubleClicks);
        const QPoint before = At(mainform);
        const QPoint from = Px(mainform->KZMovePanel1, {120, 7});
        QTRY_VERIFY_WITH_TIMEOUT(xtest::PointerFree(), 10000);
        xtest::MoveTo(from);
        xtest::Button(1, true);
        // Held long enough for the window manager to take the move over, so
        // that the release ends it (a release that beats the window manager's
        // grab leaves its move running: a race of the protocol itself).
        QTest::qWait(150);
        xtest::Button(1, false);
        // The first click's move, if the window manager took it, is over.
        QTRY_VERIFY_WITH_TIMEOUT(xtest::PointerFree(), 10000);
        const QPoint travel(45, 35);
        xtest::Button(1, true);
        QTRY_COMPARE_WITH_TIMEOUT(doubleClicks.count, 1, 10000);
        QTest::qWait(100);  // the window manager takes over the pointer
        for (int i = 1; i <= 12; ++i) {
            xtest::MoveTo(from + travel * qRound(mainform->devicePixelRatioF()) * i / 12);
            QTest::qWait(30);
        }
        xtest::Button(1, false);
        QTRY_COMPARE_WITH_TIMEOUT(At(mainform), before + travel, 10000);
        QCOMPARE(doubleClicks.count, 1);
    }

    // A strip nested in another panel moves the window holding both.
    void nestedStripMovesItsWindow() {
        platform::TForm form;
        form.setBorderStyle(platform::TBorderStyle::bsNone);
        form.setClientSize(200, 100);
        form.move(100, 100);
        auto* outer = new platform::TPanel(&form, QStringLiteral("Outer"));
        outer->setGeometry(10, 10, 180, 50);
        auto* strip = new TKZMovePanel(outer, QStringLiteral("Inner"));
        strip->setGeometry(5, 5, 150, 20);
        form.show();
        form.raise();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&form, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(xtest::WindowAt(Px(strip, {60, 10})), form.winId(), 10000);
        LeftDragMoves(&form, strip, {60, 10}, {50, 70});
    }
};

QTEST_MAIN(TestDragX11)
#include "test_drag_x11.moc"
