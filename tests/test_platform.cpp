// The platform layer: the handler guard, hint routing, timers, lookup by
// name, paths ignoring case, bounded reads.
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <atomic>
#include <thread>

#include "media/mediaformats.h"
#include "system/boundedread.h"
#include "system/openwait.h"
#include "system/paths.h"
#include "system/threads.h"
#include "tests/addresslimit.h"
#include "tests/testsupport.h"
#include "toolkit/application.h"
#include "toolkit/components.h"
#include "toolkit/form.h"
#include "toolkit/opendialog.h"
#include "toolkit/timer.h"
#include "toolkit/toolbarbutton97.h"

using namespace Qt::StringLiterals;

namespace {

// Both handlers throw EError on purpose: creation without condition, closing only while
// closeRaises is set, so one object can first refuse to close and then close normally.
class RaisingForm : public platform::TForm {
public:
    bool closeRaises = false;
    void FormCreate(QObject*) override { throw EError(QStringLiteral("Creation failed")); }
    void FormClose(QObject*, platform::TCloseAction&) override {
        if (closeRaises) {
            throw EError(QStringLiteral("Failed to set data for 'CD'"));
        }
    }
};

// Creates an empty file, or empties an existing one. A failing QVERIFY here returns from this
// helper only; the calling test is marked failed but runs on.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

}  // namespace

// Each private slot is a test. A slot whose name ends in _data fills a table, and the test with
// the same name before that suffix runs once for each row, so the two must be renamed together.
class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    // Work away from the windows: its result and its error come back; one
    // that doesn't end by the deadline is left behind, not waited for, and
    // the windows' own events go on meanwhile.
    void awayFromWindowsReturnsRaisesOrGivesUp() {
        QCOMPARE(platform::AwayFromWindows<int>(QDeadlineTimer(5000), [] { return 42; }), 42);
        QVERIFY_THROWS_EXCEPTION(EError,
                                 platform::AwayFromWindows<int>(QDeadlineTimer(5000), []() -> int {
                                     throw EError(QStringLiteral("Read failed"));
                                 }));
        // The work outlives the call that started it, so the flag is shared and the lambda holds
        // its own pointer; a reference to a local could dangle once this function returns.
        auto release = std::make_shared<std::atomic<bool>>(false);
        QElapsedTimer took;
        took.start();
        // The work loops until the flag is set, which happens only after this call has returned,
        // so the 300 ms deadline is sure to pass and the result must be empty.
        const auto stuck = platform::AwayFromWindows<int>(QDeadlineTimer(300), [release] {
            while (!release->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return 1;
        });
        QVERIFY(!stuck.has_value());
        // Ten times the 300 ms deadline, which leaves room for a slow machine.
        QVERIFY2(took.elapsed() < 3000, "the wait outlived its deadline");
        release->store(true);
        // Posted events are delivered while the work runs (timers are held
        // back, as during an open).
        bool delivered = false;
        // A queued call is posted and not run on the spot, so the flag turns true only if events
        // are delivered later. Nothing but the next call can do that before the check.
        QMetaObject::invokeMethod(
            qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        // The 100 ms keep the wait open long enough for the posted call to arrive.
        platform::AwayFromWindows<int>(QDeadlineTimer(5000), [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return 0;
        });
        QVERIFY(delivered);
        // The work left behind ends once released, and is joined then.
        QVERIFY(platform::AwaitLeftThreads(std::chrono::seconds(10)));
    }

    // The sizes lie below, at and above the limit, and each case runs on a plain file and on a
    // pipe, whose length can't be known beforehand.
    void readAtMostStopsAtTheEndOrTheLimit_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("pipe");
        for (const bool pipe : {false, true}) {
            const char* kind = pipe ? "pipe" : "file";
            QTest::addRow("%s: empty", kind) << 0 << qint64(100) << pipe;
            QTest::addRow("%s: smaller than the limit", kind) << 10 << qint64(100) << pipe;
            QTest::addRow("%s: as large as the limit", kind) << 100 << qint64(100) << pipe;
            // 100000 bytes don't fit in the pipe's buffer, so the writer can't finish before
            // reading begins.
            QTest::addRow("%s: larger than the limit", kind) << 100000 << qint64(40000) << pipe;
            // The limit is 1 GiB, far above the 50000 bytes, so the end of the data has to stop
            // the read.
            QTest::addRow("%s: several chunks", kind) << 50000 << (qint64(1) << 30) << pipe;
            QTest::addRow("%s: a limit of 0", kind) << 100 << qint64(0) << pipe;
        }
    }
    void readAtMostStopsAtTheEndOrTheLimit() {
        QFETCH(int, size);
        QFETCH(qint64, limit);
        QFETCH(bool, pipe);
        QByteArray bytes(size, Qt::Uninitialized);
        // 7 and 256 share no factor, so any 256 bytes in a row all differ (i = 36 gives 252, i =
        // 37 gives 259, stored as 3). A shift in the data shows up unless it is a multiple of 256.
        for (int i = 0; i < size; ++i) {
            bytes[i] = char(i * 7);
        }
        QFile device;
        QTemporaryFile file;
        if (pipe) {
            int fds[2];
            QVERIFY(::pipe(fds) == 0);
            // A pipe's buffer holds 64 KiB: the writer runs beside the reader.
            std::thread writer([&bytes, fd = fds[1]] {
                for (qsizetype at = 0; at < bytes.size();) {
                    // write may take fewer bytes than offered, so the loop goes on from the count
                    // it reports and stops on an error. Closing the descriptor afterwards is what
                    // gives the reader its end of data.
                    const ssize_t n =
                        ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
                    if (n <= 0) {
                        break;
                    }
                    at += n;
                }
                ::close(fd);
            });
            // fds[0] is the reading end, and AutoCloseHandle hands it to the device to close. The
            // writer closes fds[1] itself.
            QVERIFY(device.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            QVERIFY(device.isSequential());
            const QByteArray read = platform::ReadAtMost(device, limit);
            device.readAll();  // the rest, so that the writer ends
            // Joined before the comparison: a failing QCOMPARE returns at once, and destroying a
            // std::thread that is still joinable ends the program.
            writer.join();
            QCOMPARE(read, bytes.left(qsizetype(std::max<qint64>(limit, 0))));
            return;
        }
        QVERIFY(file.open());
        QCOMPARE(file.write(bytes), qint64(size));
        // Writing left the position at the end, where a read would find nothing.
        QVERIFY(file.seek(0));
        QCOMPARE(platform::ReadAtMost(file, limit), bytes.left(qsizetype(limit)));
        // No more may be consumed than is returned: 100000 bytes with a limit of 40000 leave the
        // position at 40000, and 10 bytes with a limit of 100 leave it at 10.
        QCOMPARE(file.pos(), std::min<qint64>(size, limit));
    }

    // The limit is an upper bound, not a size to set aside.
    void readAtMostTakesMemoryForWhatIsThere() {
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(QByteArray(1000, 'x')), qint64(1000));
        QVERIFY(file.seek(0));
        // 64 MiB is a sixteenth of the 1 GiB passed as the limit below, so a buffer reserved at
        // full size could not be had.
        AddressSpaceLimit limit(64 << 20);
        if (!limit.active()) {
            QSKIP("no address-space limit here (AddressSanitizer)");
        }
        QByteArray read;
        try {
            read = platform::ReadAtMost(file, qint64(1) << 30);
        } catch (const std::bad_alloc&) {
            QFAIL("a 1 GiB limit on a 1000-byte file ran out of address space");
        }
        QCOMPARE(read, QByteArray(1000, 'x'));
    }

    // A full stop is added unless the message already ends in one. Dots further inside, as in
    // b.mp3, don't count.
    void guardShowsTheDefaultBox_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "No MCI device open"
                               << "No MCI device open.";
        QTest::newRow("ends in a full stop") << "Unable to intitialize plugin."
                                             << "Unable to intitialize plugin.";
        QTest::newRow("file name") << "Invalid file name - /tmp/a b.mp3"
                                   << "Invalid file name - /tmp/a b.mp3.";
    }
    void guardShowsTheDefaultBox() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        MessageBoxRecorder boxes;
        bool after = false;
        platform::Guard([&] { throw EMCIDeviceError(message); });
        // Reached only if the guard swallows the exception; otherwise it would leave the test
        // function.
        after = true;
        QVERIFY(after);
        // The count comes first because QCOMPARE returns on failure, which keeps the index 0 below
        // from reaching into an empty list.
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Orvid's Media Player"));
        QCOMPARE(boxes.boxes[0].text, shown);
    }

    void guardCatchesForeignErrors() {
        MessageBoxRecorder boxes;
        // This exception isn't an EError, yet its text gets the same treatment: "disk full" is
        // shown with a full stop.
        platform::Guard([] { throw std::runtime_error("disk full"); });
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("disk full."));
    }

    void errorBoxHasItsOwnCaption() {
        MessageBoxRecorder boxes;
        // Unlike the guard's box, this one shows the text as it is, with no full stop added.
        platform::MessageDlgError(texts::kErrorOpeningFile);
        QCOMPARE(boxes.boxes.at(0).caption, QStringLiteral("Error"));
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Error opening file"));
    }

    void creationHandlerThatRaisesLeavesTheFormCreated() {
        MessageBoxRecorder boxes;
        RaisingForm* form = nullptr;
        // The form's FormCreate throws, but the pointer must still be set and the error shown in a
        // box. The test then deletes the form itself.
        platform::CreateForm(form);
        QVERIFY(form != nullptr);
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Creation failed."));
        delete form;
    }

    void closeHandlerThatRaisesKeepsTheWindowOpen() {
        MessageBoxRecorder boxes;
        // Built directly and not through CreateForm: the first box is expected to hold the close
        // error, so a box for the creation error would fail the test.
        RaisingForm form;
        form.closeRaises = true;
        form.show();
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Failed to set data for 'CD'."));
        // With the flag cleared the same handler returns normally, which shows that a refused
        // close leaves the form able to close later.
        form.closeRaises = false;
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
    }

    void hintsFollowTheStatusTips() {
        platform::TApplication app;
        QStringList seen;
        app.OnHint = [&](QObject*) { seen << app.Hint(); };
        QWidget window;
        auto* button = new platform::TToolbarButton97(&window, QStringLiteral("ToolbarButton975"));
        button->setHint(QStringLiteral("Play"));
        auto* bare = new QWidget(&window);
        window.show();
        // The events are made by hand and sent straight to the widgets, so the test doesn't depend
        // on where the mouse is.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &enter);
        QCOMPARE(app.Hint(), QStringLiteral("Play"));
        QApplication::sendEvent(button, &leave);
        QApplication::sendEvent(bare, &enter);
        QCOMPARE(app.Hint(), QString());
        // Leaving the button and entering the widget without a hint must add a single empty entry
        // between them, not two.
        QCOMPARE(seen, QStringList({QStringLiteral("Play"), QString()}));
        // Tool tips never pop up.
        QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
        // An event filter that returns true stops the event, so the widget never gets to see it.
        QVERIFY(app.eventFilter(button, &tip));
    }

    // Intervals under 10 ms are raised to 10, and those from 10 up are kept: 9 becomes 10, while
    // 1500 stays 1500.
    void timersHaveATenMillisecondFloor_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("runs");
        QTest::newRow("1 ms") << 1 << 10;
        QTest::newRow("9 ms") << 9 << 10;
        QTest::newRow("10 ms") << 10 << 10;
        QTest::newRow("1500 ms") << 1500 << 1500;
    }
    void timersHaveATenMillisecondFloor() {
        QFETCH(int, asked);
        QFETCH(int, runs);
        platform::TTimer timer(nullptr, asked, true);
        QCOMPARE(timer.effectiveIntervalMs(), runs);
    }

    void disabledTimerDoesNotTick() {
        platform::TTimer timer(nullptr, 1, false);
        int ticks = 0;
        timer.OnTimer = [&](QObject*) { ++ticks; };
        // Even at the 10 ms floor, a running timer would have time for several ticks in 50 ms.
        QTest::qWait(50);
        QCOMPARE(ticks, 0);
        timer.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 5000);
    }

    void componentsAreFoundIgnoringCase() {
        QWidget owner;
        auto* play = new QWidget(&owner);
        play->setObjectName(QStringLiteral("ToolbarButton975"));
        // A child of play and not of owner, so finding it shows that the search goes down more
        // than one level.
        auto* inner = new QWidget(play);
        inner->setObjectName(QStringLiteral("ToolbarButton9712"));
        QCOMPARE(platform::FindComponent(&owner, QStringLiteral("Toolbarbutton975")), play);
        QCOMPARE(platform::FindComponent(&owner, QStringLiteral("toolbarbutton9712")), inner);
        // The start of a name is not enough; the whole name has to match.
        QCOMPARE(platform::FindComponent(&owner, QStringLiteral("Toolbarbutton97")), nullptr);
    }

    // The folder keeps its closing slash, and the extension comes back in lower case with its dot,
    // taken from the last dot of the file name alone. In /m.d/file the only dot belongs to the
    // folder, so the extension is empty.
    void pathParts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("ext");
        QTest::newRow("file") << "/music/a.MP3"
                              << "/music/"
                              << ".mp3";
        QTest::newRow("several dots") << "/m/a.b.wav"
                                      << "/m/"
                                      << ".wav";
        QTest::newRow("dot in folder only") << "/m.d/file"
                                            << "/m.d/"
                                            << "";
        QTest::newRow("no folder") << "song.mid"
                                   << ""
                                   << ".mid";
        QTest::newRow("hidden file") << "/m/.rmi"
                                     << "/m/"
                                     << ".rmi";
    }
    void pathParts() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, ext);
        QCOMPARE(platform::ExtractFilePath(path), folder);
        QCOMPARE(platform::LowerFileExt(path), ext);
    }

    void namesAreFoundIgnoringCase() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("LENZOR.DLL")));
        QDir(dir.path()).mkdir(QStringLiteral("Skins"));
        touch(dir.filePath(QStringLiteral("Skins/MPSkin.bmp")));
        touch(dir.filePath(QStringLiteral("twin")));
        touch(dir.filePath(QStringLiteral("TWIN.x")));
        // The result carries the spelling found on disk, not the one asked for.
        QCOMPARE(platform::FindIgnoringCase(dir.path(), QStringLiteral("lenzor.dll")),
                 dir.filePath(QStringLiteral("LENZOR.DLL")));
        // Here the folder part is matched without regard to case as well: skins finds Skins, then
        // mpskin.bmp finds MPSkin.bmp.
        QCOMPARE(platform::FindPathIgnoringCase(dir.path(), QStringLiteral("skins/mpskin.bmp")),
                 dir.filePath(QStringLiteral("Skins/MPSkin.bmp")));
        QCOMPARE(platform::FindIgnoringCase(dir.path(), QStringLiteral("pictor.exe")), QString());
        // An exact name wins over other spellings.
        touch(dir.filePath(QStringLiteral("lenzor.dll")));
        // The folder now holds LENZOR.DLL and lenzor.dll side by side, which needs a file system
        // that tells case apart.
        QCOMPARE(platform::FindIgnoringCase(dir.path(), QStringLiteral("lenzor.dll")),
                 dir.filePath(QStringLiteral("lenzor.dll")));
        // Two spellings and no exact match: ambiguous, nothing found.
        QCOMPARE(platform::FindIgnoringCase(dir.path(), QStringLiteral("Lenzor.dll")), QString());
        // A folder doesn't count as a file, even though the path exists.
        QVERIFY(!platform::FileExists(dir.filePath(QStringLiteral("Skins"))));
    }

    // The real dialog over a folder of names in both cases: the type list
    // reads the plain names, and each type lists its files in any case.
    void openDialogMatchesExtensionsInAnyCase_data() {
        // The index counts from 1. The expected names are in order ignoring case, as the test
        // sorts what it reads, and c.txt belongs to no row.
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("All Supported Files")
            << 1 << QStringList{u"A.MP3"_s, u"b.mp3"_s, u"D.Avi"_s, u"e.Mid"_s};
        QTest::newRow("Sound Files") << 2 << QStringList{u"A.MP3"_s, u"b.mp3"_s, u"e.Mid"_s};
        QTest::newRow("Video Files") << 3 << QStringList{u"D.Avi"_s};
    }
    void openDialogMatchesExtensionsInAnyCase() {
        QFETCH(int, filterIndex);
        QFETCH(QStringList, listed);
        QTemporaryDir dir;
        for (const char* name : {"A.MP3", "b.mp3", "D.Avi", "c.txt", "e.Mid"}) {
            touch(dir.filePath(QLatin1String(name)));
        }
        QStringList types;
        QStringList names;
        int stableTicks = 0;
        // Execute blocks until the dialog closes, so a timer has to look into the dialog and close
        // it from within. Its lambda refers to this function's locals, which is why the timer is
        // deleted right after Execute.
        auto* poll = new QTimer(this);
        QElapsedTimer waited;
        waited.start();
        connect(poll, &QTimer::timeout, this, [&] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                    dialog = d;
                }
            }
            auto* combo =
                dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
            auto* view =
                dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
            // The dialog or its parts may not be there yet; the next tick tries again.
            if (!combo || !view || !view->model()) {
                return;
            }
            types.clear();
            for (int i = 0; i < combo->count(); ++i) {
                types << combo->itemText(i);
            }
            // The names the list shows now (enabled rows), once they stop changing.
            QStringList now;
            const QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                const QModelIndex index = model->index(r, 0, view->rootIndex());
                // A file left out by the type may be hidden or merely greyed out, so both count as
                // not listed.
                if (!view->isRowHidden(r) && (model->flags(index) & Qt::ItemIsEnabled)) {
                    now << index.data().toString();
                }
            }
            now.sort(Qt::CaseInsensitive);
            // Counts the ticks in a row that saw the same names; any change starts again at 0.
            stableTicks = now == names ? stableTicks + 1 : 0;
            names = now;
            // The list fills gradually, so it must be long enough and unchanged for five ticks,
            // about 100 ms. After 20 seconds the dialog is closed anyway, and the comparison below
            // reports the difference.
            if ((names.size() >= listed.size() && stableTicks >= 5) || waited.elapsed() > 20000) {
                dialog->reject();
            }
        });
        poll->start(20);
        platform::TOpenDialog open(this);
        open.Filter = platform::OpenDialogFilter();
        open.FilterIndex = filterIndex;
        open.InitialDir = dir.path();
        // Rejecting the dialog makes Execute return false.
        QVERIFY(!open.Execute());
        delete poll;

        QCOMPARE(types,
                 QStringList({QStringLiteral("All Supported Files"), QStringLiteral("Sound Files"),
                              QStringLiteral("Video Files")}));
        QCOMPARE(names, listed);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
