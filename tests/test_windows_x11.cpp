// The dialogs and the video window on a real X server with a window
// manager: the options dialog centred as a whole window with its group
// boxes inside it, Escape and Return on the dialogs, the player's keys in
// every window, and the video window closed by the window manager.
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "app/commandline.h"
#include "app/forms.h"
#include "app/keyboard.h"
#include "player/mainwindow.h"
#include "player/playerservice.h"
#include "player/seekbar.h"
#include "settings/registry.h"
#include "state/globals.h"
#include "tests/testsupport.h"
#include "toolkit/flatcombobox.h"

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A property of a window's frame-managed X window, as xprop prints it.
QString windowProperty(QWidget* window, const char* name) {
    QProcess p;
    p.start(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(window->winId()), QString::fromLatin1(name)});
    if (!p.waitForFinished(10000)) {
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The window the window manager holds active (_NET_ACTIVE_WINDOW), 0 for none.
WId activeWindow() {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        return 0;
    }
    return WId(p.readAllStandardOutput().trimmed().toULongLong());
}

}  // namespace

class TestWindowsX11 : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeSession> session;
    QTemporaryDir dir;

    // Whether a line darker than the window is drawn along edge: in the
    // last two pixels, across the middle of the box.
    static bool edgeDrawn(QWidget* box, Qt::Edge edge) {
        const QImage image = box->grab().toImage();
        const int background = qGray(box->palette().color(QPalette::Window).rgb());
        for (int inset = 0; inset < 2; ++inset) {
            const QPoint at =
                edge == Qt::RightEdge    ? QPoint(image.width() - 1 - inset, image.height() / 2)
                : edge == Qt::BottomEdge ? QPoint(image.width() / 2, image.height() - 1 - inset)
                                         : QPoint(inset, image.height() / 2);
            if (qGray(image.pixel(at)) < background - 24) {
                return true;
            }
        }
        return false;
    }

private slots:
    void init() {
        session = std::make_unique<FakeSession>(PlayerSession::Options{false, true});
        QVERIFY(QTest::qWaitForWindowExposed(mainform));
    }
    void cleanup() { session.reset(); }

    // Centred with its frame, every time it is shown; the group boxes lie
    // wholly inside it, their frames drawn to the right edge.
    void optionsDialogCentredAsAWholeWindow() {
        for (int shown = 0; shown < 2; ++shown) {
            Optionsdlg->Show();
            QVERIFY(QTest::qWaitForWindowExposed(Optionsdlg));
            const QRect screen = Optionsdlg->screen()->geometry();
            QTRY_VERIFY_WITH_TIMEOUT(Optionsdlg->frameGeometry() != Optionsdlg->geometry(), 5000);
            QTRY_VERIFY2_WITH_TIMEOUT(
                (Optionsdlg->frameGeometry().center() - screen.center()).manhattanLength() <= 2,
                qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                               .arg(Optionsdlg->frameGeometry().x())
                               .arg(Optionsdlg->frameGeometry().y())
                               .arg(Optionsdlg->frameGeometry().width())
                               .arg(Optionsdlg->frameGeometry().height())),
                5000);
            for (QWidget* box : {static_cast<QWidget*>(Optionsdlg->GroupBox1),
                                 static_cast<QWidget*>(Optionsdlg->GroupBox2),
                                 static_cast<QWidget*>(Optionsdlg->GroupBox3)}) {
                QVERIFY2(Optionsdlg->rect().contains(box->geometry()),
                         qPrintable(box->objectName()));
                QVERIFY2(edgeDrawn(box, Qt::RightEdge), qPrintable(box->objectName()));
                QVERIFY2(edgeDrawn(box, Qt::BottomEdge), qPrintable(box->objectName()));
                QVERIFY2(edgeDrawn(box, Qt::LeftEdge), qPrintable(box->objectName()));
            }
            Optionsdlg->ToolbarButton971->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Optionsdlg->isVisible(), 5000);
        }
    }

    // Escape closes the about box and the options dialog as OK does;
    // Return closes the about box.
    void escapeAndReturnClose_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        QTest::newRow("about, Escape") << "Aboutfrm" << int(Qt::Key_Escape);
        QTest::newRow("about, Return") << "Aboutfrm" << int(Qt::Key_Return);
        QTest::newRow("about, Enter") << "Aboutfrm" << int(Qt::Key_Enter);
        QTest::newRow("options, Escape") << "Optionsdlg" << int(Qt::Key_Escape);
    }
    void escapeAndReturnClose() {
        QFETCH(QString, window);
        QFETCH(int, key);
        platform::TForm* form = window == QStringLiteral("Aboutfrm")
                                    ? static_cast<platform::TForm*>(Aboutfrm)
                                    : static_cast<platform::TForm*>(Optionsdlg);
        form->Show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // The key goes where the keyboard's focus is once the application has
        // taken the activation: until then it is still in the window before.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(form), 5000);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form;
        QTest::keyClick(target, Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 5000);
        if (form == Optionsdlg) {
            // Closed as OK closes it: the five values were written.
            QVERIFY(QFile::exists(TRegistry::DefaultFileName()));
        }
        // Shown again, it works again.
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(form->isVisible());
    }

    // Space, Left and Right (5 s; with Shift a hundredth, Back and Step) and
    // the media keys are the player's in every window where the focused
    // control has no use for them; where it has, they stay there. Each row
    // starts 6 s into a 20 s file, playing; `at` is where it stands after
    // the key (-1: the player paused).
    void playerKeysInEveryWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");  // objectName, empty: none
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("at");
        constexpr int none = Qt::NoModifier;
        constexpr int shift = Qt::ShiftModifier;
        constexpr int paused = -1;
        QTest::newRow("main window, Space") << "mainform"
                                            << "" << int(Qt::Key_Space) << none << paused;
        QTest::newRow("main window, Right: 5 s on") << "mainform"
                                                    << "" << int(Qt::Key_Right) << none << 11000;
        QTest::newRow("main window, Shift+Left: a hundredth back")
            << "mainform"
            << "" << int(Qt::Key_Left) << shift << 5800;
        QTest::newRow("file list, Space") << "filelist"
                                          << "FileListBox1" << int(Qt::Key_Space) << none << paused;
        QTest::newRow("file list, Right: 5 s on")
            << "filelist"
            << "FileListBox1" << int(Qt::Key_Right) << none << 11000;
        QTest::newRow("folder list, Left: 5 s back")
            << "filelist"
            << "DirectoryListBox1" << int(Qt::Key_Left) << none << 1000;
        QTest::newRow("about box, Space") << "Aboutfrm"
                                          << "" << int(Qt::Key_Space) << none << paused;
        QTest::newRow("about box, Right: 5 s on") << "Aboutfrm"
                                                  << "" << int(Qt::Key_Right) << none << 11000;
        QTest::newRow("about box, Shift+Right: a hundredth on")
            << "Aboutfrm"
            << "" << int(Qt::Key_Right) << shift << 6200;
        QTest::newRow("video window, Space") << "dispfrm"
                                             << "" << int(Qt::Key_Space) << none << paused;
        QTest::newRow("video window, Left: 5 s back") << "dispfrm"
                                                      << "" << int(Qt::Key_Left) << none << 1000;
        QTest::newRow("main window, the media key Pause")
            << "mainform"
            << "" << int(Qt::Key_MediaPause) << none << paused;
        QTest::newRow("options, the media key Play/Pause on a check box")
            << "Optionsdlg"
            << "CheckBox1" << int(Qt::Key_MediaTogglePlayPause) << none << paused;
        QTest::newRow("options, Space on a check box")
            << "Optionsdlg"
            << "CheckBox1" << int(Qt::Key_Space) << none << 6000;
        QTest::newRow("options, Space on the combo box")
            << "Optionsdlg"
            << "ComboBox971" << int(Qt::Key_Space) << none << 6000;
        QTest::newRow("main window, Right on the focused seek bar: one unit of the bar")
            << "mainform"
            << "TrackBar1" << int(Qt::Key_Right) << none << 6005;
    }
    void playerKeysInEveryWindow() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, at);
        auto* keys = new TransportKeys(mainform);
        session->boxes.clear();  // the skins this test does not install
        const QString song = dir.filePath(QStringLiteral("keys.mp3"));
        QFile(song).open(QIODevice::WriteOnly);
        session->devices.media[song] = FakeMedium{20000, false, false, {}};
        platform::Guard([&] { PlayerService::Instance()->OpenThroughFileList(song); });
        QVERIFY(session->devices.current);
        session->devices.current->advance(6000);
        // The seek bar follows on the next position tick; keys that do not
        // move the position leave it there.
        QTRY_COMPARE_WITH_TIMEOUT(mainform->TrackBar1->Position(), 6000 / kSeekBarStepMs, 5000);
        QWidget* form = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == window) {
                form = w;
            }
        }
        QVERIFY(form);
        form->show();
        form->raise();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QWidget* target = form;
        if (!focus.isEmpty()) {
            target = form->findChild<QWidget*>(focus);
            QVERIFY(target);
            target->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), 5000);
        }
        const bool checked = Optionsdlg->CheckBox1->isChecked();
        if (key >= Qt::Key_MediaPlay && key <= Qt::Key_MediaTogglePlayPause) {
            // Keys without a character, as the desktop hands them over.
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key, Qt::NoModifier);
                QApplication::sendEvent(target, &event);
            }
        } else {
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        const auto mode = mainform->MediaPlayer1->Mode();
        if (at == -1) {
            QCOMPARE(mode, TMPModes::mpPaused);
        } else {
            QCOMPARE(mode, TMPModes::mpPlaying);
            QCOMPARE(int(session->devices.current->positionMs()), at);
            // A key that seeks moves the bar; where the key stays with the
            // control, the bar comes to the position at its next tick.
            QTRY_COMPARE_WITH_TIMEOUT(mainform->TrackBar1->Position(), at / kSeekBarStepMs, 5000);
        }
        if (focus == QStringLiteral("CheckBox1")) {
            QCOMPARE(Optionsdlg->CheckBox1->isChecked(), key == Qt::Key_Space ? !checked : checked);
        }
        if (focus == QStringLiteral("ComboBox971")) {
            QTRY_VERIFY_WITH_TIMEOUT(Optionsdlg->ComboBox971->view()->isVisible(), 5000);
            Optionsdlg->ComboBox971->hidePopup();
        }
        QVERIFY(session->boxes.boxes.empty());
        delete keys;
    }

    // The options dialog and the about box are fixed dialogs with a close
    // box alone, over the main window: the window manager allows neither
    // maximise, minimise, resizing nor full screen, and its frame draws the
    // close button alone. The unskinned main window allows minimise and
    // close, not maximise (openbox 3.6 still draws its maximise box, which
    // does nothing: with its default title layout that box is drawn
    // wherever the minimise box beside it is).
    void fixedWindowsAreFixed_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("options dialog") << "Optionsdlg";
        QTest::newRow("about box") << "Aboutfrm";
    }
    void fixedWindowsAreFixed() {
        QFETCH(QString, window);
        platform::TForm* form = window == QStringLiteral("Aboutfrm")
                                    ? static_cast<platform::TForm*>(Aboutfrm)
                                    : static_cast<platform::TForm*>(Optionsdlg);
        form->Show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_VERIFY_WITH_TIMEOUT(form->frameGeometry() != form->geometry(), 5000);
        QString actions;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(actions = windowProperty(form, "_NET_WM_ALLOWED_ACTIONS")).contains(u"no such"),
            5000);
        QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
        QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_MOVE")), qPrintable(actions));
        for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE", "_NET_WM_ACTION_MINIMIZE",
                                    "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"}) {
            QVERIFY2(!actions.contains(QLatin1String(refused)), qPrintable(actions));
        }
        // A child of the main window (on Wayland the toplevel's parent).
        QCOMPARE(form->windowHandle()->transientParent(), mainform->windowHandle());
        QVERIFY2(windowProperty(form, "WM_TRANSIENT_FOR")
                     .contains(QStringLiteral("0x%1").arg(mainform->winId(), 0, 16)),
                 qPrintable(windowProperty(form, "WM_TRANSIENT_FOR")));
        // The buttons of the frame's title bar: each is drawn with a dark
        // outline, whose sides are two columns dark over most of the bar's
        // height, at its right end (the title is centred, the window's icon
        // at the left end); a glyph inside is no such column.
        const QRect frame = form->frameGeometry();
        const int titleHeight = form->geometry().top() - frame.top();
        QVERIFY(titleHeight > 8);
        const QImage bar = form->screen()
                               ->grabWindow(0, frame.x(), frame.y(), frame.width(), titleHeight)
                               .toImage();
        const int from = bar.width() * 3 / 4;
        const int to = bar.width() - 2;
        std::vector<int> grey;
        for (int y = 0; y < bar.height(); ++y) {
            for (int x = from; x < to; ++x) {
                grey.push_back(qGray(bar.pixel(x, y)));
            }
        }
        std::sort(grey.begin(), grey.end());
        const int background = grey[grey.size() / 2];
        int darkRuns = 0;
        bool inDark = false;
        for (int x = from; x < to; ++x) {
            int darkRows = 0;
            for (int y = 0; y < bar.height(); ++y) {
                darkRows += qGray(bar.pixel(x, y)) < background - 40 ? 1 : 0;
            }
            const bool dark = darkRows > bar.height() * 3 / 5;
            darkRuns += dark && !inDark ? 1 : 0;
            inDark = dark;
        }
        const QString shot = QDir::home().filePath(window + QStringLiteral("-frame.png"));
        bar.save(shot);
        QVERIFY2(darkRuns == 2, qPrintable(QStringLiteral("%1 dark runs in the title bar's right "
                                                          "end, not the close button's 2 (%2)")
                                               .arg(darkRuns)
                                               .arg(shot)));
        form->Close();
    }

    void unskinnedMainWindowMinimisesAndCloses() {
        QVERIFY(mainform->BorderStyle() != platform::TBorderStyle::bsNone);  // no skin here
        const QString actions = windowProperty(mainform, "_NET_WM_ALLOWED_ACTIONS");
        QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE")), qPrintable(actions));
        QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
        QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));
        QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")), qPrintable(actions));
    }

    // The video window's frame offers maximise, not close, where the window
    // manager reads the hints; closed by the window manager anyway (Alt+F4
    // here), it is hidden as the program hides it, and the next open of a
    // video file shows it again, the same file included.
    void videoWindowAndTheWindowManager_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("the same file from outside") << "outside same";
        QTest::newRow("the same file again from the dialog") << "dialog same";
        QTest::newRow("another video from the file list") << "list other";
    }
    void videoWindowAndTheWindowManager() {
        QFETCH(QString, road);
        const QString one = dir.filePath(QStringLiteral("one.avi"));
        const QString two = dir.filePath(QStringLiteral("two.mpg"));
        for (const QString& path : {one, two}) {
            QFile(path).open(QIODevice::WriteOnly);
            session->devices.media[path] = FakeMedium{60000, true, false, {}};
        }
        platform::Guard([&] { PlayFileFromOutside(one); });
        QVERIFY(dispfrm->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(dispfrm));
        // The hints ask for move, resize and maximise alone (no close, no
        // minimise); openbox keeps its close whatever the hints say.
        const QStringList motif = windowProperty(dispfrm, "_MOTIF_WM_HINTS")
                                      .section(u'=', 1)
                                      .split(u',', Qt::SkipEmptyParts);
        QVERIFY2(motif.size() >= 2, qPrintable(motif.join(u',')));
        bool ok = false;
        const uint functions = motif[1].trimmed().toUInt(&ok, 16);
        QVERIFY(ok);
        QVERIFY(motif[0].trimmed().toUInt(nullptr, 16) & 0x1);  // functions given
        QCOMPARE(functions & 0x3e, 0x16u);  // resize 0x2, move 0x4, maximise 0x10
        const QString actions = windowProperty(dispfrm, "_NET_WM_ALLOWED_ACTIONS");
        QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));

        dispfrm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dispfrm));
        // Alt+F4 goes to the window openbox holds active, which on a slow
        // machine may still be the one before. A press openbox took before
        // its focus settled is lost, as a person's would be, and pressed
        // again, always with the video window active.
        for (int press = 0; press < 3 && dispfrm->isVisible(); ++press) {
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), dispfrm->winId(), 5000);
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}));
            (void)QTest::qWaitFor([&] { return !dispfrm->isVisible(); }, 3000);
        }
        QVERIFY(!dispfrm->isVisible());
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);  // as a hide leaves it

        session->boxes.clear();
        if (road == QStringLiteral("outside same")) {
            platform::Guard([&] { PlayFileFromOutside(one); });
            QCOMPARE(session->devices.opened, 1);
        } else if (road == QStringLiteral("dialog same")) {
            platform::Guard([&] { mainform->OpenAndPlay(one, Tmainform::kOpenFromDialog); });
        } else {
            platform::Guard([&] { PlayFileFromOutside(two); });
        }
        QVERIFY(session->boxes.boxes.empty());
        QTRY_VERIFY_WITH_TIMEOUT(dispfrm->isVisible(), 5000);
        QVERIFY(QTest::qWaitForWindowExposed(dispfrm));
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
    }

    // A quit of the application (as a plugin or the session asks for it)
    // with the file list shown writes it shown, every time.
    void applicationQuitWritesTheListShown() {
        for (int run = 0; run < 5; ++run) {
            session.reset();
            const QString store = TRegistry::DefaultFileName();
            QVERIFY(QDir().mkpath(QFileInfo(store).absolutePath()));
            QFile f(store);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(
                "Windows Registry Editor Version 5.00\n\n"
                "[HKEY_CURRENT_USER\\Software\\Orvid's Software\\Orvid's Media Player]\n"
                "\"CD\"=dword:00000000\n\"autostart\"=dword:00000000\n"
                "\"loop\"=dword:00000000\n\"tray\"=dword:00000000\n"
                "\"remfile\"=dword:00000000\n\"filelist\"=dword:00000001\n\n");
            f.close();
            session = std::make_unique<FakeSession>(PlayerSession::Options{false, true});
            QVERIFY(QTest::qWaitForWindowExposed(mainform));
            QVERIFY(QTest::qWaitForWindowExposed(filelist));
            QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
            QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); });
            QCOMPARE(QApplication::exec(), 0);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            QVERIFY2(text.contains("\"filelist\"=dword:00000001"), text.constData());
        }
    }
};

QTEST_MAIN(TestWindowsX11)
#include "test_windows_x11.moc"
