// The file list and folder list without widgets: the mask, what is listed,
// the change events, set-folder and the apply-path operation, on a
// temporary folder tree.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "browser/filelistlogic.h"
#include "system/errors.h"

namespace {

// Creates an empty file, or empties one that exists, and the QFile destructor closes it. The
// parent folder must be there already, since open makes no folders. A failure ends the whole run
// through qFatal, because a QVERIFY in this helper would return from the helper alone and let the
// caller go on without its file.
void touch(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qFatal("cannot create %s", qPrintable(path));
    }
}

}  // namespace

// The tests share one tree built in initTestCase, so a test that adds a file, changes permissions
// or moves the current directory has to undo it. The list objects are built anew inside the tests,
// and no selection or mask carries over from one test to the next.
class TestFileList : public QObject {
    Q_OBJECT

private:
    // Deleted with its contents when the test object goes, so the tree outlives the single tests.
    QTemporaryDir tmp;
    // The canonical path of the tree. Relative paths are resolved from the current directory,
    // which the system reports with symbolic links resolved, so expected and actual folders can be
    // compared as text.
    QString root;
    // The directory the process started in. applyPath moves the current directory, which belongs
    // to the whole process, and cleanup moves it back.
    QString savedCwd;

    // Joins by text and cleans nothing up: at("other/") keeps its slash and at("music/sub1/..")
    // its dots, which some rows depend on. An empty rel gives the root itself, without a slash at
    // the end.
    QString at(const QString& rel) const { return rel.isEmpty() ? root : root + u'/' + rel; }

    // The two lists linked as in the window, counting the file list's
    // change events and those that name an existing file (an open).
    struct Lists {
        TDirectoryListLogic dirs;
        TFileListLogic files;
        int changes = 0;
        // Opens since construction. A test that wants to count a later stretch sets it back to 0
        // itself.
        int opens = 0;
        // Bare file names in the order of the events, so a file opened twice appears twice and
        // fails a comparison with a list of one.
        QStringList opened;
        // The link is by address: dirs is given a pointer to files, and the handler captures this.
        // A Lists must therefore stay where it was built; the handler in a copy would still count
        // into the first object.
        Lists() {
            dirs.setFileList(&files);
            files.OnChange = [this] {
                ++changes;
                // With nothing selected FileName() is empty and isFile() is false, so a mere
                // change of folder raises changes but not opens.
                if (QFileInfo(files.FileName()).isFile()) {
                    ++opens;
                    opened << QFileInfo(files.FileName()).fileName();
                }
            };
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        // Taken after the folder is known to exist, because canonicalPath returns an empty string
        // for a path that does not.
        root = QDir(tmp.path()).canonicalPath();
        savedCwd = QDir::currentPath();
        // mkpath also makes the parents, so "locked/inner" creates locked too. music/x.mp3 is a
        // folder on purpose: its name fits the media mask, and it must appear among the folders
        // and not among the files.
        for (const char* d : {"music", "music/sub1", "music/Sub2", "music/.hiddendir",
                              "music/x.mp3", "other", "locked/inner"}) {
            QVERIFY(QDir().mkpath(at(QLatin1String(d))));
        }
        // These names are the expected results of later tests: mixed case for sorting and
        // matching, track.mp3.txt for the last extension, clip.mpe for a file the mask leaves out,
        // readme for a name without extension. A new file in music or other can change the lists
        // those tests compare.
        for (const char* f :
             {"music/a.mp3", "music/B.MP3", "music/c.Wav", "music/e.AVI", "music/song.live.v2.mp3",
              "music/notes.txt", "music/.hidden.mp3", "music/clip.mpe", "music/track.mp3.txt",
              "other/track.mp3", "other/readme"}) {
            touch(at(QLatin1String(f)));
        }
    }
    // Qt Test runs this after each test function and each data row, failed ones included, so a row
    // that stops early still leaves the current directory as it was.
    void cleanup() { QDir::setCurrent(savedCwd); }

    void mask_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        const QString media = kMediaFileMask;
        QTest::newRow("plain") << media << "a.mp3" << true;
        QTest::newRow("upper case") << media << "A.MP3" << true;
        QTest::newRow("mixed case") << media << "clip.AvI" << true;
        QTest::newRow("several dots") << media << "song.live.v2.mp3" << true;
        QTest::newRow("wrong last extension") << media << "track.mp3.txt" << false;
        QTest::newRow("mpe not in the mask") << media << "clip.mpe" << false;
        QTest::newRow("no extension") << media << "mp3" << false;
        // The semicolon separates patterns, so "*.mp3;" ends in an empty one. An empty pattern
        // must not match, not even the empty name.
        QTest::newRow("empty last pattern") << "*.mp3;"
                                            << "" << false;
        QTest::newRow("only a separator") << ";"
                                          << "x" << false;
        QTest::newRow("empty mask") << ""
                                    << "x" << false;
        QTest::newRow("question mark") << "?.mp3"
                                       << "a.mp3" << true;
        QTest::newRow("question mark is one") << "?.mp3"
                                              << "ab.mp3" << false;
        QTest::newRow("star alone") << "*"
                                    << "anything at all" << true;
        QTest::newRow("star in the middle") << "a*z.wav"
                                            << "a-long-z.WAV" << true;
        // In shell wildcards [a] is a set and would match the a of a.mp3. Here the brackets stand
        // for themselves, and the next row shows the name they do match.
        QTest::newRow("brackets are plain") << "[a].mp3"
                                            << "a.mp3" << false;
        QTest::newRow("brackets match themselves") << "[a].mp3"
                                                   << "[A].mp3" << true;
        // A mask without wildcards matches its own name regardless of case. The narrowed masks
        // further down, such as clip.mpe, have this form.
        QTest::newRow("one name as mask") << "Clip.mpe"
                                          << "clip.MPE" << true;
    }
    void mask() {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        // The mask comes first and the name second. Both are QString, so swapped arguments would
        // still compile.
        QCOMPARE(MaskMatches(mask, name), matches);
    }

    // Uses the file list alone, with no folder list linked and no mask set, so the expected items
    // also pin the default mask. Sorting by character code would put B.MP3 (B is 66) before a.mp3
    // (a is 97).
    void listsPlainMatchingFilesSorted() {
        TFileListLogic files;
        files.setDirectory(at(QStringLiteral("music")));
        // No folder named x.mp3, no hidden file, no .txt, no .mpe; sorted
        // without regard to case.
        QCOMPARE(files.Items(), QStringList({QStringLiteral("a.mp3"), QStringLiteral("B.MP3"),
                                             QStringLiteral("c.Wav"), QStringLiteral("e.AVI"),
                                             QStringLiteral("song.live.v2.mp3")}));
        QCOMPARE(files.ItemIndex(), -1);
        QCOMPARE(files.FileName(), QString());
        // Setting the mask lists the folder again at once. As "*" lets every name through, the
        // hidden file and the folder x.mp3 are now kept out by what they are and not by the mask.
        files.setMask(QStringLiteral("*"));
        QVERIFY(files.Items().contains(QStringLiteral("notes.txt")));
        QVERIFY(!files.Items().contains(QStringLiteral(".hidden.mp3")));
        QVERIFY(!files.Items().contains(QStringLiteral("x.mp3")));
    }

    // The count runs on through the whole test: 1 after the first folder, 2 after a selection, 3
    // after the folder other, 4 after OTHER. A step that should be silent is checked by the number
    // staying the same.
    void fileListChangeEvents() {
        TFileListLogic files;
        int changes = 0;
        files.OnChange = [&] { ++changes; };
        files.setDirectory(at(QStringLiteral("music")));
        QCOMPARE(changes, 1);
        QCOMPARE(files.ItemIndex(), -1);
        // The slash at the end does not make it another folder for the file list. The folder list
        // differs here: in setFolder the row "same with slash" expects one event.
        files.setDirectory(at(QStringLiteral("music")) + u'/');  // the same folder
        QCOMPARE(changes, 1);
        files.setItemIndex(1);
        QCOMPARE(changes, 2);
        QCOMPARE(files.FileName(), at(QStringLiteral("music/B.MP3")));
        files.setItemIndex(1);  // the selected item again
        QCOMPARE(changes, 2);
        // Moves the selection without an event. Other tests rely on this to preselect a file
        // without counting an open.
        files.selectQuietly(0);
        QCOMPARE(changes, 2);
        QCOMPARE(files.ItemIndex(), 0);
        // The selected index 0 is dropped along with the old folder, and both changes together
        // give one event, not two.
        files.setDirectory(at(QStringLiteral("other")));
        QCOMPARE(changes, 3);
        QCOMPARE(files.ItemIndex(), -1);
        QCOMPARE(files.Items(), QStringList{QStringLiteral("track.mp3")});
        // Folders are compared exactly: another spelling is another folder.
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("OTHER"))));
        // The file list takes a folder that does not exist: it fires its event and shows nothing.
        // The folder list raises EInOutError for such a path and stays where it was.
        files.setDirectory(at(QStringLiteral("OTHER")));
        QCOMPARE(changes, 4);
        QVERIFY(files.Items().isEmpty());
    }

    // IndexOf looks for the exact name first and then for one that differs in case, which counts
    // only if it is the sole one. This needs a file system that tells Song.mp3 from song.mp3.
    void indexOfPrefersTheExactName() {
        QTemporaryDir d;
        touch(d.path() + QStringLiteral("/Song.mp3"));
        touch(d.path() + QStringLiteral("/song.mp3"));
        touch(d.path() + QStringLiteral("/Only.mp3"));
        TFileListLogic files;
        files.setDirectory(d.path());
        // Compares the name found at the index and not the index itself, so the test does not
        // depend on how two names equal but for case are sorted.
        QCOMPARE(files.Items()[files.IndexOf(QStringLiteral("song.mp3"))],
                 QStringLiteral("song.mp3"));
        QCOMPARE(files.Items()[files.IndexOf(QStringLiteral("Song.mp3"))],
                 QStringLiteral("Song.mp3"));
        QCOMPARE(files.IndexOf(QStringLiteral("SONG.MP3")), -1);  // two match ignoring case
        QCOMPARE(files.Items()[files.IndexOf(QStringLiteral("only.MP3"))],
                 QStringLiteral("Only.mp3"));
    }

    void folderListEntries() {
        Lists l;
        l.dirs.setDirectory(at(QStringLiteral("music")));
        QCOMPARE(l.dirs.Directory(), at(QStringLiteral("music")));
        const auto& e = l.dirs.Entries();
        // The entries are one flat list: the root, one entry for each part of the path, then the
        // subfolders. For /tmp/t/music there are 3 parts, so 1 + 3 + 3 = 7 entries, music at index
        // 3 and level 3, and its subfolders at level 4.
        const QStringList parts = at(QStringLiteral("music")).split(u'/', Qt::SkipEmptyParts);
        QCOMPARE(int(e.size()), 1 + parts.size() + 3);  // root, the path, sub1, Sub2, x.mp3
        QCOMPARE(e[0].path, QStringLiteral("/"));
        QCOMPARE(e[0].level, 0);
        using Kind = TDirectoryListLogic::TEntryKind;
        QCOMPARE(e[0].kind, Kind::Root);
        const int cur = l.dirs.CurrentIndex();
        // The root takes index 0, so the last of the parts sits at the index equal to their
        // number.
        QCOMPARE(cur, parts.size());
        QCOMPARE(e[size_t(cur)].kind, Kind::Current);
        QCOMPARE(e[size_t(cur)].name, QStringLiteral("music"));
        QCOMPARE(e[size_t(cur)].level, int(parts.size()));
        QStringList children;
        for (size_t i = size_t(cur) + 1; i < e.size(); ++i) {
            QCOMPARE(e[i].kind, Kind::Subfolder);
            QCOMPARE(e[i].level, int(parts.size()) + 1);
            children << e[i].name;
        }
        // Sorted without regard to case, and .hiddendir is left out.
        QCOMPARE(children, QStringList({QStringLiteral("sub1"), QStringLiteral("Sub2"),
                                        QStringLiteral("x.mp3")}));
        QCOMPARE(l.files.Directory(), at(QStringLiteral("music")));

        // At the root the first entry is itself the open folder, so its kind is Current and no
        // longer Root. The number of entries is not checked, as it depends on the machine.
        l.dirs.setDirectory(QStringLiteral("/"));
        QCOMPARE(l.dirs.Directory(), QStringLiteral("/"));
        QCOMPARE(l.dirs.CurrentIndex(), 0);
        QCOMPARE(l.dirs.Entries()[0].kind, Kind::Current);
    }

    // Each row starts in music. The changes column counts events of the folder list, not of the
    // file list, and an empty error means that nothing was raised.
    void setFolder_data() {
        QTest::addColumn<QString>("path");  // relative to the tree; "" stays empty
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << ""
                               << "music" << 0 << "";
        QTest::newRow("same text") << "music"
                                   << "music" << 0 << "";
        // The text differs from the current folder, so the path is applied and the event fires,
        // although the folder ends up the same.
        QTest::newRow("same with slash") << "music/"
                                         << "music" << 1 << "";
        QTest::newRow("other folder") << "other"
                                      << "other" << 1 << "";
        QTest::newRow("a file moves to its folder") << "other/track.mp3"
                                                    << "other" << 1 << "";
        QTest::newRow("dot dot") << "music/sub1/.."
                                 << "music" << 1 << "";
        QTest::newRow("missing") << "nothere"
                                 << "music" << 0 << "No such file or directory";
        // readme is a file, so the path fails on the way and not at its end, and the system gives
        // a different error from the one for a missing name.
        QTest::newRow("below a file") << "other/readme/x"
                                      << "music" << 0 << "Not a directory";
    }
    void setFolder() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(int, changes);
        QFETCH(QString, error);
        Lists l;
        // Done before the handler is attached, so the move to the starting folder is not counted.
        l.dirs.setDirectory(at(QStringLiteral("music")));
        int fired = 0;
        l.dirs.OnChange = [&] { ++fired; };
        QString raised;
        try {
            // The empty row has to pass an empty string, because at("") would be the root of the
            // tree, a real folder.
            l.dirs.setDirectory(path.isEmpty() ? QString() : at(path));
        } catch (const EInOutError& e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
        QCOMPARE(fired, changes);
        // Checked after errors too: a path that fails must leave both lists in music, not one of
        // them moved.
        QCOMPARE(l.dirs.Directory(), at(folder));
        QCOMPARE(l.files.Directory(), at(folder));
    }

    void setFolderWithoutPermission() {
        // Permission bits do not hold root back, so the expected error would not come.
        if (::geteuid() == 0) {
            QSKIP("root enters every folder");
        }
        const QString locked = at(QStringLiteral("locked"));
        // Read permission without execute permission: the names in the folder may be listed, but
        // the folder cannot be entered.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
        Lists l;
        l.dirs.setDirectory(at(QStringLiteral("music")));
        QString raised;
        try {
            l.dirs.setDirectory(locked);
        } catch (const EInOutError& e) {
            raised = e.message();
        }
        // Put back before the comparisons. A failing QCOMPARE returns from the test at once, and a
        // folder left locked could not be emptied when the temporary tree is deleted.
        QFile::setPermissions(
            locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(raised, QStringLiteral("Permission denied"));
        QCOMPARE(l.dirs.Directory(), at(QStringLiteral("music")));
    }

    // The opened column tells the rows apart most sharply: applying the file already selected
    // opens nothing, while a newly chosen file is opened exactly once.
    void applyPath_data() {
        QTest::addColumn<QString>("selected");  // preselected name in music, or ""
        QTest::addColumn<QString>("path");      // "@" + relative to the tree, or as given
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<QString>("mask");  // "" for the media mask
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("error");
        const QStringList none;
        QTest::newRow("empty path") << "a.mp3"
                                    << ""
                                    << "music"
                                    << "a.mp3"
                                    << "" << none << "";
        QTest::newRow("the selected file") << "a.mp3"
                                           << "@music/a.mp3"
                                           << "music"
                                           << "a.mp3"
                                           << "" << none << "";
        QTest::newRow("the selected file in other case") << "a.mp3"
                                                         << "@music/A.MP3"
                                                         << "music"
                                                         << "a.mp3"
                                                         << "" << none << "";
        // The file is found without regard to case, and the name selected and opened is the one on
        // disk, B.MP3, not the one typed.
        QTest::newRow("another file in other case") << "a.mp3"
                                                    << "@music/b.mp3"
                                                    << "music"
                                                    << "B.MP3"
                                                    << "" << QStringList{"B.MP3"} << "";
        QTest::newRow("a file in another folder") << ""
                                                  << "@other/track.mp3"
                                                  << "other"
                                                  << "track.mp3"
                                                  << "" << QStringList{"track.mp3"} << "";
        QTest::newRow("a folder") << "a.mp3"
                                  << "@other"
                                  << "other"
                                  << ""
                                  << "" << none << "";
        QTest::newRow("a folder with slash") << ""
                                             << "@other/"
                                             << "other"
                                             << ""
                                             << "" << none << "";
        QTest::newRow("a wildcard mask") << ""
                                         << "@music/*.wav"
                                         << "music"
                                         << ""
                                         << "*.wav" << none << "";
        // The media mask leaves clip.mpe out, so the file could not be selected under it. The mask
        // becomes the file's own name, and then the file is selected and opened.
        QTest::newRow("an mpe file replaces the mask")
            << ""
            << "@music/clip.mpe"
            << "music"
            << "clip.mpe"
            << "clip.mpe" << QStringList{"clip.mpe"} << "";
        QTest::newRow("a missing folder") << "a.mp3"
                                          << "@nothere/a.mp3"
                                          << "music"
                                          << "a.mp3"
                                          << "" << none << "No such file or directory";
        // The folder exists, but folder, selection and mask stay as they were, and the file's
        // absence is reported.
        QTest::newRow("a missing file") << "a.mp3"
                                        << "@music/missing.mp3"
                                        << "music"
                                        << "a.mp3"
                                        << "" << none << "No such file or directory";
        // Without the "@" the path reaches the list as written. It is resolved from the current
        // directory, the root of the tree, and not from the listed folder music, which holds no
        // other/track.mp3.
        QTest::newRow("relative") << ""
                                  << "other/track.mp3"
                                  << "other"
                                  << "track.mp3"
                                  << "" << QStringList{"track.mp3"} << "";
        QTest::newRow("relative with dot dot") << ""
                                               << "music/../other/track.mp3"
                                               << "other"
                                               << "track.mp3"
                                               << "" << QStringList{"track.mp3"} << "";
        QTest::newRow("relative folder") << ""
                                         << "other"
                                         << "other"
                                         << ""
                                         << "" << none << "";
    }
    void applyPath() {
        QFETCH(QString, selected);
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, selectedAfter);
        QFETCH(QString, mask);
        QFETCH(QStringList, opened);
        QFETCH(QString, error);
        // Gives the relative rows their starting point. It must come before ApplyFilePath; cleanup
        // restores the old directory.
        QVERIFY(QDir::setCurrent(root));
        Lists l;
        l.dirs.setDirectory(at(QStringLiteral("music")));
        if (!selected.isEmpty()) {
            l.files.selectQuietly(l.files.IndexOf(selected));
        }
        l.opened.clear();
        const QString P = path.startsWith(u'@') ? at(path.mid(1)) : path;
        QString raised;
        try {
            // The call goes to the file list, yet the folder list is expected to move as well, so
            // the link made by setFileList works in both directions.
            l.files.ApplyFilePath(P);
        } catch (const EError& e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
        QCOMPARE(l.dirs.Directory(), at(folder));
        QCOMPARE(l.files.Directory(), at(folder));
        // An index of -1 means no selection and is turned into the empty string the rows use for
        // it.
        QCOMPARE(l.files.ItemIndex() < 0 ? QString() : l.files.Items()[l.files.ItemIndex()],
                 selectedAfter);
        QCOMPARE(l.files.Mask(), mask.isEmpty() ? kMediaFileMask : mask);
        QCOMPARE(l.opened, opened);
    }

    void applyPathToANameDifferingOnlyInCase() {
        // Two files whose names differ only by case are two files here.
        QTemporaryDir d;
        const QString folder = QDir(d.path()).canonicalPath();
        touch(folder + QStringLiteral("/song.mp3"));
        touch(folder + QStringLiteral("/Song.mp3"));
        Lists l;
        l.dirs.setDirectory(folder);
        l.files.selectQuietly(l.files.IndexOf(QStringLiteral("song.mp3")));
        l.files.ApplyFilePath(folder + QStringLiteral("/Song.mp3"));
        QCOMPARE(l.opened, QStringList{QStringLiteral("Song.mp3")});
        QCOMPARE(l.files.FileName(), folder + QStringLiteral("/Song.mp3"));
        // Another spelling of the selected one is that file: nothing.
        l.opened.clear();
        // SONG.MP3 fits both files, and IndexOf would give -1 for such a name. Here the selected
        // file settles it: the path counts as that file, so nothing is opened and the selection
        // stays.
        l.files.ApplyFilePath(folder + QStringLiteral("/SONG.MP3"));
        QVERIFY(l.opened.isEmpty());
        QCOMPARE(l.files.FileName(), folder + QStringLiteral("/Song.mp3"));
    }

    void applyPathWildcardListsTheMatches() {
        Lists l;
        // No folder was set before, so the path alone supplies both the folder and the mask.
        l.files.ApplyFilePath(at(QStringLiteral("music/*.wav")));
        QCOMPARE(l.files.Items(), QStringList{QStringLiteral("c.Wav")});
        // The mask stays until it is set again.
        l.files.ApplyFilePath(at(QStringLiteral("other")));
        // other holds track.mp3 and readme, neither of which fits *.wav, so the list is empty even
        // though the folder has a media file.
        QCOMPARE(l.files.Mask(), QStringLiteral("*.wav"));
        QVERIFY(l.files.Items().isEmpty());
    }

    // A file the mask leaves out narrows the list to itself in its folder
    // only: every road to another folder brings the wider mask back, and
    // the folder shows all its media again when the list returns.
    void narrowedMaskHoldsForItsFolderOnly_data() {
        // Steps separated by semicolons, each a verb and a target: apply passes a path to the file
        // list, dirs sets the folder list, entry opens the folder entry of that name.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("mask");  // empty: the media mask
        // The list is narrowed to clip.mpe when a.mp3 is applied, so a.mp3 is left out as well and
        // the mask narrows anew to it, although the media mask would have shown it.
        QTest::newRow("another file in the same folder") << "apply music/a.mp3"
                                                         << "music"
                                                         << "a.mp3";
        QTest::newRow("another unlisted file there") << "apply music/notes.txt"
                                                     << "music"
                                                     << "notes.txt";
        // The wider mask is back before the new file is judged. Since track.mp3 fits it, nothing
        // is narrowed in the new folder.
        QTest::newRow("a file elsewhere") << "apply other/track.mp3"
                                          << "other"
                                          << "";
        QTest::newRow("an unlisted file elsewhere") << "apply other/readme"
                                                    << "other"
                                                    << "readme";
        QTest::newRow("a folder") << "apply other"
                                  << "other"
                                  << "";
        QTest::newRow("the folder list") << "dirs other"
                                         << "other"
                                         << "";
        QTest::newRow("a subfolder's entry") << "entry sub1"
                                             << "music/sub1"
                                             << "";
        QTest::newRow("there and back") << "dirs other;dirs music"
                                        << "music"
                                        << "";
        // Narrowed twice on the way, to clip.mpe and then to readme. What returns is the media
        // mask from before the first narrowing, not clip.mpe.
        QTest::newRow("an unlisted file elsewhere and back") << "apply other/readme;dirs music"
                                                             << "music"
                                                             << "";
    }
    void narrowedMaskHoldsForItsFolderOnly() {
        QFETCH(QString, road);
        QFETCH(QString, folder);
        QFETCH(QString, mask);
        Lists l;
        l.dirs.setDirectory(at(QStringLiteral("music")));
        l.files.ApplyFilePath(at(QStringLiteral("music/clip.mpe")));
        QCOMPARE(l.files.Items(), QStringList{QStringLiteral("clip.mpe")});
        // Makes sure that the road starts from a narrowed list; without this the rows expecting
        // the media mask could pass without testing anything.
        QVERIFY(l.files.MaskNarrowed());
        for (const QString& step : road.split(u';')) {
            const QString how = step.section(u' ', 0, 0);
            const QString where = step.section(u' ', 1);
            if (how == QStringLiteral("apply")) {
                l.files.ApplyFilePath(at(where));
            } else if (how == QStringLiteral("dirs")) {
                l.dirs.setDirectory(at(where));
            } else {
                // The search runs to the end and keeps the last match. Subfolders stand after the
                // parts of the path, so a parent folder of the same name would not be taken
                // instead.
                int entry = -1;
                for (size_t i = 0; i < l.dirs.Entries().size(); ++i) {
                    if (l.dirs.Entries()[i].name == where) {
                        entry = int(i);
                    }
                }
                QVERIFY(entry >= 0);
                l.dirs.OpenEntry(entry);
            }
        }
        QCOMPARE(l.files.Directory(), at(folder));
        QCOMPARE(l.files.Mask(), mask.isEmpty() ? kMediaFileMask : mask);
        // The mask column serves twice: a name there means that the list is still narrowed, an
        // empty one that it is not.
        QCOMPARE(l.files.MaskNarrowed(), !mask.isEmpty());
        if (mask.isEmpty()) {
            QDir dir(at(folder));
            QStringList media;
            for (const QString& name : dir.entryList(QDir::Files)) {
                if (MaskMatches(kMediaFileMask, name)) {
                    media << name;
                }
            }
            // Compared as sets, because QDir may sort names differently from the list. QDir::Files
            // leaves out folders and hidden files, as the list does.
            QCOMPARE(QSet<QString>(l.files.Items().begin(), l.files.Items().end()),
                     QSet<QString>(media.begin(), media.end()));
        }
    }

    // A name that is a file is that file, whatever it holds: it is opened,
    // not taken as a mask, and a name the mask leaves out narrows the list
    // to itself alone, not to what its characters would match. A name that
    // is no file is still a mask.
    void wildcardCharactersInAFilesName_data() {
        QTest::addColumn<QString>("name");      // applied, in the folder
        QTest::addColumn<QString>("selected");  // "" when it is a mask
        // An empty list here means that the items are not compared, not that the list should be
        // empty.
        QTest::addColumn<QStringList>("items");
        QTest::newRow("a question mark") << "what?.mp3"
                                         << "what?.mp3" << QStringList{};
        QTest::newRow("a star") << "*.mp3"
                                << "*.mp3" << QStringList{};
        QTest::newRow("in other case") << "WHAT?.MP3"
                                       << "what?.mp3" << QStringList{};
        // Read as a pattern, a*.txt would also bring in ab.txt. The list must hold the one file
        // with the star in its name.
        QTest::newRow("left out by the mask, a star") << "a*.txt"
                                                      << "a*.txt" << QStringList{"a*.txt"};
        // Read as a mask, the semicolon would split this into "x" and "*.mp3.txt", and the second
        // part would match abc.mp3.txt too.
        QTest::newRow("left out by the mask, a semicolon")
            << "x;*.mp3.txt"
            << "x;*.mp3.txt" << QStringList{"x;*.mp3.txt"};
        // The question mark stands for one character, so wha?.mp3 matches what.mp3 but not
        // what?.mp3, which has five characters before the dot.
        QTest::newRow("no such file: a mask") << "wha?.mp3"
                                              << "" << QStringList{"what.mp3"};
    }
    void wildcardCharactersInAFilesName() {
        QFETCH(QString, name);
        QFETCH(QString, selected);
        QFETCH(QStringList, items);
        QTemporaryDir d;
        const QString folder = QDir(d.path()).canonicalPath();
        for (const char* f :
             {"what?.mp3", "what.mp3", "*.mp3", "ab.txt", "a*.txt", "abc.mp3.txt", "x;*.mp3.txt"}) {
            touch(folder + u'/' + QLatin1String(f));
        }
        Lists l;
        l.files.ApplyFilePath(folder + u'/' + name);
        QCOMPARE(l.files.Directory(), folder);
        // An applied name that became a mask is kept exactly as typed, and no file is opened.
        if (selected.isEmpty()) {
            QCOMPARE(l.files.Mask(), name);
            QVERIFY(l.opened.isEmpty());
        } else {
            QCOMPARE(l.files.FileName(), folder + u'/' + selected);
            QCOMPARE(l.opened, QStringList{selected});
        }
        if (!items.isEmpty()) {
            QCOMPARE(l.files.Items(), items);
        }
    }

    // A mask set on purpose (a wildcard) is not narrowing: it stays.
    void aMaskSetOnPurposeStays() {
        Lists l;
        l.files.ApplyFilePath(at(QStringLiteral("music/clip.mpe")));
        // Replaces the narrowed mask and ends the narrowing, so the later move to another folder
        // has no wider mask to bring back.
        l.files.setMask(QStringLiteral("*.txt"));
        QVERIFY(!l.files.MaskNarrowed());
        l.dirs.setDirectory(at(QStringLiteral("other")));
        QCOMPARE(l.files.Mask(), QStringLiteral("*.txt"));
    }

    // The file must exist when ApplyFilePath starts, otherwise the error would be that of a
    // missing file and the folder would not move. It disappears in the folder list's event, and
    // the second failure has its own exception type. The folder reached by then is kept.
    void applyPathFileGoneAfterTheFolderMoved() {
        const QString doomed = at(QStringLiteral("other/doomed.mp3"));
        touch(doomed);
        Lists l;
        // Comes before the handler is set; otherwise this first move would already delete the
        // file.
        l.dirs.setDirectory(at(QStringLiteral("music")));
        // The file goes away while the lists move.
        l.dirs.OnChange = [&] { QFile::remove(doomed); };
        QString raised;
        try {
            l.files.ApplyFilePath(doomed);
        } catch (const EInvalidFileName& e) {
            raised = e.message();
        }
        QCOMPARE(raised, QStringLiteral("Invalid file name - %1").arg(doomed));
        QCOMPARE(l.dirs.Directory(), at(QStringLiteral("other")));
        QCOMPARE(l.opens, 0);
    }

    void oddNames_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("readable");
        QTest::newRow("spaces") << QByteArray("my song .mp3") << true;
        QTest::newRow("quotes") << QByteArray("it's \"live\".mp3") << true;
        QTest::newRow("leading dash") << QByteArray("-rf.mp3") << true;
        QTest::newRow("newline") << QByteArray("two\nlines.mp3") << true;
        // The byte e9 is é in Latin-1 but no complete character in UTF-8, so the name cannot be
        // turned into text and back. The next row has the same letter as the two UTF-8 bytes c3
        // a9.
        QTest::newRow("not utf-8") << QByteArray("caf\xe9.mp3") << false;
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9.mp3") << true;
    }
    void oddNames() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, readable);
        QTemporaryDir d;
        // The path is put together as bytes and the file made with ::open, because a QString could
        // not carry the e9 byte unchanged to the file system.
        const QByteArray full = QFile::encodeName(d.path()) + '/' + raw;
        const int fd = ::open(full.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        Lists l;
        l.dirs.setDirectory(d.path());
        // The unreadable name still takes its place in the list and is marked there, not dropped.
        QCOMPARE(l.files.Items().size(), 1);
        QCOMPARE(l.files.ItemUnreadable(0), !readable);
        if (readable) {
            QCOMPARE(l.files.Items()[0], QFile::decodeName(raw));
            l.files.setItemIndex(0);
            QCOMPARE(l.opens, 1);
            // The selection has to go first: applying the path of the file already selected opens
            // nothing, and the count would stay at 0.
            l.files.selectQuietly(-1);
            l.opens = 0;
            l.files.ApplyFilePath(d.path() + u'/' + QFile::decodeName(raw));
            QCOMPARE(l.opens, 1);
        } else {
            // Its path cannot be spelled: selecting it names no file.
            l.files.setItemIndex(0);
            QCOMPARE(l.opens, 0);
        }
    }
};

// Runs with a QCoreApplication and needs no display, so no widget may be created in these tests.
QTEST_GUILESS_MAIN(TestFileList)
#include "test_filelist.moc"
