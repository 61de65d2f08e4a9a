// File-mode transport over fake devices: Open File through the real open
// dialog, Play, Pause, Stop, the position tick, the seek bar, Back and Step,
// against the button and timer table.
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "app/forms.h"
#include "browser/listboxes.h"
#include "player/seekbar.h"
#include "state/globals.h"
#include "system/errors.h"
#include "tests/testsupport.h"
#include "toolkit/components.h"

namespace {

// Upper bound on one wait for the dialog, in milliseconds. It is compared at the end of a poll
// round, so the round that passes it still gets to try an answer before the polling ends.
constexpr int kDialogWaitMs = 20000;

// Answers the next open dialog: picks path, or cancels with an empty path.
// Asks again while the dialog stays open (it may still be loading the
// folder when first asked), and stops once it has answered.
void AnswerOpenDialog(const QString& path) {
    // The timer belongs to the application and not to this function, because it has to fire after
    // the function has returned: openFile() arms it first, and the click that follows stays inside
    // its handler until the dialog is answered.
    auto* poll = new QTimer(qApp);
    // On the heap because the lambda below runs after this function is over. The lambda's copy of
    // the pointer is the last one, and the branch that stops the polling deletes it.
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, path] {
        bool answered = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            // Hidden dialogs are passed over, so a file dialog that was closed earlier but still
            // exists is not answered by mistake.
            if (!dialog || !dialog->isVisible()) {
                continue;
            }
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                // selectFile() leaves a focused name field alone: type the name.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (name) {
                    name->setText(path);
                } else {
                    dialog->selectFile(path);
                }
                // QFileDialog makes accept() protected while QDialog has it public, so the cast is
                // what lets the test call it. The call is virtual and still runs QFileDialog's own
                // version, with its checks of the typed name.
                static_cast<QDialog*>(dialog)->accept();
            }
            // accept() may leave the dialog open, for instance when it can't use the name yet.
            // Visibility is therefore the test of success, and a dialog still showing is asked
            // again at the next timeout, 10 ms later.
            answered = !dialog->isVisible();
        }
        if (answered || waited->elapsed() > kDialogWaitMs) {
            // Stopping comes first, so no later timeout can reach the deleted stopwatch. The timer
            // itself goes by deleteLater() because this code is running in its own slot, and a
            // plain delete would destroy the lambda while it executes.
            poll->stop();
            poll->deleteLater();
            delete waited;
        }
    });
    poll->start(10);
}

// A snapshot of what the user can press, plus the timer. The rows of table_data() and the literals
// in other tests fill it by position, so reordering the fields changes the meaning of those lists
// without a compile error. prevNextEject stands for three buttons that are expected to agree.
struct Transport {
    bool play, pause, stop, back, step, prevNextEject, seekBar, timer;
    bool operator==(const Transport&) const = default;
};

// Spells a snapshot out in words, so that a failed comparison shows which control differs and not
// just that two values are unequal.
QString Describe(const Transport& t) {
    auto b = [](bool on) { return on ? "on" : "off"; };
    return QStringLiteral(
               "play %1 pause %2 stop %3 back %4 step %5 prev/next/eject %6 "
               "seek bar %7 timer %8")
        .arg(b(t.play), b(t.pause), b(t.stop), b(t.back), b(t.step), b(t.prevNextEject),
             b(t.seekBar), b(t.timer));
}

}  // namespace

namespace QTest {
// QCOMPARE picks up this specialization to print both sides of a mismatch. QtTest frees the result
// with delete[], hence the copy made by qstrdup().
template <>
char* toString(const Transport& t) {
    return qstrdup(qPrintable(Describe(t)));
}
}  // namespace QTest

// Lets Transport be the type of a data column, as table_data() and table() use it.
Q_DECLARE_METATYPE(Transport)

class TestTransport : public QObject {
    Q_OBJECT

private:
    // Built anew by init() and gone after cleanup(), so references handed out by devices() and
    // boxes() hold only within one test run.
    std::unique_ptr<FakeSession> session;
    std::unique_ptr<QTemporaryDir> dir;

    FakeDeviceFactory& devices() { return session->devices; }
    std::vector<platform::MessageBoxRecord>& boxes() { return session->boxes.boxes; }

    // A file the dialog can pick, known to the fake devices as medium.
    QString medium(const QString& name, FakeMedium m = {}) {
        // The full path is the key under which the fake devices look the file up. It has to be the
        // same string that comes back from the dialog, which successfulOpen checks against
        // CurrentFileName.
        const QString path = dir->filePath(name);
        QFile f(path);
        // An existing file is left as it is, while the description below is replaced on a repeated
        // call. A test can thus give the same name another length or picture.
        if (!f.exists()) {
            f.open(QIODevice::WriteOnly);
        }
        devices().media[path] = m;
        return path;
    }

    // Creates a file that exists on disk, so the dialog accepts it, but has no entry in
    // devices().media. Opening it then fails in the device, which is the path that the failed open
    // tests need.
    QString unknownFile(const QString& name) {
        const QString path = dir->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }

    // Runs a whole Open File, and an empty path cancels the dialog. The answer must be armed
    // before the click, since the handler doesn't return until the dialog has closed. Once this
    // returns, the result of the open can be checked directly.
    void openFile(const QString& path) {
        AnswerOpenDialog(path);
        platform::Guard([] { mainform->ToolbarButton9714Click(mainform->ToolbarButton9714); });
    }

    // Calls a handler under the same guard as openFile(). An error raised in the handler can then
    // be looked for in boxes(), as noDeviceBackStep does, and doesn't end the test by itself.
    static void run(const std::function<void()>& handler) { platform::Guard(handler); }

    // Reads the controls in the field order of Transport. Prev's state is taken for the group of
    // three, and a disagreement among them gives a warning without failing the test. The timer's
    // flag is whether it is enabled, which says nothing about a tick being due.
    Transport state() const {
        const auto m = mainform;
        const bool pne = m->ToolbarButton978->isEnabled();
        if (m->ToolbarButton979->isEnabled() != pne || m->ToolbarButton9712->isEnabled() != pne) {
            qWarning("Prev, Next and Eject differ");
        }
        return {m->ToolbarButton975->isEnabled(),  m->ToolbarButton976->isEnabled(),
                m->ToolbarButton977->isEnabled(),  m->ToolbarButton9710->isEnabled(),
                m->ToolbarButton9711->isEnabled(), pne,
                m->TrackBar1->isEnabled(),         m->Timer1->Enabled()};
    }

    // The user's own move of the seek bar.
    static void userMovesSeekBar(int value) {
        // The value is in bar units, which are device units divided by 5: modeRestore moves to
        // 1200 and expects a seek to 6000.
        mainform->TrackBar1->setSliderPosition(value);
        mainform->TrackBar1->triggerAction(QAbstractSlider::SliderMove);
    }

    static void mouseOnSeekBar(QEvent::Type type) {
        // In a release event the button that caused it is no longer held, so the set of pressed
        // buttons is empty there. sendEvent() delivers at once, and callers can check the timer on
        // the next line.
        QMouseEvent e(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(mainform->TrackBar1, &e);
    }

private slots:
    void init() {
        // QtTest calls init() before every test function and, for tests with data, before every
        // row. Rows therefore don't inherit buttons, logs or open devices from one another.
        session = std::make_unique<FakeSession>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    void cleanup() {
        // The session goes before the folder that holds the files its media paths name.
        session.reset();
        dir.reset();
    }

    // The transport table, row by row: a fresh player, a few steps, the
    // buttons and the timer afterwards. "cd" stands for CD mode's buttons
    // left enabled, "nobar" for a seek bar disabled by CD mode entry.
    void table_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Transport>("expected");
        // Steps are words that table() turns into calls. The expected values follow the field
        // order of Transport: play, pause, stop, back, step, prev/next/eject, seek bar, timer.
        auto row = [](const char* name, QStringList steps, Transport t) {
            QTest::newRow(name) << steps << t;
        };
        using S = QStringList;
        row("start-up", S{}, {false, false, false, false, false, false, true, false});
        row("successful open", S{"open"}, {false, true, true, true, true, false, true, true});
        // The two extra steps put the controls in the opposite state first, so the row shows that
        // a successful open itself turns Prev, Next and Eject off and the seek bar on.
        row("open in CD mode", S{"cd", "nobar", "open"},
            {false, true, true, true, true, false, true, true});
        row("pause", S{"open", "pause"}, {true, false, true, true, true, false, true, false});
        // Stop has turned Back and Step off and "cd" has turned the group of three on, the reverse
        // of the plain pause row. Both rows keep what they had, which shows that Pause leaves
        // these controls alone.
        row("pause keeps back, step, prev/next/eject", S{"open", "stop", "cd", "pause"},
            {true, false, true, false, false, true, true, false});
        row("pause keeps the seek bar", S{"open", "nobar", "pause"},
            {true, false, true, true, true, false, false, false});
        row("play", S{"open", "pause", "play"}, {false, true, true, true, true, false, true, true});
        // Play turns Back and Step on again after Stop had them off, but keeps the group of three
        // enabled and the seek bar disabled, as the steps left them.
        row("play keeps prev/next/eject", S{"open", "stop", "cd", "nobar", "play"},
            {false, true, true, true, true, true, false, true});
        row("stop", S{"open", "stop"}, {true, false, false, false, false, false, true, false});
        row("stop keeps prev/next/eject", S{"open", "cd", "nobar", "stop"},
            {true, false, false, false, false, true, false, false});
        row("end of the medium", S{"open", "end"},
            {true, false, false, false, false, false, true, false});
        row("failed open", S{"open", "fail"},
            {false, false, false, false, false, false, true, false});
        // The failure turns off the group of three that "cd" had enabled, yet the disabled seek
        // bar stays disabled. Together with the row above, this shows that a failed open doesn't
        // write the bar's state in either direction.
        row("failed open keeps the seek bar", S{"open", "nobar", "cd", "fail"},
            {false, false, false, false, false, false, false, false});
        row("failed open first", S{"fail"},
            {false, false, false, false, false, false, true, false});
    }

    void table() {
        QFETCH(QStringList, steps);
        QFETCH(Transport, expected);
        const QString good = medium(QStringLiteral("tune.mp3"));
        const QString bad = unknownFile(QStringLiteral("bad.mp3"));
        // The steps run in order on one player, and the state is compared once after the last of
        // them, so a row checks the sum of its steps.
        for (const QString& step : steps) {
            if (step == QLatin1String("open")) {
                openFile(good);
            } else if (step == QLatin1String("fail")) {
                openFile(bad);
            } else if (step == QLatin1String("pause")) {
                run([] { mainform->ToolbarButton976Click(mainform->ToolbarButton976); });
            } else if (step == QLatin1String("play")) {
                run([] { mainform->ToolbarButton975Click(mainform->ToolbarButton975); });
            } else if (step == QLatin1String("stop")) {
                run([] { mainform->ToolbarButton977Click(mainform->ToolbarButton977); });
            } else if (step == QLatin1String("end")) {
                QVERIFY(devices().current);
                // The file was registered with the default medium, so advancing by the default
                // length from the start reaches its end. The tick is then called by hand, which
                // spares the test a wait for the real timer.
                devices().current->advance(FakeMedium{}.lengthMs);
                run([] { mainform->Timer1Timer(mainform->Timer1); });
            } else if (step == QLatin1String("cd")) {
                // Only the buttons are set here. The CDMode flag stays as it was, so these rows
                // are about the controls and not about the readout of a disc.
                mainform->ToolbarButton978->setEnabled(true);
                mainform->ToolbarButton979->setEnabled(true);
                mainform->ToolbarButton9712->setEnabled(true);
            } else if (step == QLatin1String("nobar")) {
                mainform->TrackBar1->setEnabled(false);
            }
        }
        QCOMPARE(state(), expected);
    }

    void successfulOpen() {
        // The flag and the panel are put in their CD state first. Otherwise the last two checks
        // would hold even if the open never touched them.
        CDMode = true;
        mainform->Panel1->show();
        const QString path = medium(QStringLiteral("tune.mp3"), {12345, false, false, {}});
        openFile(path);
        QVERIFY(boxes().empty());
        QCOMPARE(CurrentFileName, path);
        QCOMPARE(mainform->MediaPlayer1->FileName, path);
        // The log starts empty with the session, so comparing the whole list also rules out extra
        // requests, such as a stray seek or stop.
        QCOMPARE(devices().log, (QStringList{QStringLiteral("open ") + path, "play"}));
        QCOMPARE(devices().current->mode(), TMPModes::mpPlaying);
        // 12345 / 5 = 2469, with nothing left over.
        QCOMPARE(mainform->TrackBar1->Max(), 2469);
        QVERIFY(!CDMode);
        QVERIFY(mainform->Panel1->isHidden());
    }

    void failedOpen() {
        // A length of 5000 gives the bar a range of 1000, so the position 300 set below is a valid
        // one that the failed open has to clear.
        const QString first = medium(QStringLiteral("first.wav"), {5000, true, false, {}});
        openFile(first);
        CDMode = true;  // as it was, whatever it was
        mainform->Panel1->show();
        mainform->TrackBar1->setPosition(300);
        const int range = mainform->TrackBar1->Max();
        const QString bad = unknownFile(QStringLiteral("broken.avi"));
        openFile(bad);
        QCOMPARE(boxes().size(), size_t(1));
        QCOMPARE(boxes()[0].caption, QStringLiteral("Error"));
        QCOMPARE(boxes()[0].text, QStringLiteral("Error opening file"));
        // The failing path is kept in both places: the name is set before the device is known to
        // open, and the failure doesn't put the earlier name back.
        QCOMPARE(CurrentFileName, bad);
        QCOMPARE(mainform->MediaPlayer1->FileName, bad);
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
        QVERIFY(!devices().current);
        // The first device is closed before the second open is tried. A failure therefore can't
        // fall back to the first file, and no device is left open.
        QVERIFY(devices().log.indexOf(QStringLiteral("close")) <
                devices().log.indexOf(QStringLiteral("open ") + bad));
        QVERIFY(dispfrm->isHidden());
        QVERIFY(!mainform->Timer1->Enabled());
        QVERIFY(CDMode);
        QVERIFY(!mainform->Panel1->isHidden());
        // No device is open: the bar shows no position of the file before
        // (as the bus reads none); its range stays.
        QCOMPARE(mainform->TrackBar1->Position(), 0);
        QCOMPARE(mainform->TrackBar1->Max(), range);
    }

    void cancelledDialog() {
        const QString path = medium(QStringLiteral("tune.mp3"));
        openFile(path);
        // The log is emptied and the remembered name is made to differ from the player's own, so a
        // write to either by a cancelled dialog would show in the checks below.
        devices().log.clear();
        CurrentFileName = QStringLiteral("/remembered.mp3");
        const Transport before = state();
        openFile(QString());
        QCOMPARE(CurrentFileName, QStringLiteral("/remembered.mp3"));
        QCOMPARE(mainform->MediaPlayer1->FileName, path);
        QVERIFY(devices().log.isEmpty());
        QCOMPARE(state(), before);
        QVERIFY(boxes().empty());
    }

    // Which files show the display window: the formats table's rule for the
    // extension, and for the newer containers whether the file has a picture.
    void displayWindow_data() {
        // Here "video" is what the fake medium reports and "shown" is what the window should do.
        // They are separate because a picture alone doesn't open the window: the ".mpe" and ".oga"
        // rows have one and stay hidden.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("shown");
        QTest::newRow(".avi") << "clip.avi" << true << true;
        QTest::newRow(".AVI") << "CLIP.AVI" << true << true;
        QTest::newRow(".mpg") << "clip.mpg" << true << true;
        QTest::newRow(".mpeg") << "clip.Mpeg" << true << true;
        QTest::newRow(".mpe is not in the test") << "clip.mpe" << true << false;
        QTest::newRow(".dat while stopped") << "avseq01.dat" << true << false;
        QTest::newRow("no extension") << "clip" << true << false;
        // The extension must come from the file's own name. A search through the whole path would
        // find ".avi" in the folder's name and show the window.
        QTest::newRow("dot in the folder only") << "v.avi.d/clip" << true << false;
        QTest::newRow("audio") << "tune.mp3" << false << false;
        QTest::newRow(".mkv with a picture") << "film.mkv" << true << true;
        QTest::newRow(".mp4 of sound alone") << "lecture.mp4" << false << false;
        QTest::newRow(".WEBM with a picture") << "clip.WEBM" << true << true;
        QTest::newRow("FLAC") << "album.flac" << false << false;
        QTest::newRow(".ogg holding Theora") << "old.ogg" << true << true;
        QTest::newRow(".oga") << "tune.oga" << true << false;
    }

    void displayWindow() {
        QFETCH(QString, name);
        QFETCH(bool, video);
        QFETCH(bool, shown);
        // Needed for the row with a folder in its name, since medium() can't create a file in a
        // folder that doesn't exist. For the other rows the folder is already there and the call
        // changes nothing.
        QDir(dir->path()).mkpath(QFileInfo(dir->filePath(name)).path());
        openFile(medium(name, {10000, video, false, {}}));
        QVERIFY(boxes().empty());
        QCOMPARE(dispfrm->isVisible(), shown);
        FakeDevice* device = devices().current;
        QVERIFY(device);
        // The device gets the panel whenever the medium has a picture, even in the rows where the
        // window stays hidden. The condition is therefore "video" and not "shown".
        if (video) {
            QCOMPARE(device->display, dispfrm->Panel1);
            QCOMPARE(device->displayRect,
                     QRect(0, 0, dispfrm->Panel1->width(), dispfrm->Panel1->height()));
        } else {
            QVERIFY(!device->display);
            QVERIFY(device->displayRect.isNull());
        }
        // A resize has to reach the device's rectangle as well. It is compared with the panel's
        // size at that moment and not with 320 by 200, because the panel is only a part of the
        // window.
        dispfrm->resize(320, 200);
        if (video) {
            QCOMPARE(device->displayRect,
                     QRect(0, 0, dispfrm->Panel1->width(), dispfrm->Panel1->height()));
        }
        // The next Open File hides it first.
        openFile(medium(QStringLiteral("next.wav")));
        QVERIFY(dispfrm->isHidden());
    }

    // What the video window sees of the open that hides and shows it: Open
    // File hides it before the transport goes off and sets the seek bar's
    // range after the video window and the display rectangle; the file
    // list's open turns the transport off first and sets the range before.
    void openSequenceOrder_data() {
        QTest::addColumn<bool>("fromFileList");
        QTest::addColumn<bool>("transportOnAtHide");
        QTest::addColumn<int>("maxAtShow");
        QTest::addColumn<bool>("rectBeforeRange");
        // The first file is 5000 long and the second 20000, so the bar's maximum is 1000 before
        // the new range is set and 4000 after it. The value seen when the window shows tells which
        // of the two steps came first.
        QTest::newRow("Open File") << false << true << 1000 << true;
        QTest::newRow("the file list") << true << false << 4000 << false;
    }
    void openSequenceOrder() {
        QFETCH(bool, fromFileList);
        QFETCH(bool, transportOnAtHide);
        QFETCH(int, maxAtShow);
        QFETCH(bool, rectBeforeRange);
        // The first video must leave the window visible and the transport on. Without that, the
        // second open would have nothing to hide, and the order of hiding and switching off
        // couldn't be observed.
        openFile(medium(QStringLiteral("one.avi"), {5000, true, false, {}}));
        QVERIFY(dispfrm->isVisible());
        QCOMPARE(mainform->TrackBar1->Max(), 1000);
        const QString two = medium(QStringLiteral("two.avi"), {20000, true, false, {}});
        // Records the controls at the moment the window hides and shows. Only the first event of a
        // kind counts, so later ones can't overwrite the finding. Returning false lets the window
        // handle its events as usual.
        struct Seen : QObject {
            std::optional<bool> transportOnAtHide;
            std::optional<int> maxAtShow;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Hide && !transportOnAtHide) {
                    // Pause is enabled by a successful open, so it stands for the whole transport
                    // here: still enabled at the hide means the buttons had not been switched off
                    // yet.
                    transportOnAtHide = mainform->ToolbarButton976->isEnabled();
                } else if (e->type() == QEvent::Show && !maxAtShow) {
                    maxAtShow = mainform->TrackBar1->Max();
                }
                return false;
            }
        } seen;
        dispfrm->installEventFilter(&seen);
        std::optional<bool> rectAtRange;
        connect(mainform->TrackBar1, &TTrackbar2::Rescaled, this, [&] {
            // Range changes before the second device is open say nothing about the order and are
            // ignored. From then on, a null rectangle at the first change means the range was set
            // before the rectangle.
            if (!rectAtRange && devices().opened == 2 && devices().current) {
                rectAtRange = !devices().current->displayRect.isNull();
            }
        });
        if (fromFileList) {
            run([&] { filelist->FileListBox1->ApplyFilePath(two); });
        } else {
            openFile(two);
        }
        dispfrm->removeEventFilter(&seen);
        QVERIFY(boxes().empty());
        // Comparing optionals makes a moment that was never observed fail the test. With plain
        // flags, a missing event would look the same as "false".
        QCOMPARE(seen.transportOnAtHide, std::optional<bool>(transportOnAtHide));
        QCOMPARE(seen.maxAtShow, std::optional<int>(maxAtShow));
        QCOMPARE(rectAtRange, std::optional<bool>(rectBeforeRange));
        QCOMPARE(mainform->TrackBar1->Max(), 4000);
        QVERIFY(dispfrm->isVisible());
    }

    void secondFileClosesTheFirst() {
        openFile(medium(QStringLiteral("one.avi"), {10000, true, false, {}}));
        devices().current->advance(3000);
        const QString two = medium(QStringLiteral("two.mp3"));
        openFile(two);
        QCOMPARE(devices().opened, 2);
        const qsizetype closed = devices().log.indexOf(QStringLiteral("close"));
        // indexOf() gives -1 for a missing entry, and -1 would pass the order check below, so the
        // presence of the close is checked first.
        QVERIFY(closed >= 0);
        QVERIFY(closed < devices().log.indexOf(QStringLiteral("open ") + two));
        QVERIFY(dispfrm->isHidden());
    }

    // The seek bar counts device units divided by 5.
    void seekBarScale_data() {
        QTest::addColumn<uint>("lengthMs");
        QTest::addColumn<int>("max");
        // Below 5 the division gives 0 and the bar has an empty range, even for a medium that
        // isn't empty: 4 / 5 = 0. The open must get through that as well.
        for (uint l : {0u, 1u, 4u}) {
            QTest::addRow("length %u", l) << l << 0;
        }
        QTest::newRow("length 5") << 5u << 1;
        QTest::newRow("length 9") << 9u << 1;
        // The quotient is cut off, not rounded: 9 / 5 gives 1 in the row above, and 2 is reached
        // at 10.
        QTest::newRow("length 10") << 10u << 2;
        QTest::newRow("length 3 h") << 10800000u << 2160000;
    }
    void seekBarScale() {
        QFETCH(uint, lengthMs);
        QFETCH(int, max);
        openFile(medium(QStringLiteral("t.wav"), {lengthMs, false, false, {}}));
        QCOMPARE(mainform->TrackBar1->Max(), max);
    }

    void tickFollowsThePosition() {
        openFile(medium(QStringLiteral("t.wav"), {10000, false, false, {}}));
        devices().current->advance(1234);
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        // 1234 / 5 = 246.8, cut to 246.
        QCOMPARE(mainform->TrackBar1->Position(), 246);
        QVERIFY(mainform->Timer1->Enabled());
        QVERIFY(!devices().log.contains(QStringLiteral("stop")));
    }

    // At the first tick where Position = Length, Stop runs.
    void tickAtTheEnd() {
        openFile(medium(QStringLiteral("t.wav"), {10000, false, false, {}}));
        devices().current->advance(9999);
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        // At 9999 the bar shows 1999, one short of its maximum of 2000, and the medium has not
        // ended, so this tick must not stop it.
        QCOMPARE(mainform->TrackBar1->Position(), 1999);
        devices().log.clear();
        // One unit is left and the device is advanced by ten, so it runs past the end, as a real
        // tick coming late would find it. The tick must still recognize the end and run Stop,
        // which also rewinds.
        devices().current->advance(10);
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        QCOMPARE(devices().log, (QStringList{"stop", "seek 0"}));
        QCOMPARE(mainform->TrackBar1->Position(), 0);
        QCOMPARE(devices().current->positionMs(), 0u);
        QCOMPARE(state(), (Transport{true, false, false, false, false, false, true, false}));
        QVERIFY(boxes().empty());
    }

    void cdTickLabels_data() {
        QTest::addColumn<uint>("track");
        QTest::addColumn<uint>("minute");
        QTest::addColumn<uint>("second");
        QTest::addColumn<QString>("time");
        QTest::newRow("12 3:05") << 12u << 3u << 5u << "12 3:05";
        QTest::newRow("1 0:05") << 1u << 0u << 5u << "1 0:05";
        QTest::newRow("3 4:17") << 3u << 4u << 17u << "3 4:17";
    }
    void cdTickLabels() {
        QFETCH(uint, track);
        QFETCH(uint, minute);
        QFETCH(uint, second);
        QFETCH(QString, time);
        FakeMedium cd;
        // Twelve tracks of 300 seconds, that is 5:00 apiece, so the positions in the rows all
        // exist, up to track 12.
        cd.trackSeconds.assign(12, 300);
        devices().cd = cd;
        // The disc is opened through the player directly and not through the forms, so CDMode has
        // to be set by hand before the tick for it to fill the labels.
        mainform->MediaPlayer1->DeviceType = TMPDeviceTypes::dtCDAudio;
        mainform->MediaPlayer1->Open();
        QVERIFY(devices().current);
        QVERIFY(devices().current->seek(MakeTMSF(track, minute, second, 10)));
        CDMode = true;
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        QCOMPARE(CDTrack, uint8_t(track));
        QCOMPARE(CDMinute, uint8_t(minute));
        QCOMPARE(CDSecond, uint8_t(second));
        // The three labels are joined into one string, which also checks the leading zero: second
        // 5 must read "05", while minute and track have no padding.
        QCOMPARE(mainform->Label4->text() + u' ' + mainform->Label3->text() + u':' +
                     mainform->Label2->text(),
                 time);
    }

    // Back and Step jump one hundredth; a target outside is refused.
    void backAndStep_data() {
        QTest::addColumn<bool>("back");
        QTest::addColumn<uint>("fromMs");
        QTest::addColumn<uint>("toMs");
        // The medium is 10000 long, so one hundredth is 100, and 5000 becomes 4900 or 5100.
        QTest::newRow("back") << true << 5000u << 4900u;
        QTest::newRow("step") << false << 5000u << 5100u;
        QTest::newRow("back to 0") << true << 100u << 0u;
        // 99 - 100 would lie before the start, so the jump is refused and the position stays at 99
        // instead of being clamped to 0.
        QTest::newRow("back in the first hundredth") << true << 99u << 99u;
        QTest::newRow("step to the end") << false << 9900u << 10000u;
        // 9901 + 100 = 10001 is past the length and is refused, while 9900 + 100 in the row above
        // lands exactly on the end and is allowed.
        QTest::newRow("step in the last hundredth") << false << 9901u << 9901u;
    }
    void backAndStep() {
        QFETCH(bool, back);
        QFETCH(uint, fromMs);
        QFETCH(uint, toMs);
        openFile(medium(QStringLiteral("t.wav"), {10000, false, false, {}}));
        run([] { mainform->ToolbarButton977Click(mainform->ToolbarButton977); });
        // The position is set on the device behind the form's back, after Stop has put the bar at
        // 0 and the timer off. The bar can then only be right if the handler updates it itself,
        // also for a refused jump: 99 gives 19.
        QVERIFY(devices().current->seek(fromMs));
        if (back) {
            run([] { mainform->ToolbarButton9710Click(mainform->ToolbarButton9710); });
        } else {
            run([] { mainform->ToolbarButton9711Click(mainform->ToolbarButton9711); });
        }
        QVERIFY(boxes().empty());
        QCOMPARE(devices().current->positionMs(), toMs);
        QCOMPARE(mainform->TrackBar1->Position(), int(toMs / 5));
        QCOMPARE(devices().current->mode(), TMPModes::mpStopped);
    }

    // The mode noted before a jump is restored after it.
    void modeRestore_data() {
        QTest::addColumn<QString>("jump");
        QTest::addColumn<QString>("before");
        QTest::addColumn<TMPModes>("after");
        QTest::addColumn<QStringList>("requests");
        const QStringList jumps{"seek bar", "back", "step"};
        for (const QString& jump : jumps) {
            // The jumps start at 5000 in a medium of 10000. The seek bar is moved to 1200, which
            // is 6000 in device units, and Back and Step go one hundredth, or 100, either way.
            const QString seek = jump == u"seek bar" ? "seek 6000"
                                 : jump == u"back"   ? "seek 4900"
                                                     : "seek 5100";
            // The seek bar toggles the pause before it seeks: a playing device is paused, and a
            // paused one resumes. Back and Step seek without that, so their lists have no such
            // entry.
            const QStringList pausing = jump == u"seek bar" ? QStringList{"pause"} : QStringList{};
            const QStringList resuming =
                jump == u"seek bar" ? QStringList{"resume"} : QStringList{};
            QTest::addRow("%s while playing", qPrintable(jump))
                << jump << "playing" << TMPModes::mpPlaying << pausing + QStringList{seek, "play"};
            QTest::addRow("%s while stopped", qPrintable(jump))
                << jump << "stopped" << TMPModes::mpStopped << QStringList{seek, "stop"};
            // A seek stops the device, so the restoring Pause finds it stopped.
            QTest::addRow("%s while paused", qPrintable(jump))
                << jump << "paused" << TMPModes::mpStopped << resuming + QStringList{seek};
        }
    }
    void modeRestore() {
        QFETCH(QString, jump);
        QFETCH(QString, before);
        QFETCH(TMPModes, after);
        QFETCH(QStringList, requests);
        openFile(medium(QStringLiteral("t.wav"), {10000, false, false, {}}));
        FakeDevice* device = devices().current;
        device->advance(5000);
        if (before == u"paused") {
            run([] { mainform->ToolbarButton976Click(mainform->ToolbarButton976); });
        } else if (before == u"stopped") {
            // The device is stopped directly because the Stop button would also rewind it, and the
            // jumps expect to start at 5000.
            device->stop();
        }
        const Transport buttons = state();
        // Cleared after the mode has been arranged, so the list compared below holds the requests
        // of the jump alone.
        devices().log.clear();
        if (jump == u"seek bar") {
            userMovesSeekBar(1200);
        } else if (jump == u"back") {
            run([] { mainform->ToolbarButton9710Click(mainform->ToolbarButton9710); });
        } else {
            run([] { mainform->ToolbarButton9711Click(mainform->ToolbarButton9711); });
        }
        QVERIFY(boxes().empty());
        QCOMPARE(device->mode(), after);
        QCOMPARE(devices().log, requests);
        QCOMPARE(state(), buttons);  // the buttons are not touched
    }

    // Dragged to the right end while playing, with a Length that is a
    // multiple of 5: the seek reaches the very end, and the restoring Play
    // starts the medium over.
    void seekBarToTheEnd() {
        openFile(medium(QStringLiteral("t.wav"), {10000, false, false, {}}));
        devices().current->advance(2000);
        devices().log.clear();
        // The bar's maximum is 2000, and 2000 * 5 = 10000 is the very end. With a length of 10004
        // the maximum would also be 2000, and the seek would stop 4 short of the end.
        mainform->TrackBar1->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(devices().log, (QStringList{"pause", "seek 10000", "seekToStart", "play"}));
        QCOMPARE(devices().current->positionMs(), 0u);
        QCOMPARE(devices().current->mode(), TMPModes::mpPlaying);
    }

    // Pressing stops the timer; releasing starts it, whatever the device does.
    void seekBarMouse() {
        openFile(medium(QStringLiteral("t.wav"), {10000, false, false, {}}));
        devices().current->advance(3000);
        run([] { mainform->ToolbarButton976Click(mainform->ToolbarButton976); });
        // Pause has switched the timer off, so it is switched on by hand. Otherwise the check
        // after the press would hold without the press doing anything.
        mainform->Timer1->setEnabled(true);
        mouseOnSeekBar(QEvent::MouseButtonPress);
        QVERIFY(!mainform->Timer1->Enabled());
        mouseOnSeekBar(QEvent::MouseButtonRelease);
        QVERIFY(mainform->Timer1->Enabled());
        QCOMPARE(devices().current->mode(), TMPModes::mpPaused);
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        // A tick on a paused device still updates the bar, 3000 / 5 = 600, and leaves the timer
        // enabled, since the medium has not ended.
        QCOMPARE(mainform->TrackBar1->Position(), 600);
        QVERIFY(mainform->Timer1->Enabled());
    }

    // With no device open the seek bar snaps back and the timer stops on its
    // next tick, without a box each time.
    void noDevice() {
        QVERIFY(mainform->TrackBar1->isEnabled());
        // The bar is enabled from start-up, before a file is opened, so a user can really make
        // this move.
        userMovesSeekBar(4);
        QCOMPARE(mainform->TrackBar1->Position(), 0);
        mouseOnSeekBar(QEvent::MouseButtonPress);
        mouseOnSeekBar(QEvent::MouseButtonRelease);
        QVERIFY(mainform->Timer1->Enabled());
        // Here the real timer has to fire, so the macro runs the event loop until the tick has
        // switched the timer off, or gives up after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!mainform->Timer1->Enabled(), 20000);
        QVERIFY(boxes().empty());
        QVERIFY(devices().log.isEmpty());
    }

    // Back and Step without a device stop at the first operation that needs one.
    void noDeviceBackStep_data() {
        QTest::addColumn<bool>("back");
        QTest::newRow("back") << true;
        QTest::newRow("step") << false;
    }
    void noDeviceBackStep() {
        QFETCH(bool, back);
        if (back) {
            run([] { mainform->ToolbarButton9710Click(mainform->ToolbarButton9710); });
        } else {
            run([] { mainform->ToolbarButton9711Click(mainform->ToolbarButton9711); });
        }
        // Unlike the seek bar and the tick, which stay silent without a device, a button press
        // reports the error, and does so exactly once although the handler has several steps.
        QCOMPARE(boxes().size(), size_t(1));
        QCOMPARE(boxes()[0].caption, QStringLiteral("Orvid's Media Player"));
        QCOMPARE(boxes()[0].text, QStringLiteral("No MCI device open."));
    }

    // Pause while the device is not playing changes only buttons and timer.
    void pauseWhileStopped() {
        openFile(medium(QStringLiteral("t.wav"), {10000, false, false, {}}));
        run([] { mainform->ToolbarButton977Click(mainform->ToolbarButton977); });
        devices().log.clear();
        // Stop had switched the timer off. It is switched on again so that Pause has something to
        // change, and the final check proves that it did.
        mainform->Timer1->setEnabled(true);
        run([] { mainform->ToolbarButton976Click(mainform->ToolbarButton976); });
        QVERIFY(devices().log.isEmpty());
        QCOMPARE(devices().current->mode(), TMPModes::mpStopped);
        QVERIFY(!mainform->Timer1->Enabled());
    }

    // The tick is due when it can next show something: the thumb's next
    // pixel, or the end when that comes first. Each case starts from the
    // tick at fromMs; the thumb has moved (or the medium ended) by the due
    // time, and not 2 ms before it.
    void tickIsDueAtTheNextPixel_data() {
        QTest::addColumn<uint>("lengthMs");
        QTest::addColumn<uint>("fromMs");
        QTest::newRow("10 s, at the start") << 10000u << 0u;
        QTest::newRow("10 s, mid-pixel") << 10000u << 1234u;
        QTest::newRow("10 s, near the end") << 10000u << 9990u;
        // The position is cut to bar units before the next pixel is sought: 61003 / 5 gives 12200,
        // which stands for 61000. The due time must still be counted from 61003.
        QTest::newRow("3 min") << 180000u << 61003u;
        QTest::newRow("2 h") << 7200000u << 570000u;
        QTest::newRow("2 h, the end first") << 7200000u << 7199000u;
    }
    void tickIsDueAtTheNextPixel() {
        QFETCH(uint, lengthMs);
        QFETCH(uint, fromMs);
        openFile(medium(QStringLiteral("t.wav"), {lengthMs, false, false, {}}));
        FakeDevice* device = devices().current;
        device->advance(fromMs);
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        TTrackbar2* bar = mainform->TrackBar1;
        QCOMPARE(bar->Position(), int(fromMs / 5));
        // scheduledMs() is the time until the pending tick, and negative when none is due, which
        // would be wrong for a playing medium.
        const int due = mainform->Timer1->scheduledMs();
        QVERIFY2(due >= 0, "a playing medium has a tick due");
        const auto next = bar->NextPixelPosition(bar->Position());
        // The next pixel comes in bar units and is turned back into milliseconds. When the thumb
        // has no further pixel, the largest value takes its place, so the minimum below picks the
        // end of the medium.
        const uint64_t pixelAt = next ? uint64_t(*next) * 5 : UINT64_MAX;
        const uint64_t showsAt = std::min<uint64_t>(pixelAt, lengthMs);
        // Timers only run late: the tick after due ms must see it.
        QVERIFY2(fromMs + uint64_t(due) >= showsAt,
                 qPrintable(QStringLiteral("due %1 ms, shows at %2").arg(due).arg(showsAt)));
        // The upper limit allows 2 ms after the change, or 10 ms after the start if that is later.
        // If the change came at 1240 for a start at 1234, the limit would be 1244 and not 1242.
        QVERIFY2(fromMs + uint64_t(due) <= std::max<uint64_t>(showsAt + 2, fromMs + 10),
                 qPrintable(QStringLiteral("due %1 ms, shows at %2").arg(due).arg(showsAt)));
    }

    // Standing still, the enabled timer waits; whatever moves the device or
    // ends the medium brings the tick forward.
    void tickWaitsForChange() {
        openFile(medium(QStringLiteral("t.wav"), {7200000, false, false, {}}));
        FakeDevice* device = devices().current;
        device->advance(3000);
        run([] { mainform->ToolbarButton976Click(mainform->ToolbarButton976); });
        // Pause switched the timer off, and a press and release on the bar switches it on again.
        // That gives the state wanted here: an enabled timer over a device that stands still.
        mouseOnSeekBar(QEvent::MouseButtonPress);
        mouseOnSeekBar(QEvent::MouseButtonRelease);
        QVERIFY(mainform->Timer1->Enabled());
        // Enabled and scheduled are separate: the tick runs once, finds nothing moving and
        // schedules no other, while the timer stays enabled, as the check two lines below
        // confirms.
        QTRY_COMPARE(mainform->Timer1->scheduledMs(), -1);
        QCOMPARE(mainform->TrackBar1->Position(), 600);
        QVERIFY(mainform->Timer1->Enabled());
        // Play with the timer already running.
        run([] { mainform->ToolbarButton975Click(mainform->ToolbarButton975); });
        // Play finds the timer already enabled, so enabling it can't be what starts the ticks. The
        // waiting timer must get a new due time, at most 10 ms away.
        QVERIFY(mainform->Timer1->scheduledMs() >= 0);
        QVERIFY(mainform->Timer1->scheduledMs() <= 10);
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        QVERIFY(mainform->Timer1->scheduledMs() > 1000);  // half a minute a pixel
        // The medium's own end.
        device->advance(7200000);
        QVERIFY(mainform->Timer1->scheduledMs() <= 10);
        // No tick is called by hand here. The device's arrival at its end has to bring the tick
        // forward, and that tick then runs Stop, which resets the bar and the buttons.
        QTRY_VERIFY(!mainform->Timer1->Enabled());
        QCOMPARE(mainform->TrackBar1->Position(), 0);
        QCOMPARE(state(), (Transport{true, false, false, false, false, false, true, false}));
    }

    // In CD mode the tick is due when the readout's second changes.
    void cdTickIsDueAtTheNextSecond_data() {
        QTest::addColumn<uint>("frame");
        QTest::newRow("frame 0") << 0u;
        QTest::newRow("frame 10") << 10u;
        // A CD second has 75 frames, numbered 0 to 74. This row starts in the last one, with about
        // 13 ms left before the readout changes.
        QTest::newRow("frame 74") << 74u;
    }
    void cdTickIsDueAtTheNextSecond() {
        QFETCH(uint, frame);
        FakeMedium cd;
        cd.trackSeconds.assign(3, 300);
        devices().cd = cd;
        mainform->MediaPlayer1->DeviceType = TMPDeviceTypes::dtCDAudio;
        mainform->MediaPlayer1->Open();
        FakeDevice* device = devices().current;
        QVERIFY(device);
        // The tracks are 5:00 long, so 4:59 is the last second of track 2. The next change turns
        // over second, minute and track together, from 2 4:59 to 3 0:00.
        QVERIFY(device->seek(MakeTMSF(2, 4, 59, frame)));
        device->play();
        CDMode = true;
        mainform->Timer1->setEnabled(true);
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        QCOMPARE(mainform->Label4->text() + u' ' + mainform->Label3->text() + u':' +
                     mainform->Label2->text(),
                 QStringLiteral("2 4:59"));
        const int due = mainform->Timer1->scheduledMs();
        QVERIFY2(due > 0 && due <= 1000 + 14, qPrintable(QString::number(due)));
        // Advancing by exactly the due time must already show the new second. A due time that is
        // too short would leave the old labels in place.
        device->advance(uint32_t(due));
        run([] { mainform->Timer1Timer(mainform->Timer1); });
        QCOMPARE(mainform->Label4->text() + u' ' + mainform->Label3->text() + u':' +
                     mainform->Label2->text(),
                 QStringLiteral("3 0:00"));
        // Not much sooner than needed: 20 ms before, the second was the same.
        QVERIFY(device->seek(MakeTMSF(2, 4, 59, frame)));
        // The seek stops the device, so it has to be started again before it can advance from the
        // same position as in the first round.
        device->play();
        // Near the end of a second there is no room to look 20 ms earlier, so the check is skipped
        // for short due times.
        if (due > 30) {
            device->advance(uint32_t(due - 20));
            run([] { mainform->Timer1Timer(mainform->Timer1); });
            QCOMPARE(mainform->Label2->text(), QStringLiteral("59"));
        }
        mainform->Timer1->setEnabled(false);
    }

    void disableButtonsLeavesTheSeekBar() {
        openFile(medium(QStringLiteral("t.wav")));
        // The numbers 5 to 12 give the names ToolbarButton975 to ToolbarButton9712, which are the
        // eight transport buttons. All are enabled first, so the call below has something to
        // switch off in every case.
        for (int n = 5; n <= 12; ++n) {
            platform::FindComponentAs<QWidget>(mainform, QStringLiteral("ToolbarButton97%1").arg(n))
                ->setEnabled(true);
        }
        mainform->Disablebuttons();
        // The seek bar and the timer were switched on by the open and are still on:
        // Disablebuttons() covers the buttons alone.
        QCOMPARE(state(), (Transport{false, false, false, false, false, false, true, true}));
    }
};

// The macro supplies main() with a QApplication, which the forms and the file dialog need. The
// include after it brings in the generated code for the Q_OBJECT class declared in this source
// file.
QTEST_MAIN(TestTransport)
#include "test_transport.moc"
