// The settings as a new user meets them, over three starts of a whole
// player session: the first start's defaults; ticking Remember Filename and
// Autostart, playing a file and quitting; the next start bringing back the
// file list and the file and playing it; then the settings file edited by
// hand and read back at the third start.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/forms.h"
#include "browser/listboxes.h"
#include "tests/testsupport.h"
#include "toolkit/flatcombobox.h"

// Runs whole player sessions one after another against a single settings file in a temporary home,
// and checks what each one leaves for the next. Qt Test calls the slots in the order they are
// declared, and that order matters: firstStart writes the file, fileIsReadable reads it with no
// session running, and the later slots start from it. start() and quit() bracket each session. The
// fake devices' log, emptied at each start, shows what was opened and played.
class TestSettingsE2E : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> home;
    QString media;
    QString song;
    QString settingsFile;
    FakeDeviceFactory devices;
    std::unique_ptr<MessageBoxRecorder> boxes;
    // Declared after devices so that it is destroyed first; the session is built on a reference to
    // them.
    std::unique_ptr<PlayerSession> session;

    void start() {
        ResetSharedState();
        devices.log.clear();
        session = std::make_unique<PlayerSession>(devices, PlayerSession::Options{false, true});
    }
    void quit() {
        mainform->ToolbarButton973->click();  // the close button
        QVERIFY(!mainform->isVisible());
        session.reset();
        ResetSharedState();
    }
    // A file that can't be opened reads as empty, so callers fail on the missing text.
    QByteArray settingsText() const {
        QFile f(settingsFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int count(const QString& request) const { return int(devices.log.count(request)); }

private slots:
    void initTestCase() {
        home = std::make_unique<QTemporaryDir>(qEnvironmentVariable("HOME") +
                                               QStringLiteral("/e2e-XXXXXX"));
        QVERIFY(home->isValid());
        // Must be set before the first start(), or the session would not use the settings file
        // that settingsFile names.
        qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/config")).toUtf8());
        settingsFile = home->path() + QStringLiteral("/config/orvids-media-player/registry.reg");
        // Space, quotes, a non-ASCII letter and a backslash are all legal in a Linux folder name,
        // and they put the settings file's escaping and encoding to the test.
        media = home->path() + QStringLiteral("/Music \"ü\" \\ more/");
        QVERIFY(QDir().mkpath(media));
        song = media + QStringLiteral("song.mp3");
        QFile f(song);
        // Opening for writing creates an empty file, which is enough for the file list to show;
        // what the fake devices play is registered under the same path below.
        QVERIFY(f.open(QIODevice::WriteOnly));
        devices.media[song] = FakeMedium{60000, false, false, {}};
        boxes = std::make_unique<MessageBoxRecorder>();
    }
    void cleanupTestCase() {
        session.reset();
        ResetSharedState();
        boxes.reset();
    }

    void firstStart() {
        start();
        mainform->ToolbarButton9713->click();  // Options
        QVERIFY(QTest::qWaitForWindowExposed(Optionsdlg));
        QCOMPARE(Optionsdlg->ComboBox971->currentText(), QStringLiteral("Show Clock Time"));
        for (QCheckBox* box : {Optionsdlg->CheckBox1, Optionsdlg->CheckBox4}) {
            QVERIFY(!box->isChecked());
            // Clicks near the left edge, on the tick box itself, since the widget may be wider
            // than its label.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        Optionsdlg->ToolbarButton971->click();  // OK
        QVERIFY(!Optionsdlg->isVisible());

        // Show the file list, go to the folder and click the song.
        mainform->ToolbarButton9719->click();
        QVERIFY(QTest::qWaitForWindowExposed(filelist));
        filelist->FileListBox1->ApplyFilePath(media);
        QAbstractItemModel* model = filelist->FileListBox1->model();
        const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole,
                                                   QStringLiteral("song.mp3"), 1, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        const QRect row = filelist->FileListBox1->visualRect(found[0]);
        // An item view takes mouse input on its viewport, and visualRect() is in viewport
        // coordinates too.
        QTest::mouseClick(filelist->FileListBox1->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("play")), 1, 10000);
        QCOMPARE(CurrentFileName, song);
        quit();
        // Checked after quit(), so a box raised while shutting down counts as well.
        QCOMPARE(boxes->boxes.size(), size_t(0));
    }

    // Plain text a person can read: one line per setting.
    void fileIsReadable() {
        const QString text = QString::fromUtf8(settingsText());
        const QStringList lines = text.split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("Windows Registry Editor Version 5.00"));
        QVERIFY(lines.contains(QStringLiteral(
            "[HKEY_CURRENT_USER\\Software\\Orvid's Software\\Orvid's Media Player]")));
        QString escaped = song;
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        for (const QString& line :
             {QStringLiteral("\"filename\"=\"%1\"").arg(escaped),
              QStringLiteral("\"filelist\"=dword:00000001"),
              QStringLiteral("\"CD\"=dword:00000000"),
              QStringLiteral("\"autostart\"=dword:00000001"),
              QStringLiteral("\"loop\"=dword:00000000"), QStringLiteral("\"tray\"=dword:00000000"),
              QStringLiteral("\"remfile\"=dword:00000001")}) {
            QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + text));
        }
    }

    void secondStartPlaysIt() {
        start();
        // Nothing is clicked in this start, so the list can be visible only because the saved
        // settings say so.
        QVERIFY(filelist->isVisible());
        QCOMPARE(filelist->FileListBox1->FileName(), song);
        QCOMPARE(CurrentFileName, song);
        QVERIFY(Optionsdlg->CheckBox1->isChecked());
        QVERIFY(Optionsdlg->CheckBox4->isChecked());
        // Once by the file list's selection, once more by Autostart.
        QCOMPARE(count(QStringLiteral("open ") + song), 2);
        QCOMPARE(count(QStringLiteral("play")), 2);
        QVERIFY(mainform->MediaPlayer1->DeviceOpen());
        quit();
    }

    // Edited by hand: Autostart off, a comment added; both are honoured
    // and the comment survives the next shutdown.
    void editedByHand() {
        QByteArray text = settingsText();
        // Without this check, a replace that matched nothing would leave Autostart on and the
        // failure would show up far from its cause.
        QVERIFY(text.contains("\"autostart\"=dword:00000001"));
        // The edit also changes the name's case and shortens the number, as a person might.
        text.replace("\"autostart\"=dword:00000001",
                     "; Autostart off for now\n\"Autostart\"=dword:0");
        {
            // The block closes the file, which flushes it, before start() reads it.
            QFile f(settingsFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        start();
        QVERIFY(!Optionsdlg->CheckBox1->isChecked());
        // One open and one play remain, from the file list's selection; the second pair seen in
        // the previous start came from Autostart.
        QCOMPARE(count(QStringLiteral("open ") + song), 1);
        QCOMPARE(count(QStringLiteral("play")), 1);
        quit();
        const QByteArray after = settingsText();
        // The comment and the hand-typed spelling of the name are kept, while the value is written
        // back in full: dword:0 becomes dword:00000000.
        QVERIFY(after.contains("; Autostart off for now\n\"Autostart\"=dword:00000000\n"));
        QCOMPARE(boxes->boxes.size(), size_t(0));
    }
};

QTEST_MAIN(TestSettingsE2E)
#include "test_settings_e2e.moc"
