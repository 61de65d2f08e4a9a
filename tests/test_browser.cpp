// The file list window in a whole session over fake devices: its controls,
// the selection-change action and its failures, the chain of the three
// lists, the apply-path operation while hidden, Open File's part and names
// that are hard to spell.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/forms.h"
#include "browser/listboxes.h"
#include "browser/pathcombobox.h"
#include "player/seekbar.h"
#include "skin/dragpanel.h"
#include "tests/testsupport.h"
#include "toolkit/components.h"

namespace {

// Runs the program's windows over fake devices and drives the folder list, the combo box and the
// file list as a user would, then checks what reached the player. The temporary tree of empty
// media files is made once, while each test row gets a new FakeSession that knows those files by
// full path. Choosing a file flows from the list's change handler to the globals, the media player
// and the fake device's log, which the tests read back. Windows are reached through the globals
// filelist, mainform and dispfrm, so a session must be alive whenever they are used.
void touch(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qFatal("cannot create %s", qPrintable(path));
    }
}

// Builds the component name from the number, so 5 finds ToolbarButton975 and 12 finds
// ToolbarButton9712. Callers use the result unchecked, so the number must belong to an existing
// button.
platform::TToolbarButton97* mainButton(int n) {
    return platform::FindComponentAs<platform::TToolbarButton97>(
        mainform, QStringLiteral("ToolbarButton97%1").arg(n));
}

}  // namespace

// The members are destroyed in reverse order, so a session still alive goes before the folder its
// lists are showing.
class TestBrowser : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;
    // The canonical path of tmp. The tests compare whole path strings, which would differ if the
    // temporary folder were reached through a symbolic link.
    QString root;
    // Made by init() and dropped by cleanup(), so boxes, logs and counters start afresh for each
    // row.
    std::unique_ptr<FakeSession> session;

    // An empty argument yields the root with a trailing "/", which is not how the folder list
    // spells a folder; chain() therefore names the root itself with ".".
    QString at(const QString& rel) const { return root + u'/' + rel; }
    FakeDeviceFactory& devices() { return session->devices; }
    // Gives the list's logic directly, without going through the view. hardNames() uses the view
    // instead.
    TFileListLogic& files() { return filelist->FileListBox1->Logic(); }
    // Looks the name up among the listed files and makes it the current item, which runs the
    // change action before returning. A failed check leaves only this helper, and the calling test
    // goes on.
    void select(const QString& name) {
        const int index = files().IndexOf(name);
        QVERIFY2(index >= 0, qPrintable(name));
        files().setItemIndex(index);
    }

private slots:
    // Runs once before the tests. The files are empty, since what they contain is decided by the
    // media registered in init().
    void initTestCase() {
        QVERIFY(tmp.isValid());
        root = QDir(tmp.path()).canonicalPath();
        QVERIFY(QDir().mkpath(at(QStringLiteral("music/sub"))));
        QVERIFY(QDir().mkpath(at(QStringLiteral("other"))));
        for (const char* f :
             {"music/a.mp3", "music/b.wav", "music/clip.AVI", "music/movie.dat", "music/film.mpeg",
              "music/z.mp3", "music/extra.mpe", "other/track.mp3"}) {
            touch(at(QLatin1String(f)));
        }
    }
    void init() {
        session = std::make_unique<FakeSession>();
        for (const char* f :
             {"music/a.mp3", "music/b.wav", "music/clip.AVI", "music/movie.dat", "music/film.mpeg",
              "music/z.mp3", "music/extra.mpe", "other/track.mp3"}) {
            // These three names get a picture. extra.mpe is registered without one, and the two
            // mp3 files, the wav and the track in the other folder are sound only.
            const bool video = QByteArray(f).contains("clip") || QByteArray(f).contains("movie") ||
                               QByteArray(f).contains("film");
            FakeMedium medium;
            // An uneven length, so the slider check in choosingAFilePlaysIt() also covers the
            // rounding down of the division.
            medium.lengthMs = 12345;
            medium.video = video;
            // The fake device finds a medium by its full path. failedOpen() takes an entry out to
            // make opening fail.
            devices().media[at(QLatin1String(f))] = medium;
        }
        // Comes after the media are registered. Showing a folder selects and opens nothing, so
        // tests can count opened devices from 0.
        filelist->DirectoryListBox1->setDirectory(at(QStringLiteral("music")));
    }
    void cleanup() { session.reset(); }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("hint");
        auto row = [](const char* name, const char* parent, QRect r, const char* hint) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << r
                                << QString::fromLatin1(hint);
        };
        // The rectangles are left, top, width and height, relative to the parent. The hide button
        // at 170 with width 15 therefore ends at 185, the right edge of the panel it sits in.
        row("FileListBox1", "filelist", {4, 170, 185, 121}, "Change Current File");
        row("DirectoryListBox1", "filelist", {4, 54, 185, 115}, "Change Current Directory");
        row("PathComboBox1", "filelist", {4, 24, 185, 22}, "Change Current Drive");
        row("KZMovePanel1", "filelist", {4, 3, 185, 14}, "");
        row("ToolbarButton973", "KZMovePanel1", {170, 0, 15, 14}, "Hide File List");
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, hint);
        auto* w = platform::FindComponentAs<QWidget>(filelist, name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        // The hint texts are read from the widget's status tip.
        QCOMPARE(w->statusTip(), hint);
    }

    void windowAndCaption() {
        QCOMPARE(filelist->windowTitle(), QStringLiteral("File List"));
        QVERIFY(!filelist->isVisible());
        QCOMPARE(filelist->KZMovePanel1->findChild<QWidget*>(QStringLiteral("ToolbarButton973")),
                 filelist->ToolbarButton973);
        QCOMPARE(filelist->ToolbarButton973->Caption(), QStringLiteral("x"));
        QVERIFY(!filelist->ToolbarButton973->Opaque());
        QCOMPARE(filelist->FileListBox1->ItemHeight(), 13);
        QCOMPARE(filelist->DirectoryListBox1->ItemHeight(), 16);
        // Tab order: file list, folder list, combo box.
        auto nextTab = [](QWidget* w) {
            // The focus chain is a ring that also holds widgets Tab does not stop at, so those are
            // skipped. The loop ends because the lists themselves accept Tab.
            do {
                w = w->nextInFocusChain();
            } while (!(w->focusPolicy() & Qt::TabFocus));
            return w;
        };
        QCOMPARE(nextTab(filelist->FileListBox1), filelist->DirectoryListBox1);
        QCOMPARE(nextTab(filelist->DirectoryListBox1), filelist->PathComboBox1);
    }

    void choosingAFilePlaysIt_data() {
        QTest::addColumn<QString>("name");
        // Tells whether the file has a picture. The name in upper case shows that the list and the
        // player do not depend on the case of the suffix.
        QTest::addColumn<bool>("display");
        QTest::newRow("mp3") << "a.mp3" << false;
        QTest::newRow("wav") << "b.wav" << false;
        QTest::newRow("avi in upper case") << "clip.AVI" << true;
        QTest::newRow("dat") << "movie.dat" << true;
        QTest::newRow("mpeg") << "film.mpeg" << true;
    }
    void choosingAFilePlaysIt() {
        QFETCH(QString, name);
        QFETCH(bool, display);
        // Start from CD mode with its readout shown.
        CDMode = true;
        // The starting state is the opposite of what is expected later: the panel is shown, CD
        // mode is on and buttons 8, 9 and 12 are enabled. Each of the later checks then sees a
        // real change.
        mainform->Panel1->show();
        for (int n : {8, 9, 12}) {
            mainButton(n)->setEnabled(true);
        }
        const QString path = at(QStringLiteral("music/") + name);
        select(name);
        QCOMPARE(CurrentFileName, path);
        // The dialog's folder keeps its trailing "/", unlike the path the folder list reports.
        QCOMPARE(mainform->OpenDialog1->InitialDir, at(QStringLiteral("music/")));
        QCOMPARE(mainform->MediaPlayer1->FileName, path);
        QCOMPARE(mainform->MediaPlayer1->DeviceType, TMPDeviceTypes::dtAutoSelect);
        // Takes the log from the opening of this file to its end, so nothing may follow "play".
        // What the session logged before is left out of the comparison.
        QCOMPARE(devices().log.mid(devices().log.indexOf(QStringLiteral("open ") + path)),
                 (QStringList{QStringLiteral("open ") + path, QStringLiteral("play")}));
        QVERIFY(devices().current);
        // The player is given the display panel for sound files too. Only the device's own
        // display, checked next, depends on whether there is a picture.
        QCOMPARE(mainform->MediaPlayer1->Display(), dispfrm->Panel1);
        QCOMPARE(devices().current->display, display ? dispfrm->Panel1 : nullptr);
        if (display) {
            QCOMPARE(devices().current->displayRect,
                     QRect(0, 0, dispfrm->Panel1->width(), dispfrm->Panel1->height()));
        }
        // The slider counts in steps of kSeekBarStepMs, and integer division drops the part of a
        // step at the end.
        QCOMPARE(mainform->TrackBar1->maximum(), 12345 / kSeekBarStepMs);
        QCOMPARE(dispfrm->isVisible(), display);
        QVERIFY(!mainButton(5)->isEnabled());
        for (int n : {6, 7, 10, 11}) {
            QVERIFY2(mainButton(n)->isEnabled(), qPrintable(QString::number(n)));
        }
        for (int n : {8, 9, 12}) {
            QVERIFY2(!mainButton(n)->isEnabled(), qPrintable(QString::number(n)));
        }
        QVERIFY(mainform->TrackBar1->isEnabled());
        QVERIFY(mainform->Panel1->isHidden());
        QVERIFY(!CDMode);
        QVERIFY(mainform->Timer1->Enabled());
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);

        // The same item again: nothing.
        const int opened = devices().opened;
        select(name);
        QCOMPARE(devices().opened, opened);
    }

    void failedOpen() {
        select(QStringLiteral("a.mp3"));
        QVERIFY(mainform->MediaPlayer1->DeviceOpen());
        // An arbitrary value that the successful open did not set. Finding it again at the end
        // shows that the failed open never reached the slider.
        mainform->TrackBar1->setMax(77);
        CDMode = true;
        mainform->Panel1->show();
        // The file stays on disk and in the list while the device refuses it. That is a different
        // case from a file that has vanished, which is not even tried.
        devices().media.erase(at(QStringLiteral("music/z.mp3")));
        // Cleared so that the count of one below covers the failing choice alone.
        session->boxes.clear();
        select(QStringLiteral("z.mp3"));
        QCOMPARE(session->boxes.boxes.size(), size_t(1));
        QCOMPARE(session->boxes.boxes[0].caption, QStringLiteral("Error"));
        QCOMPARE(session->boxes.boxes[0].text, QStringLiteral("Error opening file"));
        const QString path = at(QStringLiteral("music/z.mp3"));
        // The new name is taken over before the device is opened, so after the failure the program
        // still points at the file that would not play.
        QCOMPARE(CurrentFileName, path);
        QCOMPARE(mainform->MediaPlayer1->FileName, path);
        QCOMPARE(mainform->OpenDialog1->InitialDir, at(QStringLiteral("music/")));
        // A failed open leaves buttons 5 to 12 disabled, although the file before it was playing.
        for (int n = 5; n <= 12; ++n) {
            QVERIFY2(!mainButton(n)->isEnabled(), qPrintable(QString::number(n)));
        }
        QVERIFY(!dispfrm->isVisible());
        QVERIFY(!mainform->Timer1->Enabled());
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
        // The device of the file played before is closed even though the new one does not open.
        QVERIFY(devices().log.contains(QStringLiteral("close")));
        QCOMPARE(mainform->TrackBar1->maximum(), 77);
        // CD mode and its panel are left only after a successful open, so here they stay as they
        // were set above.
        QVERIFY(CDMode);
        QVERIFY(!mainform->Panel1->isHidden());
        // Still selected: choosing it again does not retry.
        QCOMPARE(files().FileName(), path);
        const int opened = devices().opened;
        // The log length is compared as well as the counter, so a repeated choice may not send the
        // device any command at all.
        const qsizetype logged = devices().log.size();
        select(QStringLiteral("z.mp3"));
        QCOMPARE(devices().opened, opened);
        QCOMPARE(devices().log.size(), logged);
    }

    void fileVanishedAfterTheListWasRead() {
        const QString gone = at(QStringLiteral("music/gone.mp3"));
        touch(gone);
        files().Update();
        QVERIFY(files().IndexOf(QStringLiteral("gone.mp3")) >= 0);
        // No event loop runs between the removal and the choice, so the list has no chance to
        // notice and still offers the file.
        QVERIFY(QFile::remove(gone));
        const QString before = CurrentFileName;
        select(QStringLiteral("gone.mp3"));
        // The choice is dropped silently: no device, no message and no change of the current file.
        // An attempt to open it would have failed with a box, as no medium is registered for it.
        QCOMPARE(devices().opened, 0);
        QCOMPARE(CurrentFileName, before);
        QVERIFY(session->boxes.boxes.empty());
    }

    void applyPathWhileHidden() {
        QVERIFY(!filelist->isVisible());
        // Gives a full path to the list of a hidden window. The folder list, the combo box and the
        // player must follow without the window appearing.
        filelist->FileListBox1->ApplyFilePath(at(QStringLiteral("other/track.mp3")));
        QCOMPARE(filelist->DirectoryListBox1->Directory(), at(QStringLiteral("other")));
        // The combo box ends its path with "/" and the folder list does not; both spellings name
        // the same folder.
        QCOMPARE(filelist->PathComboBox1->Path(), at(QStringLiteral("other/")));
        QCOMPARE(filelist->PathComboBox1->EntryText(filelist->PathComboBox1->currentIndex()),
                 at(QStringLiteral("other/")));
        QCOMPARE(CurrentFileName, at(QStringLiteral("other/track.mp3")));
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QVERIFY(!filelist->isVisible());
        // An mpe file: the mask becomes its name, and it plays.
        filelist->FileListBox1->ApplyFilePath(at(QStringLiteral("music/extra.mpe")));
        QCOMPARE(files().Mask(), QStringLiteral("extra.mpe"));
        QCOMPARE(files().Items(), QStringList{QStringLiteral("extra.mpe")});
        QCOMPARE(CurrentFileName, at(QStringLiteral("music/extra.mpe")));
    }

    void chain_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        // How often each handler runs. The file list changes once even where the folder list lands
        // twice, because the second landing is on the folder it already shows.
        QTest::addColumn<int>("folderChanges");
        QTest::addColumn<int>("comboChanges");
        QTest::addColumn<int>("fileChanges");
        // The folder list moves: the combo box follows and asks again with
        // a trailing "/", so the folder list lands twice on the same folder.
        QTest::newRow("apply a folder") << "apply"
                                        << "other"
                                        << "other" << 2 << 1 << 1;
        QTest::newRow("folder list") << "folder"
                                     << "other"
                                     << "other" << 2 << 1 << 1;
        // The root already ends in "/", so the path the combo box asks for is the one the folder
        // list has, and there is no second round.
        QTest::newRow("folder list to the root") << "folder"
                                                 << "/"
                                                 << "/" << 1 << 1 << 1;
        // The combo box moves first: its path already has the "/".
        QTest::newRow("combo box") << "combo"
                                   << "other"
                                   << "other" << 1 << 1 << 1;
        QTest::newRow("combo box to a parent") << "combo"
                                               << "."
                                               << "." << 1 << 1 << 1;
        // The computer entry: the lists stay.
        QTest::newRow("computer") << "computer"
                                  << ""
                                  << "music" << 0 << 1 << 0;
    }
    // The computer entry: first when there is no desktop folder, else second.
    static int computerEntry() {
        // Finds the entry by its level, as its position depends on what stands before it. The
        // result is -1 when no entry has level 1.
        const auto& entries = filelist->PathComboBox1->Logic().List().entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].level() == 1) {
                return int(i);
            }
        }
        return -1;
    }
    void chain() {
        QFETCH(QString, how);
        QFETCH(QString, target);
        QFETCH(QString, folder);
        QFETCH(int, folderChanges);
        QFETCH(int, comboChanges);
        QFETCH(int, fileChanges);
        // "/" and "." need their own answers: the first is absolute, and at(".") would give the
        // root with "/." at its end. Other names are taken below the root.
        auto resolve = [&](const QString& rel) {
            return rel == QStringLiteral("/") ? rel : rel == QStringLiteral(".") ? root : at(rel);
        };
        int f = 0, c = 0, l = 0;
        // Wraps a handler in place. The old one is copied into the wrapper before the assignment
        // replaces it, so the chain still runs and is only counted.
        auto count = [](std::function<void()>& handler, int& n) {
            handler = [inner = handler, &n] {
                ++n;
                inner();
            };
        };
        // Wrapped after init() has shown the music folder, so that change is not part of the
        // counts.
        count(filelist->DirectoryListBox1->Logic().OnChange, f);
        count(filelist->PathComboBox1->OnChange(), c);
        count(filelist->FileListBox1->OnChange(), l);
        if (how == QStringLiteral("apply")) {
            filelist->FileListBox1->ApplyFilePath(resolve(target));
        } else if (how == QStringLiteral("folder")) {
            filelist->DirectoryListBox1->setDirectory(resolve(target));
        } else if (how == QStringLiteral("combo")) {
            filelist->PathComboBox1->SetPath(resolve(target));
        } else {
            // The computer entry has no path to set, so it is chosen by its position in the list.
            filelist->PathComboBox1->Logic().ClickStep(computerEntry(), false);
        }
        QCOMPARE(f, folderChanges);
        QCOMPARE(c, comboChanges);
        QCOMPARE(l, fileChanges);
        QCOMPARE(filelist->DirectoryListBox1->Directory(), resolve(folder));
        QCOMPARE(files().Directory(), resolve(folder));
        if (how != QStringLiteral("computer")) {
            QCOMPARE(filelist->PathComboBox1->Path(), WithTrailingSlash(resolve(folder)));
        } else {
            // An empty path is how the combo box reports the computer entry; the folder and file
            // lists stay at the music folder.
            QCOMPARE(filelist->PathComboBox1->Path(), QString());
            QCOMPARE(filelist->PathComboBox1->currentIndex(), computerEntry());
        }
        // Moving between folders must not play anything, whichever list began the move.
        QCOMPARE(devices().opened, 0);
    }

    // The lists follow the disk: what is made, removed or renamed in the
    // folder shown appears within a second; the selection stays, nothing
    // is opened.
    void listsFollowTheDisk_data() {
        // A small command: the verb, then one or two names. It is split at spaces, so the names
        // cannot contain any.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("folders");  // the subfolders
        QTest::addColumn<QString>("selected");
        const QStringList folders{QStringLiteral("inner")};
        QTest::newRow("a file made")
            << QStringLiteral("touch c.mp3")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                           QStringLiteral("c.mp3")}
            << folders << QStringLiteral("b.mp3");
        // The new file sorts first and moves b.mp3 from row 1 to row 2. A selection kept by row
        // number would end up on a.mp3.
        QTest::newRow("a file made before the selected")
            << QStringLiteral("touch 0.mp3")
            << QStringList{QStringLiteral("0.mp3"), QStringLiteral("a.mp3"),
                           QStringLiteral("b.mp3")}
            << folders << QStringLiteral("b.mp3");
        QTest::newRow("a file the mask leaves out")
            << QStringLiteral("touch notes.txt")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")} << folders
            << QStringLiteral("b.mp3");
        // The opposite shift: b.mp3 moves from row 1 to row 0.
        QTest::newRow("a file removed")
            << QStringLiteral("rm a.mp3") << QStringList{QStringLiteral("b.mp3")} << folders
            << QStringLiteral("b.mp3");
        QTest::newRow("a file renamed")
            << QStringLiteral("mv a.mp3 z.mp3")
            << QStringList{QStringLiteral("b.mp3"), QStringLiteral("z.mp3")} << folders
            << QStringLiteral("b.mp3");
        // With the selected file gone nothing is selected, and no neighbour takes its place. The
        // empty string stands for that, and the current file of the player stays.
        QTest::newRow("the selected file removed")
            << QStringLiteral("rm b.mp3") << QStringList{QStringLiteral("a.mp3")} << folders
            << QStringLiteral("");
        QTest::newRow("a folder made")
            << QStringLiteral("mkdir new")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}
            << QStringList{QStringLiteral("inner"), QStringLiteral("new")}
            << QStringLiteral("b.mp3");
        QTest::newRow("a folder removed")
            << QStringLiteral("rmdir inner")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")} << QStringList()
            << QStringLiteral("b.mp3");
        QTest::newRow("a folder renamed")
            << QStringLiteral("mv inner outer")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}
            << QStringList{QStringLiteral("outer")} << QStringLiteral("b.mp3");
    }
    void listsFollowTheDisk() {
        QFETCH(QString, change);
        QFETCH(QStringList, names);
        QFETCH(QStringList, folders);
        QFETCH(QString, selected);
        // A folder of its own, so that what is made or removed here does not show up in the tree
        // shared by the other tests.
        QTemporaryDir disk;
        const QString folder = QDir(disk.path()).canonicalPath();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
        for (const char* f : {"a.mp3", "b.mp3"}) {
            touch(folder + u'/' + QLatin1String(f));
            devices().media[folder + u'/' + QLatin1String(f)] = FakeMedium{};
        }
        // Selects b.mp3 and plays it. The counter is 1 from here on and must still be 1 after the
        // disk has changed.
        filelist->FileListBox1->ApplyFilePath(folder + QStringLiteral("/b.mp3"));
        QCOMPARE(devices().opened, 1);
        const QString current = CurrentFileName;
        int changes = 0;
        // Counts changes from here on and passes each one to the handler that was there before.
        filelist->FileListBox1->OnChange() = [inner = filelist->FileListBox1->OnChange(),
                                              &changes] {
            ++changes;
            inner();
        };
        const QStringList words = change.split(u' ');
        const QString a = folder + u'/' + words[1];
        // Only "mv" has a second name; for the other commands this stays empty and is not used.
        const QString b = words.size() > 2 ? folder + u'/' + words[2] : QString();
        if (words[0] == QStringLiteral("touch")) {
            touch(a);
        } else if (words[0] == QStringLiteral("rm")) {
            QVERIFY(QFile::remove(a));
        } else if (words[0] == QStringLiteral("mv")) {
            QVERIFY(QDir().rename(a, b));
        } else if (words[0] == QStringLiteral("mkdir")) {
            QVERIFY(QDir().mkdir(a));
        } else {
            QVERIFY(QDir().rmdir(a));
        }
        // The entries also hold the rows of the path down to the current folder, so only those
        // marked as subfolders are collected.
        auto subfolders = [] {
            QStringList out;
            for (const auto& e : filelist->DirectoryListBox1->Logic().Entries()) {
                if (e.kind == TDirectoryListLogic::TEntryKind::Subfolder) {
                    out << e.name;
                }
            }
            return out;
        };
        // Reads the list again and again while the event loop runs, for up to a second. Without
        // the event loop a notice about the disk could not arrive.
        QTRY_COMPARE_WITH_TIMEOUT(files().Items(), names, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(subfolders(), folders, 1000);
        // No selection is a negative index, which must not be used on the list and is turned into
        // an empty string.
        QCOMPARE(files().ItemIndex() < 0 ? QString() : files().Items()[files().ItemIndex()],
                 selected);
        // The view shows what the list holds.
        TFileListBox* view = filelist->FileListBox1;
        // The view has its own model and selection. They are checked apart from the logic, since a
        // reread could update one and leave the other behind.
        QCOMPARE(view->model()->rowCount(), int(names.size()));
        const QModelIndexList shown = view->selectionModel()->selectedIndexes();
        QCOMPARE(shown.isEmpty() ? QString() : shown.front().data().toString(), selected);
        // Restoring the selection after a reread must not count as a choice, or the file playing
        // would start again.
        QCOMPARE(changes, 0);
        QCOMPARE(devices().opened, 1);
        QCOMPARE(CurrentFileName, current);
        QCOMPARE(filelist->DirectoryListBox1->Directory(), folder);
    }

    // The watch moves with the lists: a change in the folder left behind
    // reads nothing, one in the folder now shown does.
    void theWatchFollowsTheFolder() {
        QTemporaryDir first;
        QTemporaryDir second;
        filelist->DirectoryListBox1->setDirectory(first.path());
        // The second call must end the watch on the first folder.
        filelist->DirectoryListBox1->setDirectory(second.path());
        int resets = 0;
        // Installed after both folders were set, so only rereads caused by the disk are counted.
        filelist->DirectoryListBox1->Logic().OnEntriesReset =
            [inner = filelist->DirectoryListBox1->Logic().OnEntriesReset, &resets] {
                ++resets;
                inner();
            };
        touch(first.filePath(QStringLiteral("x.mp3")));
        // Runs the event loop for a while, so a watch left on the first folder would have time to
        // report the new file.
        QTest::qWait(400);
        QCOMPARE(resets, 0);
        touch(second.filePath(QStringLiteral("y.mp3")));
        QTRY_COMPARE_WITH_TIMEOUT(files().Items(), QStringList{QStringLiteral("y.mp3")}, 1000);
        // One new file leads to exactly one reread, so neither a second watch nor the earlier
        // change adds another.
        QCOMPARE(resets, 1);
    }

    void enterOpensAFolder() {
        TDirectoryListBox* dirs = filelist->DirectoryListBox1;
        const auto& entries = dirs->Logic().Entries();
        // Stays -1 when the folder is not listed, which the check after the loop catches.
        int sub = -1;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == QStringLiteral("sub")) {
                sub = int(i);
            }
        }
        QVERIFY(sub >= 0);
        dirs->setCurrentIndex(dirs->model()->index(sub, 0));
        QCOMPARE(dirs->Directory(), at(QStringLiteral("music")));  // selecting is not opening
        // Return acts on the row made current above and does what setDirectory would do: the
        // folder list enters the folder and the combo box follows.
        QTest::keyClick(dirs, Qt::Key_Return);
        QCOMPARE(dirs->Directory(), at(QStringLiteral("music/sub")));
        QCOMPARE(filelist->PathComboBox1->Path(), at(QStringLiteral("music/sub/")));
        // After opening, the rows are new. The view's current row must be the one the logic holds
        // for the folder now open.
        QCOMPARE(dirs->currentIndex().row(), dirs->Logic().CurrentIndex());
    }

    void comboToAMissingFolder() {
        // The error reaches the caller; the combo box shows the choice, the
        // lists stay.
        const QString missing = at(QStringLiteral("nothere/"));
        // The folder does not exist, so the folder list throws while it follows the combo box.
        QVERIFY_THROWS_EXCEPTION(EInOutError, filelist->PathComboBox1->SetPath(missing));
        QCOMPARE(filelist->PathComboBox1->Path(), missing);
        QCOMPARE(filelist->DirectoryListBox1->Directory(), at(QStringLiteral("music")));
        QCOMPARE(files().Directory(), at(QStringLiteral("music")));
        QVERIFY(!filelist->PathComboBox1->ChangeAllowed());
    }

    void openFilePointsTheListQuietly_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("selected");
        QTest::newRow("another folder") << "other/track.mp3"
                                        << "other"
                                        << "track.mp3";
        QTest::newRow("same folder") << "music/z.mp3"
                                     << "music"
                                     << "z.mp3";
        // The file exists, but the list's mask leaves out its suffix. The folder is already right,
        // so the earlier selection stays.
        QTest::newRow("not listed") << "music/extra.mpe"
                                    << "music"
                                    << "a.mp3";
        // The file is not there, so the lists do not even move to its folder.
        QTest::newRow("missing") << "other/none.mp3"
                                 << "music"
                                 << "a.mp3";
    }
    void openFilePointsTheListQuietly() {
        QFETCH(QString, chosen);
        QFETCH(QString, folder);
        QFETCH(QString, selected);
        // Gives the list a selection and the device a log to start from. Both are noted only
        // afterwards, so any further opening would show.
        select(QStringLiteral("a.mp3"));
        const int opened = devices().opened;
        const QStringList log = devices().log;
        mainform->PointFileListAt(at(chosen));
        QCOMPARE(devices().opened, opened);
        QCOMPARE(devices().log, log);
        QCOMPARE(filelist->DirectoryListBox1->Directory(), at(folder));
        // value() returns an empty string for an index out of range, so having no selection shows
        // as a mismatch with the expected name.
        QCOMPARE(files().Items().value(files().ItemIndex()), selected);
        // The view's current row has to move along with the logic's although no change action ran.
        QCOMPARE(filelist->FileListBox1->currentIndex().row(), files().ItemIndex());
        QVERIFY(session->boxes.boxes.empty());
    }

    void hideButton() {
        filelist->show();
        // The window was shown directly and not through the main window's button, so the button's
        // hint is set by hand to what it would say for an open list.
        mainform->ToolbarButton9719->setHint(QStringLiteral("Hide File List"));
        filelist->ToolbarButton973->click();
        QVERIFY(!filelist->isVisible());
        QCOMPARE(mainform->ToolbarButton9719->Hint(), QStringLiteral("Show File List"));
    }

    void hardNames_data() {
        // Kept as bytes, because a file name on disk need not be valid text.
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("opens");
        QTest::newRow("spaces") << QByteArray(" my song .mp3") << true;
        QTest::newRow("quotes") << QByteArray("it's \"live\".mp3") << true;
        QTest::newRow("leading dash") << QByteArray("--help.mp3") << true;
        QTest::newRow("newline") << QByteArray("two\nlines.mp3") << true;
        // The byte e9 begins a longer sequence in UTF-8, but a plain "." follows, so the name
        // cannot be decoded and encoded again without loss.
        QTest::newRow("not utf-8") << QByteArray("caf\xe9.mp3") << false;
    }
    void hardNames() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, opens);
        QTemporaryDir d;
        const QString folder = QDir(d.path()).canonicalPath();
        const QByteArray full = QFile::encodeName(folder) + '/' + raw;
        // Made with the system call, which takes the bytes as they are. Passing the name through a
        // QString could change the undecodable one.
        const int fd = ::open(full.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const QString path = folder + u'/' + QFile::decodeName(raw);
        // A medium is registered for the undecodable name too, so its refusal cannot come from the
        // device not knowing it.
        devices().media[path] = FakeMedium{};
        filelist->DirectoryListBox1->setDirectory(folder);
        // The name is listed even when it cannot be opened; the refusal comes only when it is
        // chosen.
        QCOMPARE(files().Items().size(), 1);
        // As a click does: through the view and its guard.
        auto* view = filelist->FileListBox1;
        view->setCurrentIndex(view->model()->index(0, 0));
        if (opens) {
            QVERIFY(devices().log.contains(QStringLiteral("open ") + path));
            QCOMPARE(CurrentFileName, path);
            QVERIFY(session->boxes.boxes.empty());
            // The path keeps its line break, but the text in the view has none, so the name fits
            // on one row.
            QVERIFY(view->model()->index(0, 0).data().toString().indexOf(u'\n') < 0);
        } else {
            // The name is refused with one message before any device is asked to open it.
            QCOMPARE(devices().opened, 0);
            QCOMPARE(session->boxes.boxes.size(), size_t(1));
            QCOMPARE(session->boxes.boxes[0].caption, QStringLiteral("Orvid's Media Player"));
            QVERIFY(
                session->boxes.boxes[0].text.startsWith(QStringLiteral("Invalid file name - ")));
            QVERIFY2(session->boxes.boxes[0].text.contains(QStringLiteral("not UTF-8")),
                     qPrintable(session->boxes.boxes[0].text));
        }
    }
    // The folder list opens with "/" in view whenever the current folder
    // fits with it, and otherwise scrolls only until the current folder is
    // its last whole row. Real folders: the path's rows, then the subfolders.
    void folderListKeepsItsTop_data() {
        // Positions are relative to the view's height, which is known only when the test runs.
        // With six whole rows the last is row 5, so -2 means row 3 and 3 means row 8.
        QTest::addColumn<int>("current");  // the current folder's row, from the last whole row
        QTest::addColumn<int>("extra");    // the rows past the last whole row
        QTest::addColumn<int>("when");     // 0: set while hidden, 1: while shown, 2: at start-up
        for (const int shown : {0, 1, 2}) {
            const char* when = shown == 0 ? "hidden" : shown == 1 ? "shown" : "at start-up";
            QTest::addRow("one row more than the view, current on the last whole row, %s", when)
                << 0 << 1 << shown;
            QTest::addRow("one row more than the view, current above it, %s", when)
                << -2 << 1 << shown;
            QTest::addRow("one row more than the view, current on the extra row, %s", when)
                << 1 << 1 << shown;
            QTest::addRow("three rows more, current on the last, %s", when) << 3 << 3 << shown;
            QTest::addRow("exactly the view, %s", when) << 0 << 0 << shown;
        }
    }
    void folderListKeepsItsTop() {
        QFETCH(int, current);
        QFETCH(int, extra);
        QFETCH(int, when);
        const bool shownFirst = when == 1;
        TDirectoryListBox* list = filelist->DirectoryListBox1;
        // When shown first, the list has its final size before the folder is set. In the other
        // cases it has to keep the right scroll position until it appears.
        if (shownFirst) {
            filelist->show();
            QVERIFY(QTest::qWaitForWindowExposed(filelist));
        }
        const int rowHeight = list->ItemHeight();
        // Integer division leaves out a row that is only partly visible. A viewport of 111 pixels
        // with rows of 16 would have six whole rows.
        const int wholeRows = list->viewport()->height() / rowHeight;
        QVERIFY(wholeRows >= 4);
        const int lastWhole = wholeRows - 1;
        QTemporaryDir d;
        QString folder = QDir(d.path()).canonicalPath();
        // Rows before the folder: "/" and each of its parents.
        int row = int(folder.count(u'/'));
        const int currentRow = lastWhole + current;
        // The temporary folder must not already lie deeper than the wanted row, as the path can
        // only be made longer.
        QVERIFY(row <= currentRow);
        // Each added level pushes the current folder down one row. From row 2 to row 5 the levels
        // d2, d3 and d4 are added.
        while (row < currentRow) {
            folder += QStringLiteral("/d%1").arg(row++);
        }
        // Fills the list up to wholeRows + extra rows. With the last whole row at 5, one extra row
        // and the current folder at row 3, that is 5 + 1 - 3 = 3 subfolders.
        const int subfolders = lastWhole + extra - currentRow;
        for (int i = 0; i < subfolders; ++i) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/s%1").arg(i)));
        }
        // Needed when there are no subfolders, because then the loop above has created nothing.
        QVERIFY(QDir().mkpath(folder));
        if (when == 2) {
            // The window starts in the folder the program starts in.
            const QString before = QDir::currentPath();
            QVERIFY(QDir::setCurrent(folder));
            // The old session goes first. Assigning the new one directly would build it while the
            // old one still existed, with both using the same globals.
            session.reset();
            session = std::make_unique<FakeSession>();
            // Put back at once, since the working folder applies to the whole process and this
            // temporary folder is removed when the test ends.
            QDir::setCurrent(before);
            // The earlier pointer belonged to the window of the session just dropped.
            list = filelist->DirectoryListBox1;
            QCOMPARE(list->Directory(), folder);
        } else {
            list->setDirectory(folder);
        }
        // For the hidden and start-up cases the window appears only now, after the folder is set,
        // and the position is judged once it is exposed.
        if (!shownFirst) {
            filelist->show();
            QVERIFY(QTest::qWaitForWindowExposed(filelist));
        }
        QCOMPARE(list->Logic().CurrentIndex(), currentRow);
        QCOMPARE(list->model()->rowCount(), wholeRows + extra);
        const QRect shown = list->visualRect(list->model()->index(currentRow, 0));
        // The current row has to be visible in full, top and bottom, not merely in part.
        QVERIFY(shown.top() >= 0 && shown.bottom() < list->viewport()->height());
        if (currentRow <= lastWhole) {
            // A point just inside the corner falls in the topmost row in view. It must be "/",
            // even if rows below the current folder are then out of sight.
            QCOMPARE(list->indexAt(QPoint(2, 2)).row(), 0);
        } else {
            // Scrolled no further than needed: with the last whole row at 5 and the current folder
            // at row 8, the topmost row is 3.
            QCOMPARE(list->indexAt(QPoint(2, 2)).row(), currentRow - lastWhole);
        }
    }
};

QTEST_MAIN(TestBrowser)
#include "test_browser.moc"
