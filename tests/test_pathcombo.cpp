// The drive and folder combo box: which mounts are volumes, the entries
// BuildList makes for a path over a given list of volumes, SetPath and the
// click step, and the widget's names and icons.
#include <QKeyEvent>
#include <QStandardPaths>
#include <QtTest>

#include "browser/pathcombobox.h"
#include "browser/pathlogic.h"
#include "browser/shellicons.h"

namespace {

// Ends in a slash like the mount paths below, since BuildPathEntries compares whole paths: this
// exact string selects the desktop entry, while "/home/u/DESKTOP/" is handled as a plain folder.
const QString kDesktop = QStringLiteral("/home/u/Desktop/");

// "/", "/home/", "/media/u/USB/", "/mnt/data/": the root, home on its own,
// a removable stick and a fixed disk.
std::vector<TVolume> volumes() {
    // Deliberately not in path order. The expected lists below run "/", "/home/", "/media/u/USB/",
    // "/mnt/data/", so a test that goes through TPathComboLogic also checks the sorting. Keep the
    // order here mixed, or that check is lost.
    return {{QStringLiteral("/mnt/data/"), QStringLiteral("data"), TVolumeKind::Fixed},
            {QStringLiteral("/"), QStringLiteral("File System"), TVolumeKind::Root},
            {QStringLiteral("/media/u/USB/"), QStringLiteral("USB"), TVolumeKind::Removable},
            {QStringLiteral("/home/"), QStringLiteral("Home"), TVolumeKind::Home}};
}

// Turns a list into one string so that a single QCOMPARE covers texts, numbers, order and
// selection. Each entry becomes text=number, with a star in front of the selected one. The
// computer entry has an empty text, so it reads "=4", or "*=4" when selected.
QString describe(const TPathList& list) {
    QStringList rows;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        // The index is cast to int because selected can be -1 for no selection; then no entry gets
        // a star. The first arg call fills the star and the text together, the second the number.
        rows << QStringLiteral("%1%2=%3")
                    .arg(int(i) == list.selected ? QStringLiteral("*") : QString(),
                         list.entries[i].text)
                    .arg(list.entries[i].number);
    }
    return rows.join(u' ');
}

}  // namespace

// Tests three layers: the free functions IsUserVolume, SystemVolumes and BuildPathEntries, then
// TPathComboLogic without a widget, then the real TPathComboBox. A slot whose name ends in _data
// fills a table, and the slot of the same name without the ending runs once per row. Fixed volumes
// and a fixed desktop path keep the expected lists independent of the machine;
// systemVolumesHaveTheRootFirst and desktopEntryFollowsTheFolder read the real system instead.
class TestPathCombo : public QObject {
    Q_OBJECT

private slots:
    // Each row is a mount point, its device and its file system type. The devices and types are
    // wrapped in QByteArray because Qt Test stores a bare literal as a QString, which would not
    // match the column type.
    void userVolume_data() {
        QTest::addColumn<QString>("mount");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("root on a disk")
            << "/" << QByteArray("/dev/sda2") << QByteArray("ext4") << true;
        // The root counts even though its device is not under /dev/; compare "tmpfs in media",
        // where a device of that sort hides the mount.
        QTest::newRow("root in a container")
            << "/" << QByteArray("overlay") << QByteArray("overlay") << true;
        // Differs from the next row only in the path: /home merely contains the user's home
        // /home/u, which userVolume passes as the last argument, so it is hidden, while /home/u
        // itself is shown.
        QTest::newRow("the folder of the homes")
            << "/home" << QByteArray("/dev/sda3") << QByteArray("ext4") << false;
        QTest::newRow("home on its own")
            << "/home/u" << QByteArray("/dev/sda3") << QByteArray("ext4") << true;
        QTest::newRow("inside home")
            << "/home/u/disk" << QByteArray("/dev/sdc1") << QByteArray("ext4") << true;
        QTest::newRow("usb stick")
            << "/media/u/USB" << QByteArray("/dev/sdb1") << QByteArray("vfat") << true;
        QTest::newRow("udisks") << "/run/media/u/DISC" << QByteArray("/dev/sr0")
                                << QByteArray("iso9660") << true;
        QTest::newRow("mnt") << "/mnt/data" << QByteArray("/dev/sdd1") << QByteArray("xfs") << true;
        QTest::newRow("efi") << "/boot/efi" << QByteArray("/dev/sda1") << QByteArray("vfat")
                             << false;
        QTest::newRow("boot") << "/boot" << QByteArray("/dev/sda1") << QByteArray("ext4") << false;
        QTest::newRow("var") << "/var" << QByteArray("/dev/sda4") << QByteArray("ext4") << false;
        QTest::newRow("run") << "/run" << QByteArray("tmpfs") << QByteArray("tmpfs") << false;
        // Has a disk device and an ordinary type, so the path alone must rule it out.
        // "/run/media/u/DISC" above shows that not everything below /run is hidden.
        QTest::newRow("run user") << "/run/user/1000" << QByteArray("/dev/sda9")
                                  << QByteArray("ext4") << false;
        QTest::newRow("snap") << "/snap/core/1" << QByteArray("/dev/loop0")
                              << QByteArray("squashfs") << false;
        // The reverse case: the place is one where volumes are shown, so the device or type has to
        // rule it out.
        QTest::newRow("tmpfs in media")
            << "/media/ram" << QByteArray("tmpfs") << QByteArray("tmpfs") << false;
        QTest::newRow("proc") << "/proc" << QByteArray("proc") << QByteArray("proc") << false;
        QTest::newRow("dev shm") << "/dev/shm" << QByteArray("shm") << QByteArray("tmpfs") << false;
        // Same device and type as "root on a disk"; only the mount point tells them apart.
        QTest::newRow("bind-mounted file")
            << "/etc/hosts" << QByteArray("/dev/sda2") << QByteArray("ext4") << false;
        // Lies under /mnt like the shown "/mnt/data", but its device is a share name and its type
        // a network one.
        QTest::newRow("network share")
            << "/mnt/share" << QByteArray("//srv/share") << QByteArray("cifs") << false;
    }
    void userVolume() {
        QFETCH(QString, mount);
        QFETCH(QByteArray, device);
        QFETCH(QByteArray, type);
        QFETCH(bool, shown);
        QCOMPARE(IsUserVolume(mount, device, type, QStringLiteral("/home/u")), shown);
    }

    // Runs on the real mounts of the machine, so it checks only rules that hold anywhere: the root
    // leads and has a name, and the rest follow in path order.
    void systemVolumesHaveTheRootFirst() {
        const std::vector<TVolume> found = SystemVolumes();
        // QVERIFY leaves the function when it fails, so front() below is not reached with an empty
        // list.
        QVERIFY(!found.empty());
        QCOMPARE(found.front().mountPath, QStringLiteral("/"));
        QVERIFY(!found.front().displayName.isEmpty());
        for (size_t i = 1; i < found.size(); ++i) {
            // Strictly less, so a mount path listed twice fails as well as a wrong order.
            QVERIFY(found[i - 1].mountPath < found[i].mountPath);
            QVERIFY(found[i].mountPath.endsWith(u'/'));
        }
    }

    // The number after "=" grows by 4 per level: 0 for the desktop, 4 for the computer, 8 for a
    // volume, then 12, 16 and so on for the folders below it. The selected folder gets 1 more: in
    // the first row /home/Music/ is 12 and /home/Music/Rock/ is 16 + 1 = 17. A selected desktop,
    // computer or volume keeps its plain number.
    void buildList_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("entries");  // "*" marks the selected entry
        const QString d = kDesktop;
        QTest::newRow("example: a folder two below home")
            << "/home/Music/Rock/"
            << d + "=0 =4 /=8 /home/=8 /home/Music/=12 *"
                   "/home/Music/Rock/=17 /media/u/USB/=8 /mnt/data/=8";
        // The folders of the path come directly after the volume that holds them, so /srv/ stands
        // before /home/ although it sorts after it.
        QTest::newRow("on the root volume") << "/srv/media/"
                                            << d + "=0 =4 /=8 /srv/=12 */srv/media/=17 /home/=8 "
                                                   "/media/u/USB/=8 /mnt/data/=8";
        // The desktop entry itself is selected, and no /home/u/ chain is added below /home/.
        QTest::newRow("the desktop path") << d
                                          << "*" + d +
                                                 "=0 =4 /=8 /home/=8 /media/u/USB/=8 "
                                                 "/mnt/data/=8";
        QTest::newRow("the desktop in other case")
            << "/home/u/DESKTOP/"
            << d + "=0 =4 /=8 /home/=8 /home/u/=12 */home/u/DESKTOP/=17 /media/u/USB/=8 "
                   "/mnt/data/=8";
        // An empty path means the computer, whose entry has an empty text too.
        QTest::newRow("empty") << "" << d + "=0 *=4 /=8 /home/=8 /media/u/USB/=8 /mnt/data/=8";
        QTest::newRow("the root") << "/" << d + "=0 =4 */=8 /home/=8 /media/u/USB/=8 /mnt/data/=8";
        QTest::newRow("a volume root")
            << "/media/u/USB/" << d + "=0 =4 /=8 /home/=8 */media/u/USB/=8 /mnt/data/=8";
        // Both "/" and "/media/u/USB/" begin this path; the longer mount wins, so the chain starts
        // below the stick. Three levels down gives 8 + 3 * 4 + 1 = 21.
        QTest::newRow("deep on a removable volume")
            << "/media/u/USB/a/b/c/"
            << d + "=0 =4 /=8 /home/=8 /media/u/USB/=8 /media/u/USB/a/=12 "
                   "/media/u/USB/a/b/=16 */media/u/USB/a/b/c/=21 /mnt/data/=8";
        // NEW is not among the volumes, so the path falls to the root and every folder from
        // /media/ down is listed: 8 + 4 * 4 + 1 = 25 for the last.
        QTest::newRow("a volume mounted later")
            << "/media/u/NEW/x/"
            << d + "=0 =4 /=8 /media/=12 /media/u/=16 /media/u/NEW/=20 */media/u/NEW/x/=25 "
                   "/home/=8 /media/u/USB/=8 /mnt/data/=8";
        // The closing slash of the mount path matters: "/homework/" does not begin with "/home/",
        // so it belongs to the root.
        QTest::newRow("a prefix that is not a mount")
            << "/homework/" << d + "=0 =4 /=8 */homework/=13 /home/=8 /media/u/USB/=8 /mnt/data/=8";
        // No volume holds this path, so the volumes are left out altogether and nothing is
        // selected.
        QTest::newRow("not a path") << "smb:share/" << d + "=0 =4";
    }
    void buildList() {
        QFETCH(QString, path);
        QFETCH(QString, entries);
        // The logic object serves only to bring volumes() into order; its own path is empty and
        // plays no part. The path of the row goes straight to BuildPathEntries.
        QCOMPARE(describe(BuildPathEntries(TPathComboLogic(volumes(), kDesktop, {}).Volumes(),
                                           kDesktop, path)),
                 entries);
    }

    // Without a desktop folder there is no desktop entry; the computer
    // entry leads and keeps its name and icon.
    void noDesktopFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QStringList>("names");
        // With the desktop gone every index moves down by one, so the computer is entry 0 here
        // instead of 1.
        QTest::newRow("empty") << ""
                               << "*=4 /=8 /home/=8 /media/u/USB/=8 /mnt/data/=8"
                               << QStringList{"Computer", "File System", "Home", "USB", "data"};
        QTest::newRow("a folder") << "/home/Music/"
                                  << "=4 /=8 /home/=8 */home/Music/=13 /media/u/USB/=8 /mnt/data/=8"
                                  << QStringList{"Computer", "File System", "Home",
                                                 "Music",    "USB",         "data"};
        QTest::newRow("not a path") << "smb:share/"
                                    << "=4" << QStringList{"Computer"};
    }
    void noDesktopFolder() {
        QFETCH(QString, path);
        QFETCH(QString, entries);
        QFETCH(QStringList, names);
        TPathComboLogic logic(volumes(), QString(), path);
        // DesktopName is set although no row expects it: if a desktop entry slipped in, its name
        // would show up in the comparison.
        logic.DesktopName = QStringLiteral("Desktop");
        logic.ComputerName = QStringLiteral("Computer");
        QCOMPARE(describe(logic.List()), entries);
        QStringList shown;
        for (size_t i = 0; i < logic.List().entries.size(); ++i) {
            shown << logic.DisplayName(int(i));
        }
        QCOMPARE(shown, names);
        QCOMPARE(logic.IconName(0), QStringLiteral("computer"));
    }

    // The real box, over this test's private home: a desktop folder that
    // is not on disk is not offered; once made, it is.
    void desktopEntryFollowsTheFolder() {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // Must come before the removal below: QDir takes an empty path as the current directory.
        QVERIFY(!desktop.isEmpty());
        QVERIFY(QDir::home().path() != QStringLiteral("/root"));  // a private home only
        // Deletes the folder with all it contains, so the run needs a HOME made for the test. The
        // test starts from a missing desktop folder whatever an earlier run left.
        QDir(desktop).removeRecursively();
        // Builds a new box on each call, so that each list reflects the disk at that moment;
        // nothing here asks an existing box to notice the change.
        auto names = [] {
            TPathComboBox box(nullptr, QStringLiteral("PathComboBox1"));
            QStringList out;
            for (int i = 0; i < box.count(); ++i) {
                out << box.EntryText(i);
            }
            return out;
        };
        // Box entries end in a slash, the path from QStandardPaths does not; without it the first
        // check would pass for the wrong reason.
        const QString entry = desktop + u'/';
        QVERIFY2(!names().contains(entry), qPrintable(names().join(u' ')));
        QVERIFY(QDir().mkpath(desktop));
        QVERIFY2(names().contains(entry), qPrintable(names().join(u' ')));
        QDir(desktop).removeRecursively();
    }

    void outsideEveryVolume() {
        // Without the root among the volumes a path can lie outside all.
        const std::vector<TVolume> only = {
            {QStringLiteral("/media/u/USB/"), QStringLiteral("USB"), TVolumeKind::Removable}};
        // Calls BuildPathEntries directly with a single volume. Even that volume is missing from
        // the result, since it does not hold the path.
        const TPathList list = BuildPathEntries(only, kDesktop, QStringLiteral("/srv/x/"));
        QCOMPARE(describe(list), kDesktop + QStringLiteral("=0 =4"));
        QCOMPARE(list.selected, -1);
    }

    void setPath() {
        TPathComboLogic logic(volumes(), kDesktop, QStringLiteral("/home/Music"));
        QCOMPARE(logic.Path(), QStringLiteral("/home/Music/"));
        QStringList seen;
        // Runs inside SetPath, and there ChangeAllowed must be true; after SetPath it is false
        // again. A failing QVERIFY here leaves only the lambda, but the test is still marked as
        // failed.
        logic.OnChange = [&] {
            QVERIFY(logic.ChangeAllowed());
            seen << logic.Path();
        };
        logic.SetPath(QStringLiteral("/home/Music"));  // the same with the slash added
        QVERIFY(seen.isEmpty());
        logic.SetPath(QStringLiteral("/home/music"));  // case counts here
        QCOMPARE(seen, QStringList{QStringLiteral("/home/music/")});
        logic.SetPath(QString());
        // The second empty path equals the first, so OnChange runs once for the two calls.
        logic.SetPath(QString());
        QCOMPARE(seen, (QStringList{QStringLiteral("/home/music/"), QString()}));
        // Entry 1 is the computer, as entry 0 is the desktop.
        QCOMPARE(logic.List().selected, 1);
        QVERIFY(!logic.ChangeAllowed());

        // An error in OnChange reaches the caller; the new path stays and
        // ChangeAllowed is clear again.
        logic.OnChange = [] { throw std::runtime_error("cannot enter"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, logic.SetPath(QStringLiteral("/mnt/data/")));
        QCOMPARE(logic.Path(), QStringLiteral("/mnt/data/"));
        QVERIFY(!logic.ChangeAllowed());
    }

    void clickStep() {
        // Gives the entries 0 desktop, 1 computer, 2 "/", 3 "/home/", 4 "/home/Music/", 5
        // "/home/Music/Rock/" (selected), 6 the stick and 7 the data disk. The indexes below rely
        // on this order.
        TPathComboLogic logic(volumes(), kDesktop, QStringLiteral("/home/Music/Rock/"));
        QStringList seen;
        logic.OnChange = [&] { seen << logic.Path(); };
        logic.ClickStep(logic.List().selected, false);  // the current entry: nothing
        logic.ClickStep(4, true);                       // the list is open: nothing
        QVERIFY(seen.isEmpty());
        logic.ClickStep(4, false);
        QCOMPARE(seen, QStringList{QStringLiteral("/home/Music/")});
        // Indexes 0 and 1 stay valid although each accepted click changes the path and with it the
        // list: the desktop and the computer always lead when there is a desktop.
        logic.ClickStep(1, false);  // the computer
        logic.ClickStep(0, false);  // the desktop
        QCOMPARE(seen, (QStringList{QStringLiteral("/home/Music/"), QString(), kDesktop}));
        QCOMPARE(logic.List().selected, 0);
    }

    void namesAndIcons() {
        // Comes before the box is built, because the icons checked below are looked up in the
        // theme.
        EnsureIconTheme();
        TPathComboBox box(nullptr, QStringLiteral("PathComboBox1"), volumes(), kDesktop,
                          QStringLiteral("/media/u/USB/songs/"));
        QCOMPARE(box.count(), 7);
        QStringList names;
        for (int i = 0; i < box.count(); ++i) {
            names << box.itemText(i);
        }
        QCOMPARE(names, (QStringList{"Desktop", "Computer", "File System", "Home", "USB", "songs",
                                     "data"}));
        QCOMPARE(box.currentIndex(), 5);
        // One level below a volume and selected: 12 + 1 = 13. The same folder gets the
        // "folder-open" icon below.
        QCOMPARE(box.EntryNumber(5), 13);
        QCOMPARE(box.EntryText(5), QStringLiteral("/media/u/USB/songs/"));
        for (int i = 0; i < box.count(); ++i) {
            QVERIFY2(!box.itemIcon(i).isNull(), qPrintable(box.itemText(i)));
            // An icon that is not null can still give no pixmap, so the picture itself is asked
            // for too.
            QVERIFY2(!box.itemIcon(i).pixmap(16, 16).isNull(), qPrintable(box.itemText(i)));
        }
        QCOMPARE(box.Logic().IconName(0), QStringLiteral("user-desktop"));
        QCOMPARE(box.Logic().IconName(1), QStringLiteral("computer"));
        QCOMPARE(box.Logic().IconName(2), QStringLiteral("drive-harddisk"));
        QCOMPARE(box.Logic().IconName(4), QStringLiteral("drive-removable-media"));
        QCOMPARE(box.Logic().IconName(5), QStringLiteral("folder-open"));
        // The desktop's own icons, found in the installed theme.
        for (int i = 0; i < box.count(); ++i) {
            // Needs an icon theme on the machine that has these names; the message gives the
            // missing icon and the theme that was searched.
            QVERIFY2(
                QIcon::hasThemeIcon(box.Logic().IconName(i)),
                qPrintable(box.Logic().IconName(i) + QStringLiteral(" in ") + QIcon::themeName()));
        }
    }

    // Sends keys to the closed box and watches OnChange, so it covers the way from the widget's
    // events to the logic's click step.
    void keysRunTheClickStep() {
        TPathComboBox box(nullptr, QStringLiteral("PathComboBox1"), volumes(), kDesktop,
                          QStringLiteral("/home/Music/"));
        QStringList seen;
        box.OnChange() = [&] { seen << box.Path(); };
        // Enter with the current entry selected changes nothing.
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(seen.isEmpty());
        // An arrow in the closed box takes effect at once.
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(seen, QStringList{QStringLiteral("/home/")});
        QCOMPARE(box.itemText(box.currentIndex()), QStringLiteral("Home"));
    }
};

// Each private slot is run as a test. The class is defined in this .cpp file, so the moc output
// has to be included after it.
QTEST_MAIN(TestPathCombo)
#include "test_pathcombo.moc"
