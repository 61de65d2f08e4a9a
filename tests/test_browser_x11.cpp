// The shown file list window on a real X server: a click on a file opens
// and plays it, a second click does nothing, arrow keys play each file in
// turn, a double click opens a folder, the combo box shows names and
// icons, and a mouse choice in its open list moves the lists.
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/forms.h"
#include "browser/listboxes.h"
#include "browser/pathcombobox.h"
#include "skin/dragpanel.h"
#include "tests/testsupport.h"
#include "toolkit/label.h"

namespace {

// Opening with WriteOnly creates the file, or empties one already there, and the destructor closes
// it. QVERIFY would only leave this helper and let the test run on, so a failure ends the whole
// run through qFatal.
void touch(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qFatal("cannot create %s", qPrintable(path));
    }
}

// How many different colours the rectangle holds.
int colours(const QImage& image, const QRect& rect) {
    // The set keeps one entry per distinct pixel value, so its size is the answer. QRect's
    // bottom() and right() are inclusive, hence <= in both loops. The rectangle must lie inside
    // the image.
    QSet<QRgb> seen;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            seen.insert(image.pixel(x, y));
        }
    }
    return int(seen.size());
}

}  // namespace

// The tests act on the global windows filelist and mainform and read the outcome from
// CurrentFileName, the widgets and the session's counters. The folder tree on disk is made once
// and shared, so a test that adds a file removes it again. The session is new for each test and
// each data row.
class TestBrowserX11 : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;
    // Canonical and without a trailing slash, so paths built by at() can be compared as plain
    // strings with what the widgets report.
    QString root;
    // Rebuilt by init(), so devices.opened counts only what the current test opened.
    std::unique_ptr<FakeSession> session;
    // Kept in the order the file list shows them: the tests take row 1 to be b.mp3 and walk the
    // rows by this index.
    const QStringList names = {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                               QStringLiteral("c.wav")};

    QString at(const QString& rel) const { return root + u'/' + rel; }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        root = QDir(tmp.path()).canonicalPath();
        // mkpath creates the missing parent too, so this one call makes both music and music/sub.
        // The sub folder stays empty.
        QVERIFY(QDir().mkpath(at(QStringLiteral("music/sub"))));
        for (const QString& n : names) {
            touch(at(QStringLiteral("music/") + n));
        }
    }
    void init() {
        session = std::make_unique<FakeSession>();
        for (const QString& n : names) {
            // The file on disk is empty; the fake medium is registered under the same full path
            // the list will hand over when the file is chosen.
            session->devices.media[at(QStringLiteral("music/") + n)] = FakeMedium{};
        }
        filelist->DirectoryListBox1->setDirectory(at(QStringLiteral("music")));
        filelist->Show();
        // Clicks and item rectangles depend on a window that is on screen and laid out, so no test
        // starts before the server has exposed it.
        QVERIFY(QTest::qWaitForWindowExposed(filelist));
    }
    // Destroys the old session before init() builds the next. Without this, the assignment in
    // init() would construct the new one while the old one still lived.
    void cleanup() { session.reset(); }

    void clickPlaysAndAgainDoesNothing() {
        TFileListBox* list = filelist->FileListBox1;
        // Rows count from 0, so row 1 is b.mp3.
        const QRect item = list->visualRect(list->model()->index(1, 0));
        QVERIFY(item.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_COMPARE_WITH_TIMEOUT(CurrentFileName, at(QStringLiteral("music/b.mp3")), 10000);
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QCOMPARE(session->devices.opened, 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        // Lets anything the second click queued run first; otherwise the count could be read
        // before an unwanted second open had happened.
        QCoreApplication::processEvents();
        QCOMPARE(session->devices.opened, 1);
    }

    // The control column holds object names, which the test looks up with findChild.
    void hintsReachTheStatusLine_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("hint");
        QTest::newRow("file list") << "FileListBox1"
                                   << "Change Current File";
        QTest::newRow("folder list") << "DirectoryListBox1"
                                     << "Change Current Directory";
        QTest::newRow("combo box") << "PathComboBox1"
                                   << "Change Current Drive";
        QTest::newRow("x button") << "ToolbarButton973"
                                  << "Hide File List";
    }
    void hintsReachTheStatusLine() {
        QFETCH(QString, control);
        QFETCH(QString, hint);
        auto* w = filelist->findChild<QWidget*>(control);
        QVERIFY(w);
        // The pointer first goes to the panel, so that the next move really enters the control
        // even if the pointer already rested there.
        QTest::mouseMove(filelist->KZMovePanel1, QPoint(2, 2));
        QTest::mouseMove(w, w->rect().center());
        // The control sits in the file list window, but its hint is shown in the main window's
        // status line.
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Statusbar1->text(), hint, 10000);
    }

    // Show File List changes its own hint while the pointer rests on it:
    // the status line follows without the pointer moving.
    void aChangedHintShowsAtOnce() {
        mainform->show();
        mainform->raise();
        QVERIFY(QTest::qWaitForWindowExposed(mainform));
        // With the list hidden, the button's hint starts as Show File List, and the first click
        // has to show the window.
        filelist->hide();
        auto* button = mainform->ToolbarButton9719;
        QTest::mouseMove(mainform->KZMovePanel1, QPoint(60, 2));
        QTest::mouseMove(button, button->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Statusbar1->text(), QStringLiteral("Show File List"),
                                  10000);
        // The click lands on the point where the pointer already rests, so no new enter event can
        // account for the changed hint.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(filelist->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Statusbar1->text(), QStringLiteral("Hide File List"),
                                  2000);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Statusbar1->text(), QStringLiteral("Show File List"),
                                  2000);
        filelist->show();
    }

    void arrowKeysPlayEachFileInTurn() {
        TFileListBox* list = filelist->FileListBox1;
        // A widget gets keyboard focus only in an active window, and activation goes through the
        // window system, hence the wait for hasFocus below.
        filelist->activateWindow();
        list->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(list->hasFocus(), 10000);
        QStringList played;
        for (int i = 0; i < names.size(); ++i) {
            // No row is current at first, so the first Down lands on row 0. Three presses play
            // a.mp3, b.mp3 and c.wav.
            QTest::keyClick(list, Qt::Key_Down);
            QTRY_COMPARE_WITH_TIMEOUT(CurrentFileName, at(QStringLiteral("music/") + names[i]),
                                      10000);
            QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        }
        QCOMPARE(session->devices.opened, names.size());
        // Up goes from row 2 back to row 1. A file played before is opened again, which takes the
        // count from 3 to 4.
        QTest::keyClick(list, Qt::Key_Up);
        QTRY_COMPARE_WITH_TIMEOUT(CurrentFileName, at(QStringLiteral("music/b.mp3")), 10000);
        QCOMPARE(session->devices.opened, names.size() + 1);
    }

    void doubleClickOpensAFolder() {
        TDirectoryListBox* dirs = filelist->DirectoryListBox1;
        // An entry's position here is also its row in the list's model.
        const auto& entries = dirs->Logic().Entries();
        int sub = -1;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == QStringLiteral("sub")) {
                sub = int(i);
            }
        }
        QVERIFY(sub >= 0);
        // A row outside the viewport can't be clicked, so it is scrolled into view before its
        // rectangle is taken.
        dirs->scrollTo(dirs->model()->index(sub, 0));
        const QRect item = dirs->visualRect(dirs->model()->index(sub, 0));
        QVERIFY(item.isValid());
        // A double click is a click and then the double click.
        QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_COMPARE_WITH_TIMEOUT(dirs->Directory(), at(QStringLiteral("music/sub")), 10000);
        // The combo box path ends in a slash, while the folder list's Directory() does not.
        QCOMPARE(filelist->PathComboBox1->Path(), at(QStringLiteral("music/sub/")));
        QVERIFY(filelist->FileListBox1->Logic().Items().isEmpty());
    }

    // A file the mask leaves out, handed over from outside, narrows the
    // shown list to itself; a double click into another folder and back
    // shows every media file again.
    void aNarrowedListWidensInTheNextFolder() {
        const QString odd = at(QStringLiteral("music/clip.mpe"));
        touch(odd);
        session->devices.media[odd] = FakeMedium{};
        filelist->FileListBox1->ApplyFilePath(odd);
        TFileListBox* list = filelist->FileListBox1;
        QCOMPARE(list->model()->rowCount(), 1);
        TDirectoryListBox* dirs = filelist->DirectoryListBox1;
        // Entries are looked up afresh on each call, because changing folder changes them. The
        // lambda returns straight after the double click and doesn't touch the old entries again.
        // QFAIL records the failure but leaves only the lambda.
        auto openEntry = [&](const QString& name) {
            const auto& entries = dirs->Logic().Entries();
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].name == name) {
                    const QModelIndex index = dirs->model()->index(int(i), 0);
                    dirs->scrollTo(index);
                    const QRect item = dirs->visualRect(index);
                    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, item.center());
                    QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, item.center());
                    return;
                }
            }
            QFAIL(qPrintable(name));
        };
        openEntry(QStringLiteral("sub"));
        QTRY_COMPARE_WITH_TIMEOUT(dirs->Directory(), at(QStringLiteral("music/sub")), 10000);
        // The folder list also holds the folders above the current one, so music can be found from
        // inside sub.
        openEntry(QStringLiteral("music"));
        QTRY_COMPARE_WITH_TIMEOUT(dirs->Directory(), at(QStringLiteral("music")), 10000);
        // Three rows, not four: clip.mpe is still on disk, but the mask hides it again.
        QCOMPARE(list->model()->rowCount(), int(names.size()));
        // The folder is shared, so the extra file must not stay for later tests.
        QFile::remove(odd);
    }

    // A file made in the folder shown appears in the window within a
    // second; the selection stays and nothing more is opened.
    void theShownListFollowsTheDisk() {
        TFileListBox* list = filelist->FileListBox1;
        const QRect item = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_COMPARE_WITH_TIMEOUT(CurrentFileName, at(QStringLiteral("music/b.mp3")), 10000);
        // The name sorts before a.mp3, so b.mp3 moves from row 1 to row 2. The checks below thus
        // show that the selection follows the file and not the row number.
        const QString added = at(QStringLiteral("music/0-new.mp3"));
        touch(added);
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), int(names.size()) + 1, 1000);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("0-new.mp3"));
        const QModelIndexList shown = list->selectionModel()->selectedIndexes();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.front().data().toString(), QStringLiteral("b.mp3"));
        QCOMPARE(session->devices.opened, 1);
        // Puts the shared folder back as it was, and tests that a removal is noticed as well: the
        // rows go from 4 back to 3.
        QVERIFY(QFile::remove(added));
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), int(names.size()), 1000);
    }

    // The private home has no desktop folder: the combo box offers none.
    void noDesktopEntryWithoutTheFolder() {
        QVERIFY(
            !QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).exists());
        TPathComboBox* box = filelist->PathComboBox1;
        for (int i = 0; i < box->count(); ++i) {
            QVERIFY2(box->Logic().IconName(i) != QStringLiteral("user-desktop"),
                     qPrintable(box->itemText(i)));
        }
        QCOMPARE(box->Logic().IconName(0), QStringLiteral("computer"));
    }

    void comboShowsNamesAndIcons() {
        TPathComboBox* box = filelist->PathComboBox1;
        QVERIFY(box->count() >= 4);
        for (int i = 0; i < box->count(); ++i) {
            // The message uses EntryText, since the item text would be empty in just the case
            // being reported.
            QVERIFY2(!box->itemText(i).isEmpty(), qPrintable(box->EntryText(i)));
            QVERIFY2(!box->itemIcon(i).pixmap(16, 16).isNull(), qPrintable(box->itemText(i)));
            // A pixmap alone doesn't show that the name is known to the current icon theme, so
            // that is checked too. The message gives the icon and the theme.
            QVERIFY2(
                QIcon::hasThemeIcon(box->Logic().IconName(i)),
                qPrintable(box->Logic().IconName(i) + QStringLiteral(" in ") + QIcon::themeName()));
        }
        QCOMPARE(box->itemText(box->currentIndex()), QStringLiteral("music"));
        // The closed face draws an icon: more than the two colours of a
        // blank field and its text.
        const QImage face = box->grab().toImage();
        // Covers x from 4 to 19 and y from 3 to 18, and needs at least four colours there.
        QVERIFY(colours(face, QRect(4, 3, 16, 16)) > 3);
    }

    void mouseChoiceInTheOpenList() {
        TPathComboBox* box = filelist->PathComboBox1;
        int parent = -1;
        for (int i = 0; i < box->count(); ++i) {
            // EntryText holds the full path with a trailing slash, unlike the short name on
            // display. The entry sought is the folder that contains music.
            if (box->EntryText(i) == root + u'/') {
                parent = i;
            }
        }
        QVERIFY(parent >= 0);
        box->showPopup();
        QAbstractItemView* view = box->view();
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 10000);
        // The open list ignores a release that follows its opening too
        // closely, as the end of the click that opened it.
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        const QRect item = view->visualRect(view->model()->index(parent, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        // The choice has to reach the folder list as well as the combo box, and it also closes the
        // open list.
        QTRY_COMPARE_WITH_TIMEOUT(filelist->DirectoryListBox1->Directory(), root, 10000);
        QCOMPARE(box->Path(), root + u'/');
        QVERIFY(!view->isVisible());
    }
};

QTEST_MAIN(TestBrowserX11)
#include "test_browser_x11.moc"
