// The options dialog: its controls and tab order, the creation sequence
// over a real settings file (first run, stored values, failed reads, the
// remembered file, Autostart), and the writes of the dialog's close and the
// main window's close with their failures. Each case has its own
// XDG_CONFIG_HOME and media folder.
#include <QFocusEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/forms.h"
#include "browser/listboxes.h"
#include "player/playerservice.h"
#include "player/seekbar.h"
#include "settings/registry.h"
#include "settings/settingstable.h"
#include "system/paths.h"
#include "tests/testsupport.h"
#include "toolkit/components.h"
#include "toolkit/flatcombobox.h"

using regfile::RegDocument;

namespace {

// store() writes this text between the brackets of the section header, and stored() asks for the
// values under the same text, so the two must agree to the letter. The backslashes are doubled for
// C++ alone; the file holds single ones.
const QString kKeyFull =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Orvid's Software\\Orvid's Media Player");

// Joins a recorded box into one string, so that a whole list of boxes can be compared at once:
// caption "Error" and text "Error opening file" give "Error|Error opening file".
QString boxText(const platform::MessageBoxRecord& r) {
    return r.caption + u'|' + r.text;
}

// "filename" as hex(N) data: UTF-16LE bytes of text.
QString hexText(int type, const QString& text) {
    QStringList bytes;
    for (const char c : RegDocument::Utf16Data(text)) {
        // Without the cast, a byte above 0x7f could be widened as a negative char and print as
        // more than two digits. Width 2 with a zero fill keeps every byte at two digits, so the
        // letter a (0x61 0x00) gives "61,00".
        bytes << QStringLiteral("%1").arg(uint8_t(c), 2, 16, QChar(u'0'));
    }
    return QStringLiteral("hex(%1):").arg(type) + bytes.join(u',');
}

}  // namespace

class TestOptions : public QObject {
    Q_OBJECT

private:
    // Owns the folder on disk: destroying the object deletes the folder and all in it, so
    // cleanup() lets go of it last, after the session that works on files inside.
    std::unique_ptr<QTemporaryDir> home;
    QString media;  // the media folder, ending in "/"
    // Worked out by init() from the folder layout, not asked of the program; firstRun() checks
    // that the program arrives at the same path.
    QString settingsFile;
    // The session's parts, in the order they are made.
    std::unique_ptr<FakeDeviceFactory> devices;
    // Keeps the message boxes in the order they came up. Cases that only care about later boxes
    // call clear() on it after the start.
    std::unique_ptr<MessageBoxRecorder> boxes;
    // Built on *devices, so it has to be destroyed before the factory is.
    std::unique_ptr<PlayerSession> session;

    // Runs the creation sequence. The settings file, XDG_CONFIG_HOME and the program folder must
    // be in place before this call, since the session takes them in while it is being made.
    void start() {
        ResetSharedState();
        session = std::make_unique<PlayerSession>(*devices, PlayerSession::Options{false, false});
    }
    // The session goes first and the shared state is reset after it, the reverse of start(). It
    // does no harm in a case that never started a session, as resetting an empty unique_ptr does
    // nothing.
    void stop() {
        session.reset();
        ResetSharedState();
    }

    // Writes a settings file with the one key and the given value lines, replacing what was there.
    // In the lines, "$D" stands for the media folder, so that the data tables can be written
    // without knowing the temporary path.
    void store(const QString& valueLines) {
        // The case's folder starts without a config folder, and opening a file for writing does
        // not create its parents.
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        QFile f(settingsFile);
        // A failed check here returns from store() only; the calling test is marked as failed but
        // runs on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n[") + kKeyFull +
                       QStringLiteral("]\n") + valueLines + QStringLiteral("\n\n");
        // This comes before the hex step so that a "$D" inside the braces is already the real path
        // when the text is turned into bytes. As media ends in a slash, "$Da.mp3" becomes the full
        // path of a.mp3.
        text.replace(QStringLiteral("$D"), media);
        // hex(N){text} stands for that text as hex(N) data ("\\0" a zero).
        const QRegularExpression hex(QStringLiteral("hex\\((\\d)\\)\\{([^}]*)\\}"));
        // Each replacement shifts the text behind it, so the search starts afresh every time. It
        // comes to an end because the replacement reads "hex(1):" with a colon, which the pattern,
        // wanting a brace there, no longer matches.
        for (auto m = hex.match(text); m.hasMatch(); m = hex.match(text)) {
            // The two characters backslash and 0 become one real zero character before encoding,
            // so "a.mp3\0junk" is stored with a zero in the middle and text after it.
            const QString inner = m.captured(2).replace(QStringLiteral("\\0"), QString(QChar(0)));
            text.replace(m.capturedStart(), m.capturedLength(),
                         hexText(m.captured(1).toInt(), inner));
        }
        f.write(text.toUtf8());
    }

    // The stored values as "name=value" (DWORDs as numbers, texts as text).
    QStringList stored() const {
        // Reads the file from disk instead of asking SettingsRegistry, so it shows what was really
        // written. The values come back in the order the document gives them, and the expected
        // lists depend on that order.
        QFile f(settingsFile);
        if (!f.open(QIODevice::ReadOnly)) {
            // A missing or unreadable file becomes a one-entry list and not an error, so a failing
            // comparison shows the reason in its output.
            return {QStringLiteral("(no file)")};
        }
        const auto doc = RegDocument::Parse(f.readAll(), nullptr);
        if (!doc) {
            return {QStringLiteral("(damaged)")};
        }
        QStringList out;
        for (const auto& v : doc->Values(kKeyFull)) {
            if (v.type == regfile::REG_DWORD) {
                // DWORDs are read as signed, so ffffffff shows as -1;
                // outOfRangeCdWrittenBackAsMinusOne() relies on this.
                out << v.name + u'=' +
                           QString::number(qFromLittleEndian<int32_t>(v.data.constData()));
            } else {
                // Every other type is taken as text. The media path is folded back to "$D", the
                // reverse of store(), so the expected lists stay constant between runs.
                out << v.name + u'=' +
                           RegDocument::TextOfData(v.data).replace(media, QStringLiteral("$D"));
            }
        }
        return out;
    }

    // One digit per box in the order Autostart, Loop, Minimize to tray, Remember Filename: "1001"
    // means Autostart and Remember Filename are ticked and the two hidden boxes are clear.
    QString checks() const {
        QString s;
        for (QCheckBox* c : {Optionsdlg->CheckBox1, Optionsdlg->CheckBox2, Optionsdlg->CheckBox3,
                             Optionsdlg->CheckBox4}) {
            s += c->isChecked() ? u'1' : u'0';
        }
        return s;
    }

    int opens() const {
        // The pattern is anchored and ends in a space, so only the open requests themselves count.
        // The cast to int lets QCOMPARE take a plain literal, since it wants both sides of the
        // same type.
        return int(devices->log.filter(QRegularExpression(QStringLiteral("^open "))).size());
    }

    // All boxes since the start or the last clear(), oldest first, with the media path folded to
    // "$D" as in stored().
    QStringList shownBoxes() const {
        QStringList out;
        for (const auto& r : boxes->boxes) {
            out << boxText(r).replace(media, QStringLiteral("$D"));
        }
        return out;
    }

private slots:
    void init() {
        // Qt replaces the XXXXXX with random characters, giving every row a folder that did not
        // exist before.
        home = std::make_unique<QTemporaryDir>(qEnvironmentVariable("HOME") +
                                               QStringLiteral("/case-XXXXXX"));
        QVERIFY(home->isValid());
        // Set again for every row, which also undoes the blocked path that failedWrites() puts
        // here.
        qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/config")).toUtf8());
        settingsFile = home->path() + QStringLiteral("/config/orvids-media-player/registry.reg");
        media = home->path() + QStringLiteral("/media/");
        QVERIFY(QDir().mkpath(media));
        devices = std::make_unique<FakeDeviceFactory>();
        // The files are empty: they only have to exist on disk, while what a device finds in them
        // comes from the table below. bad.mp3 is on disk but gets no entry in that table, which is
        // how its open is made to fail; gone.mp3, used in creation_data(), is not even on disk.
        for (const char* name : {"a.mp3", "b.avi", "c.mpg", "bad.mp3", "d.mkv", "e.mp4"}) {
            QFile f(media + QString::fromLatin1(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The second field says whether the medium has a picture. d.mkv has one and e.mp4 has not,
        // and creation() tells by them whether the display window should appear.
        devices->media[media + QStringLiteral("a.mp3")] = FakeMedium{20000, false, false, {}};
        devices->media[media + QStringLiteral("b.avi")] = FakeMedium{30000, true, false, {}};
        devices->media[media + QStringLiteral("c.mpg")] = FakeMedium{40000, true, false, {}};
        devices->media[media + QStringLiteral("d.mkv")] = FakeMedium{40000, true, false, {}};
        devices->media[media + QStringLiteral("e.mp4")] = FakeMedium{40000, false, false, {}};
        // Made before any session, so that boxes raised during the creation sequence are recorded
        // too.
        boxes = std::make_unique<MessageBoxRecorder>();
    }
    // Runs after a failed case as well. The session goes before the recorder, the factory and the
    // folder it uses, and the program folder is cleared because updateButton() changes it for the
    // whole process.
    void cleanup() {
        stop();
        platform::SetProgramFolder(QString());
        boxes.reset();
        devices.reset();
        home.reset();
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        // Names the row after the control, so a failure points straight at it. The last argument
        // is the visibility inside the dialog, not on screen.
        auto row = [](const char* name, const char* parent, QRect r, const char* text, bool shown) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << r
                                << QString::fromLatin1(text) << shown;
        };
        row("GroupBox2", "Optionsdlg", {0, 0, 287, 75}, "General", true);
        row("CheckBox1", "GroupBox2", {36, 20, 97, 17}, "Autostart", true);
        // Three boxes share the place at 36, 44; only Remember Filename is shown there, and the
        // two under it are hidden but still exist, still hold their values and are still written.
        row("CheckBox2", "GroupBox2", {36, 44, 97, 17}, "Loop", false);
        row("CheckBox3", "GroupBox2", {36, 44, 97, 17}, "Minimize to tray", false);
        row("CheckBox4", "GroupBox2", {36, 44, 123, 17}, "Remember Filename", true);
        row("GroupBox3", "Optionsdlg", {0, 76, 287, 61}, "Auto Update (requires internet plugin)",
            true);
        row("ToolbarButton972", "GroupBox3", {104, 23, 73, 22}, "Update", true);
        row("GroupBox1", "Optionsdlg", {0, 138, 287, 65}, "CD Player", true);
        row("ComboBox971", "GroupBox1", {34, 24, 215, 21}, "", true);
        row("ToolbarButton971", "Optionsdlg", {104, 210, 77, 22}, "OK", true);
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        // Built alone: no settings loaded, nothing ticked or selected.
        TOptionsdlg dlg;
        auto* w = platform::FindComponentAs<QWidget>(&dlg, name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        // The dialog is never shown here, so isVisible() would be false for every control.
        // isVisibleTo() tells whether the control would appear if the dialog did.
        QCOMPARE(w->isVisibleTo(&dlg), shown);
        // The text sits in a different property for each class, so the check branches on the
        // control's type. The text column is not compared for the combo box, whose three items are
        // checked one by one.
        if (auto* g = qobject_cast<QGroupBox*>(w)) {
            QCOMPARE(g->title(), text);
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            QCOMPARE(c->text(), text);
            QVERIFY(!c->isChecked());
        } else if (auto* b = qobject_cast<platform::TToolbarButton97*>(w)) {
            QCOMPARE(b->Caption(), text);
            // With no focus policy the flat buttons can take no place in the tab order that
            // tabOrder() checks.
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        } else if (auto* cb = qobject_cast<TComboBox97*>(w)) {
            QCOMPARE(cb->count(), 3);
            QCOMPARE(cb->itemText(0), QStringLiteral("Show Clock Time"));
            QCOMPARE(cb->itemText(1), QStringLiteral("Show Time Remaining"));
            QCOMPARE(cb->itemText(2), QStringLiteral("Show Time Elapsed"));
            // A QComboBox selects its first item by itself when items are added to an empty box,
            // so -1 holds only if the dialog clears the selection. Index 0 comes from the creation
            // sequence, as firstRun() shows.
            QCOMPARE(cb->currentIndex(), -1);
            QVERIFY(!cb->isEditable());
        }
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Options"));
        QCOMPARE(dlg.size(), QSize(287, 236));
        QCOMPARE(dlg.BorderStyle(), platform::TBorderStyle::bsDialog);
    }

    // The drop-down is flat: one border line, no bevel inside it; border
    // and arrow button light up under the mouse.
    void flatDropDown() {
        TComboBox97 box(nullptr, QStringLiteral("box"));
        box.addItems({QStringLiteral("Show Clock Time")});
        box.setGeometry(0, 0, 215, 21);
        const QPalette& pal = box.palette();
        // The two border colours must differ, or the hover checks below would pass even if the
        // border never changed.
        QVERIFY(pal.color(QPalette::Mid) != pal.color(QPalette::Dark).rgb());
        // Every call paints the box anew into an image, so a pixel read after an event shows the
        // state after that event. The box does not have to be on screen.
        const auto pixel = [&](int x, int y) { return box.grab().toImage().pixel(x, y); };
        // For the 215 by 21 box, right is 214 and mid is 10: column 0 and column 214 are the
        // border, column 1 is the first one inside it, and the point 213, 2 lies in the upper
        // corner of the arrow button.
        const int right = box.width() - 1;
        const int mid = box.height() / 2;
        QCOMPARE(pixel(0, mid), pal.color(QPalette::Mid).rgb());
        QCOMPARE(pixel(right, mid), pal.color(QPalette::Mid).rgb());
        QCOMPARE(pixel(1, mid), pal.color(QPalette::Base).rgb());
        QCOMPARE(pixel(right - 1, 2), pal.color(QPalette::Window).rgb());  // the flat button
        // The events are sent straight to the widget, so the outcome does not depend on where the
        // real mouse pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&box, &enter);
        QVERIFY(box.Hovered());
        QCOMPARE(pixel(0, mid), pal.color(QPalette::Dark).rgb());
        QCOMPARE(pixel(1, mid), pal.color(QPalette::Base).rgb());
        QCOMPARE(pixel(right - 1, 2), pal.color(QPalette::Button).rgb());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&box, &leave);
        QVERIFY(!box.Hovered());
        QCOMPARE(pixel(0, mid), pal.color(QPalette::Mid).rgb());
    }

    // The CD Player group first, then General's boxes in order; hidden
    // boxes and flat buttons are passed over.
    void tabOrder() {
        TOptionsdlg dlg;
        QStringList order;
        QWidget* w = &dlg;
        // The focus chain is a ring that leads back to the dialog. The limit ends the walk with a
        // failed comparison instead of an endless loop if it does not.
        for (int i = 0; i < 40; ++i) {
            w = w->nextInFocusChain();
            if (w == &dlg) {
                break;
            }
            // The same three conditions the Tab key goes by: the policy accepts Tab, the control
            // is shown in the dialog, and it is enabled.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&dlg) && w->isEnabled()) {
                order << w->objectName();
            }
        }
        QCOMPARE(order, QStringList({"ComboBox971", "CheckBox1", "CheckBox4"}));
        // Hidden boxes keep their place in the chain.
        QStringList all;
        // The second walk drops the visibility test, so a hidden box that was moved in the chain
        // is noticed although the user could not see the difference.
        w = &dlg;
        while ((w = w->nextInFocusChain()) != &dlg) {
            if (w->focusPolicy() & Qt::TabFocus) {
                all << w->objectName();
            }
        }
        QCOMPARE(all,
                 QStringList({"ComboBox971", "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}));
    }

    void firstRun() {
        // store() is not called, so the session meets a config folder without a settings file.
        start();
        QCOMPARE(Optionsdlg->ComboBox971->currentIndex(), 0);
        QCOMPARE(Optionsdlg->ComboBox971->currentText(), QStringLiteral("Show Clock Time"));
        QCOMPARE(checks(), QStringLiteral("0000"));
        QVERIFY(!filelist->isVisible());
        QVERIFY(!Optionsdlg->isVisible());
        QVERIFY(CurrentFileName.isEmpty());
        QCOMPARE(opens(), 0);
        QVERIFY(mainform->OpenDialog1->InitialDir.isEmpty());
        QVERIFY(mainform->MediaPlayer1->FileName.isEmpty());
        QVERIFY(!Optionsdlg->ToolbarButton972->isEnabled());  // no update plugin
        QCOMPARE(shownBoxes(), QStringList());
        // Starting alone writes nothing; the file appears with the first close, as
        // firstCloseWritesFiveValues() shows.
        QVERIFY(!QFileInfo::exists(settingsFile));
        QVERIFY(SettingsRegistry);
        QCOMPARE(SettingsRegistry->FileName(), settingsFile);
    }

    // With the update plugin beside the program the Update button works
    // and runs it (this one is not a loadable library).
    void updateButton() {
        const QString folder = home->path() + QStringLiteral("/program/");
        QVERIFY(QDir().mkpath(folder));
        QFile plugin(folder + QStringLiteral("WebPlug.dll"));
        // An empty file of this name is enough for the plugin to count as present, while loading
        // it is bound to fail. The case needs both: an enabled button and the error box after the
        // click.
        QVERIFY(plugin.open(QIODevice::WriteOnly));
        plugin.close();
        // This has to come before start(), as the session settles during its creation whether the
        // button is enabled.
        platform::SetProgramFolder(folder);
        start();
        QVERIFY(WebplugPresent);
        QVERIFY(Optionsdlg->ToolbarButton972->isEnabled());
        boxes->clear();  // the missing skins
        Optionsdlg->Show();
        QTest::mouseClick(Optionsdlg->ToolbarButton972, Qt::LeftButton);
        QCOMPARE(shownBoxes(), QStringList{"Error|Unable to intitialize plugin."});
        // The entry name is set even though the library could not be loaded.
        QCOMPARE(PluginEntry, QStringLiteral("Update"));
    }

    // The first close of the dialog makes the key with exactly five
    // values; the first shutdown adds "filelist".
    void firstCloseWritesFiveValues() {
        start();
        mainform->ToolbarButton9713->click();
        QVERIFY(Optionsdlg->isVisible());
        QVERIFY(!Optionsdlg->isModal());
        Optionsdlg->ToolbarButton971->click();  // OK
        QVERIFY(!Optionsdlg->isVisible());
        // In a new file the values stand in the order they were written, so this list also pins
        // the write order of the dialog.
        QCOMPARE(stored(), QStringList({"CD=0", "autostart=0", "loop=0", "tray=0", "remfile=0"}));
        // The close box does the same.
        Optionsdlg->Show();
        Optionsdlg->CheckBox1->setChecked(true);
        QVERIFY(Optionsdlg->close());
        QVERIFY(!Optionsdlg->isVisible());
        QCOMPARE(stored(), QStringList({"CD=0", "autostart=1", "loop=0", "tray=0", "remfile=0"}));
        mainform->show();
        QVERIFY(mainform->close());
        // Values that already exist keep their place when written again, so the new "filelist"
        // lands at the end. There is no "filename", because Remember Filename is clear.
        QCOMPARE(stored(), QStringList({"CD=0", "autostart=1", "loop=0", "tray=0", "remfile=0",
                                        "filelist=0"}));
        QCOMPARE(shownBoxes(), QStringList());
    }

    // The creation sequence over stored values: what the dialog, the file
    // list and the media player end up with, and the boxes shown.
    void creation_data() {
        QTest::addColumn<QString>("values");
        QTest::addColumn<int>("cd");
        QTest::addColumn<QString>("checks");
        QTest::addColumn<bool>("fileListShown");
        QTest::addColumn<QString>("current");  // CurrentFileName, $D the media folder
        QTest::addColumn<QStringList>("log");  // the device requests
        QTest::addColumn<bool>("displayShown");
        QTest::addColumn<QStringList>("shown");  // message boxes

        const QString all = QStringLiteral(
            "\"CD\"=dword:00000002\n\"autostart\"=dword:00000000\n\"loop\"=dword:00000001\n"
            "\"tray\"=dword:00000001\n\"remfile\"=dword:00000000\n\"filelist\"=dword:00000001");
        QTest::newRow("values restored")
            << all << 2 << "0110" << true << "" << QStringList() << false << QStringList();
        // 7 and ffffffff both tick their box, while CD is used as the number itself: 1 selects the
        // second entry.
        QTest::newRow("any non-zero is true")
            << "\"CD\"=dword:1\n\"autostart\"=dword:0\n\"loop\"=dword:7\n\"tray\"=dword:ffffffff\n"
               "\"remfile\"=dword:0\n\"filelist\"=dword:0"
            << 1 << "0110" << false << "" << QStringList() << false << QStringList();
        // A missing value reads as its fallback, is named in the box, and
        // the sequence goes on: the remembered file is still applied.
        QTest::newRow("key without filelist")
            << "\"CD\"=dword:1\n\"autostart\"=dword:1\n\"loop\"=dword:0\n\"tray\"=dword:0\n"
               "\"remfile\"=dword:1\n\"filename\"=\"$Da.mp3\""
            << 1 << "1001" << false << "$Da.mp3"
            << QStringList{"open $Da.mp3", "play", "close", "open $Da.mp3", "play"} << false
            << QStringList{"Orvid's Media Player|Failed to get data for 'filelist'."};
        // Two values are missing but only one box comes up, naming the first of them. Both fall
        // back to zero: entry 0 is selected and the second digit of "0011" is clear. The values
        // after them are still applied.
        QTest::newRow("key without CD and loop")
            << "\"autostart\"=dword:0\n\"tray\"=dword:1\n"
               "\"remfile\"=dword:1\n\"filelist\"=dword:1\n\"filename\"=\"$Da.mp3\""
            << 0 << "0011" << true << "$Da.mp3" << QStringList{"open $Da.mp3", "play"} << false
            << QStringList{"Orvid's Media Player|Failed to get data for 'CD'."};
        // The list has the entries 0 to 2. A number beyond them leaves nothing selected and raises
        // no box.
        QTest::newRow("CD out of range")
            << "\"CD\"=dword:00000007\n\"autostart\"=dword:0\n\"loop\"=dword:0\n\"tray\"=dword:0\n"
               "\"remfile\"=dword:0\n\"filelist\"=dword:0"
            << -1 << "0000" << false << "" << QStringList() << false << QStringList();
        // fffffffe is read as -2 and ends up as -1, the same as a number that is too large.
        QTest::newRow("CD negative")
            << "\"CD\"=dword:fffffffe\n\"autostart\"=dword:0\n\"loop\"=dword:0\n\"tray\"=dword:0\n"
               "\"remfile\"=dword:0\n\"filelist\"=dword:0"
            << -1 << "0000" << false << "" << QStringList() << false << QStringList();
        // The sequence stops at the bad value. CD and autostart were already applied, hence index
        // 2 and "1000"; tray, remfile and filelist are stored as 1 but never reach the forms, and
        // the file is not opened.
        QTest::newRow("a value of the wrong type")
            << "\"CD\"=dword:2\n\"autostart\"=dword:1\n\"loop\"=\"1\"\n\"tray\"=dword:1\n"
               "\"remfile\"=dword:1\n\"filelist\"=dword:1\n\"filename\"=\"$Da.mp3\""
            << 2 << "1000" << false << "" << QStringList() << false
            << QStringList{"Orvid's Media Player|Invalid data type for 'loop'."};
        // "filename" is read after the other six, so the boxes and the file list are already set
        // up when its type is refused; only the file is left out.
        QTest::newRow("filename of the wrong type")
            << "\"CD\"=dword:0\n\"autostart\"=dword:1\n\"loop\"=dword:0\n\"tray\"=dword:0\n"
               "\"remfile\"=dword:1\n\"filelist\"=dword:1\n\"filename\"=hex:01"
            << 0 << "1001" << true << "" << QStringList() << false
            << QStringList{"Orvid's Media Player|Invalid data type for 'filename'."};
        // The values that the following rows have in common. Each row adds its own autostart,
        // remfile and filename; the + binds tighter than <<, so the joined text arrives as one
        // column.
        const QString prefix = QStringLiteral(
            "\"CD\"=dword:0\n\"loop\"=dword:0\n\"tray\"=dword:0\n\"filelist\"=dword:0\n");
        QTest::newRow("autostart, remember clear")
            << prefix + "\"autostart\"=dword:1\n\"remfile\"=dword:0\n\"filename\"=\"$Da.mp3\"" << 0
            << "1000" << false << "" << QStringList() << false << QStringList();
        QTest::newRow("remember, autostart clear")
            << prefix + "\"autostart\"=dword:0\n\"remfile\"=dword:1\n\"filename\"=\"$Da.mp3\"" << 0
            << "0001" << false << "$Da.mp3" << QStringList{"open $Da.mp3", "play"} << false
            << QStringList();
        // With both boxes ticked the file is opened twice: once for being remembered, then closed
        // and opened again for Autostart. The two rows above show the parts: Autostart alone opens
        // nothing, remembering alone opens once.
        QTest::newRow("remember and autostart")
            << prefix + "\"autostart\"=dword:1\n\"remfile\"=dword:1\n\"filename\"=\"$Da.mp3\"" << 0
            << "1001" << false << "$Da.mp3"
            << QStringList{"open $Da.mp3", "play", "close", "open $Da.mp3", "play"} << false
            << QStringList();
        QTest::newRow("autostart avi shows the display")
            << prefix + "\"autostart\"=dword:1\n\"remfile\"=dword:1\n\"filename\"=\"$Db.avi\"" << 0
            << "1001" << false << "$Db.avi"
            << QStringList{"open $Db.avi", "play", "close", "open $Db.avi", "play"} << true
            << QStringList();
        QTest::newRow("autostart mkv with a picture shows the display")
            << prefix + "\"autostart\"=dword:1\n\"remfile\"=dword:1\n\"filename\"=\"$Dd.mkv\"" << 0
            << "1001" << false << "$Dd.mkv"
            << QStringList{"open $Dd.mkv", "play", "close", "open $Dd.mkv", "play"} << true
            << QStringList();
        QTest::newRow("autostart mp4 of sound alone shows none")
            << prefix + "\"autostart\"=dword:1\n\"remfile\"=dword:1\n\"filename\"=\"$De.mp4\"" << 0
            << "1001" << false << "$De.mp4"
            << QStringList{"open $De.mp4", "play", "close", "open $De.mp4", "play"} << false
            << QStringList();
        // The name is kept in CurrentFileName though nothing is opened. The entry in brackets is
        // no real box text but a mark that creation() looks for.
        QTest::newRow("remembered file gone")
            << prefix + "\"autostart\"=dword:1\n\"remfile\"=dword:1\n\"filename\"=\"$Dgone.mp3\""
            << 0 << "1001" << false << "$Dgone.mp3" << QStringList() << false
            << QStringList{"(apply-path error)"};
        QTest::newRow("expand string taken as stored")
            << prefix + "\"autostart\"=dword:0\n\"remfile\"=dword:1\n\"filename\"=hex(2){$Da.mp3}"
            << 0 << "0001" << false << "$Da.mp3" << QStringList{"open $Da.mp3", "play"} << false
            << QStringList();
        // The text ends at the first zero, so "junk" is dropped and the path is that of a.mp3.
        QTest::newRow("filename with a zero")
            << prefix +
                   "\"autostart\"=dword:0\n\"remfile\"=dword:1\n\"filename\"=hex(1){$Da.mp3\\0junk}"
            << 0 << "0001" << false << "$Da.mp3" << QStringList{"open $Da.mp3", "play"} << false
            << QStringList();
        QTest::newRow("names in other letter case")
            << "\"cd\"=dword:2\n\"AUTOSTART\"=dword:0\n\"Loop\"=dword:1\n\"TRAY\"=dword:0\n"
               "\"RemFile\"=dword:1\n\"FileList\"=dword:1\n\"FILENAME\"=\"$Da.mp3\""
            << 2 << "0101" << true << "$Da.mp3" << QStringList{"open $Da.mp3", "play"} << false
            << QStringList();
        // The file is on disk, so it reaches the device, which refuses it both times. Without a
        // successful open there is no play and no close in the log, and each try raises its own
        // box.
        QTest::newRow("autostart open fails")
            << prefix + "\"autostart\"=dword:1\n\"remfile\"=dword:1\n\"filename\"=\"$Dbad.mp3\""
            << 0 << "1001" << false << "$Dbad.mp3"
            << QStringList{"open $Dbad.mp3", "open $Dbad.mp3"} << false
            << QStringList{"Error|Error opening file", "Error|Error opening file"};
    }
    void creation() {
        QFETCH(QString, values);
        QFETCH(int, cd);
        QFETCH(QString, checks);
        QFETCH(bool, fileListShown);
        QFETCH(QString, current);
        QFETCH(QStringList, log);
        QFETCH(bool, displayShown);
        QFETCH(QStringList, shown);
        store(values);
        start();
        QCOMPARE(Optionsdlg->ComboBox971->currentIndex(), cd);
        // The local variable made by QFETCH hides the member function of the same name, so this->
        // is needed to reach it.
        QCOMPARE(this->checks(), checks);
        QCOMPARE(filelist->isVisible(), fileListShown);
        // A value of the wrong type ends the sequence before the hint.
        const bool ended = !shown.filter(QStringLiteral("Invalid data type")).isEmpty();
        QCOMPARE(mainform->ToolbarButton9719->Hint(), fileListShown && !ended
                                                          ? QStringLiteral("Hide File List")
                                                          : QStringLiteral("Show File List"));
        // replace() changes the string it is called on, so it works on a copy; otherwise the
        // program's own CurrentFileName would be altered.
        QCOMPARE(QString(CurrentFileName).replace(media, QStringLiteral("$D")), current);
        QStringList requests;
        for (const QString& r : devices->log) {
            // The log may hold other requests as well; only these three kinds are compared.
            if (r.startsWith(QStringLiteral("open ")) || r == u"play" || r == u"close") {
                requests << QString(r).replace(media, QStringLiteral("$D"));
            }
        }
        QCOMPARE(requests, log);
        QCOMPARE(dispfrm->isVisible(), displayShown);
        // The text of this error is not pinned, only that there is exactly one box, with the
        // default caption.
        if (shown == QStringList{"(apply-path error)"}) {
            // The file list's own error, in the default box; the player is not
            // given the file.
            QCOMPARE(boxes->boxes.size(), size_t(1));
            QCOMPARE(boxes->boxes[0].caption, QStringLiteral("Orvid's Media Player"));
            QVERIFY(mainform->MediaPlayer1->FileName.isEmpty());
        } else {
            QCOMPARE(shownBoxes(), shown);
        }
        // These checks need an open device, so rows without an open and the row whose opens fail
        // are left out. On a string list, endsWith() compares the whole last entry.
        if (!log.isEmpty() && !log.endsWith(QStringLiteral("open $Dbad.mp3"))) {
            QCOMPARE(QString(mainform->MediaPlayer1->FileName).replace(media, QStringLiteral("$D")),
                     current);
            QCOMPARE(mainform->OpenDialog1->InitialDir, media);
            QVERIFY(mainform->MediaPlayer1->DeviceOpen());
            // The bar counts in steps of kSeekBarStepMs, so its end is the length divided by that
            // step, rounded down.
            QCOMPARE(mainform->TrackBar1->Max(),
                     int(mainform->MediaPlayer1->Length() / kSeekBarStepMs));
            QVERIFY(!mainform->ToolbarButton975->isEnabled());
            QVERIFY(mainform->ToolbarButton977->isEnabled());
        }
        // The dialog works after any of it.
        Optionsdlg->Show();
        QVERIFY(Optionsdlg->close());
    }

    void outOfRangeCdWrittenBackAsMinusOne() {
        // 3 is one past the last entry, the smallest number that is out of range.
        store(
            QStringLiteral("\"CD\"=dword:00000003\n\"autostart\"=dword:0\n\"loop\"=dword:0\n"
                           "\"tray\"=dword:0\n\"remfile\"=dword:0\n\"filelist\"=dword:0"));
        start();
        Optionsdlg->Show();
        QVERIFY(Optionsdlg->close());
        QCOMPARE(stored(), QStringList({"CD=-1", "autostart=0", "loop=0", "tray=0", "remfile=0",
                                        "filelist=0"}));
    }

    // Hidden boxes pass their stored values through.
    void hiddenBoxesPassThrough() {
        // The dialog writes all five values from its controls, so a hidden box that was not loaded
        // at the start would reset its stored 1 to 0 here.
        store(
            QStringLiteral("\"CD\"=dword:1\n\"autostart\"=dword:0\n\"loop\"=dword:1\n"
                           "\"tray\"=dword:1\n\"remfile\"=dword:0\n\"filelist\"=dword:0"));
        start();
        Optionsdlg->Show();
        QVERIFY(Optionsdlg->close());
        QCOMPARE(stored(), QStringList({"CD=1", "autostart=0", "loop=1", "tray=1", "remfile=0",
                                        "filelist=0"}));
    }

    // Shutdown: "filename" only while Remember Filename is ticked, then
    // "filelist", then the dialog's five.
    void shutdownWrites_data() {
        QTest::addColumn<QString>("values");  // stored before the start; empty: first run
        QTest::addColumn<bool>("remember");   // the box at shutdown
        QTest::addColumn<bool>("showList");
        QTest::addColumn<QStringList>("expected");
        // The file does not exist yet, so the list shows the order of writing: "filename",
        // "filelist", then the five of the dialog.
        QTest::newRow("first run, remember ticked without closing the dialog")
            << "" << true << false
            << QStringList{"filename=$Dc.mpg", "filelist=0", "CD=0",     "autostart=0",
                           "loop=0",           "tray=0",     "remfile=1"};
        QTest::newRow("first run, remember clear")
            << "" << false << true
            << QStringList{"filelist=1", "CD=0", "autostart=0", "loop=0", "tray=0", "remfile=0"};
        // Here the key already has its values, so they keep their stored order. "filename" still
        // names a.mp3 although c.mpg was played, as clearing the box stops the writing but does
        // not delete the value.
        QTest::newRow("remember cleared keeps the older filename")
            << "\"CD\"=dword:0\n\"autostart\"=dword:0\n\"loop\"=dword:0\n\"tray\"=dword:0\n"
               "\"remfile\"=dword:1\n\"filelist\"=dword:0\n\"filename\"=\"$Da.mp3\""
            << false << false
            << QStringList{"CD=0",      "autostart=0", "loop=0",          "tray=0",
                           "remfile=0", "filelist=0",  "filename=$Da.mp3"};
    }
    void shutdownWrites() {
        QFETCH(QString, values);
        QFETCH(bool, remember);
        QFETCH(bool, showList);
        QFETCH(QStringList, expected);
        if (!values.isEmpty()) {
            store(values);
        }
        start();
        // The user plays another file, sets the box and leaves.
        filelist->FileListBox1->ApplyFilePath(media + QStringLiteral("c.mpg"));
        QCOMPARE(CurrentFileName, media + QStringLiteral("c.mpg"));
        // The box is set without closing the dialog, so its new state can only reach the file
        // through the main window's close.
        Optionsdlg->CheckBox4->setChecked(remember);
        filelist->setVisible(showList);
        mainform->show();
        QVERIFY(mainform->close());
        QVERIFY(!mainform->isVisible());
        QCOMPARE(stored(), expected);
        QCOMPARE(shownBoxes(), QStringList());
    }

    // Every orderly end writes the windows as they are on screen, whichever
    // road it takes; the file list window was shown first, so a quit that
    // closed the windows in their own order would hide it before the main
    // window's close wrote it.
    void everyOrderlyEndWritesWhatIsShown_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("shown");
        for (const bool shown : {true, false}) {
            const char* suffix = shown ? ", list shown" : ", list hidden";
            // (The signals, which end the process's road once, are tried on
            // the built program in test_ends_e2e.)
            for (const char* road : {"application quit", "main window close", "player close"}) {
                // Builds names such as "player close, list hidden". newRow() copies the name, so
                // the temporary byte array may go away after the statement.
                QTest::newRow((QByteArray(road) + suffix).constData())
                    << QString::fromLatin1(road) << shown;
            }
        }
    }
    void everyOrderlyEndWritesWhatIsShown() {
        QFETCH(QString, road);
        QFETCH(bool, shown);
        store(QStringLiteral("\"CD\"=dword:0\n\"autostart\"=dword:0\n\"loop\"=dword:0\n"
                             "\"tray\"=dword:0\n\"remfile\"=dword:1\n\"filelist\"=dword:%1\n"
                             "\"filename\"=\"$Da.mp3\"")
                  .arg(shown ? 1 : 0));
        ResetSharedState();
        // Not made through start(), because this case needs the second option set.
        session = std::make_unique<PlayerSession>(*devices, PlayerSession::Options{false, true});
        QCOMPARE(filelist->isVisible(), shown);
        boxes->clear();
        // The timer is queued before the event loop runs and fires as soon as it does, so the
        // program is ended from inside exec(), as in real use. The lambda copies road, since it
        // runs after this statement.
        QTimer::singleShot(0, qApp, [road] {
            if (road == QStringLiteral("application quit")) {
                QApplication::quit();
            } else if (road == QStringLiteral("main window close")) {
                mainform->close();
            } else {
                PlayerService::Instance()->Close();
            }
        });
        // If a road does not end the loop, this does after 20 seconds with code 2, so the next
        // check fails instead of the run hanging.
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(stored(), QStringList({"CD=0", "autostart=0", "loop=0", "tray=0", "remfile=1",
                                        shown ? "filelist=1" : "filelist=0", "filename=$Da.mp3"}));
        QCOMPARE(shownBoxes(), QStringList());
    }

    // Another player on the same store changes values while this one runs:
    // this player's closes write what it changed and leave the rest to what
    // the store holds, whether the dialog or the main window closes.
    void anotherPlayersChangesAreKept_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("the dialog's close") << false;
        QTest::newRow("the main window's close") << true;
    }
    void anotherPlayersChangesAreKept() {
        QFETCH(bool, mainWindow);
        store(
            QStringLiteral("\"CD\"=dword:0\n\"autostart\"=dword:0\n\"loop\"=dword:0\n"
                           "\"tray\"=dword:0\n\"remfile\"=dword:0\n\"filelist\"=dword:0"));
        start();
        {
            // The other player ticks Remember Filename, shows its file list,
            // picks a CD display and leaves.
            TRegistry other(HKEY_CURRENT_USER, settingsFile);
            QVERIFY(other.OpenKey(settings::kKeyPath.toString(), false));
            other.WriteBool(QStringLiteral("remfile"), true);
            other.WriteBool(QStringLiteral("filelist"), true);
            other.WriteInteger(QStringLiteral("CD"), 1);
            other.WriteString(QStringLiteral("filename"), media + QStringLiteral("a.mp3"));
        }
        // This one ticks Autostart and picks another CD display.
        Optionsdlg->Show();
        Optionsdlg->CheckBox1->setChecked(true);
        Optionsdlg->ComboBox971->setCurrentIndex(2);
        if (mainWindow) {
            mainform->show();
            QVERIFY(mainform->close());
        } else {
            QVERIFY(Optionsdlg->close());
        }
        QCOMPARE(stored(), QStringList({"CD=2", "autostart=1", "loop=0", "tray=0", "remfile=1",
                                        "filelist=1", "filename=$Da.mp3"}));
        QCOMPARE(shownBoxes(), QStringList());
    }

    // A key that lost "filelist" (the program once ended without its
    // orderly close): the remembered file is read, played, and written
    // back whole at the next close, with "filelist" added.
    void missingValueKeepsTheRememberedFile() {
        store(
            QStringLiteral("\"CD\"=dword:1\n\"autostart\"=dword:0\n\"loop\"=dword:0\n"
                           "\"tray\"=dword:0\n\"remfile\"=dword:1\n\"filename\"=\"$Da.mp3\""));
        start();
        QCOMPARE(shownBoxes(),
                 QStringList{"Orvid's Media Player|Failed to get data for 'filelist'."});
        QCOMPARE(CurrentFileName, media + QStringLiteral("a.mp3"));
        // Drops the start-up box, so the last check sees only what the close raises.
        boxes->clear();
        mainform->show();
        QVERIFY(mainform->close());
        QCOMPARE(stored(), QStringList({"CD=1", "autostart=0", "loop=0", "tray=0", "remfile=1",
                                        "filename=$Da.mp3", "filelist=0"}));
        QCOMPARE(shownBoxes(), QStringList());
    }

    // A store that refuses: the write names its value, the remaining
    // writes are skipped and the window stays open.
    void failedWrites_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("text");
        // Each row names the first value its window writes, as that write is the one that fails:
        // "CD" for the dialog, "filelist" for the main window, and "filename" before it when the
        // name is remembered.
        QTest::newRow("dialog") << false << false << "Failed to set data for 'CD'.";
        QTest::newRow("main window") << true << false << "Failed to set data for 'filelist'.";
        QTest::newRow("main window, remember")
            << true << true << "Failed to set data for 'filename'.";
    }
    void failedWrites() {
        QFETCH(bool, mainWindow);
        QFETCH(bool, remember);
        QFETCH(QString, text);
        // The config folder's parent is a regular file: it cannot be made,
        // whatever the user's rights.
        QFile blocker(home->path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Replaces the path set by init() and must come before start(), while the session has yet
        // to work out where its settings file lies.
        qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/blocker/config")).toUtf8());
        start();
        QCOMPARE(Optionsdlg->ComboBox971->currentIndex(), 0);  // first-run defaults, no error
        QCOMPARE(shownBoxes(), QStringList());
        Optionsdlg->CheckBox4->setChecked(remember);
        // Both branches are cast to the common base class, since ?: needs one type for the two
        // form pointers.
        platform::TForm* window = mainWindow ? static_cast<platform::TForm*>(mainform)
                                             : static_cast<platform::TForm*>(Optionsdlg);
        window->Show();
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        // Exactly one box, although more values were still to be written: the first failure ends
        // the round.
        QCOMPARE(shownBoxes(), QStringList{"Orvid's Media Player|" + text});
    }

    // A damaged settings file at start-up: reported with its path and line
    // in the default box, kept aside, and a fresh file at the next close.
    void damagedFileAtStartUp() {
        store(QStringLiteral("\"CD\"=dword:00000001\n\"autostart\"=yes please"));
        QFile f(settingsFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Read before start(), which moves the file aside, so that the kept copy can be compared
        // byte for byte.
        const QByteArray damaged = f.readAll();
        f.close();
        start();
        QCOMPARE(boxes->boxes.size(), size_t(1));
        const QString text = boxes->boxes[0].text;
        QCOMPARE(boxes->boxes[0].caption, QStringLiteral("Orvid's Media Player"));
        QVERIFY2(text.startsWith(QStringLiteral("The settings file \"%1\" cannot be read: line 5: ")
                                     .arg(settingsFile)),
                 qPrintable(text));
        // The end of the kept file's name varies, so it is found by pattern; the box has to
        // mention the name found.
        const QStringList aside =
            QFileInfo(settingsFile)
                .absoluteDir()
                .entryList({QStringLiteral("registry.reg.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(text.contains(aside[0]), qPrintable(text));
        QFile kept(QFileInfo(settingsFile).absolutePath() + u'/' + aside[0]);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        // The sequence went on as for a first run; the dialog writes a fresh file.
        QCOMPARE(Optionsdlg->ComboBox971->currentIndex(), 0);
        QCOMPARE(Optionsdlg->ComboBox971->currentText(), QStringLiteral("Show Clock Time"));
        QVERIFY(!filelist->isVisible());
        Optionsdlg->Show();
        QVERIFY(Optionsdlg->close());
        QCOMPARE(stored(), QStringList({"CD=0", "autostart=0", "loop=0", "tray=0", "remfile=0"}));
        // Still the one box from the start: the close met no damaged file any more.
        QCOMPARE(boxes->boxes.size(), size_t(1));
    }

    // A file damaged while the player runs (here: replaced by a cut-off
    // UTF-16 export, CRLF lines): the dialog's close keeps it aside and
    // writes all five values into a fresh file.
    void damagedFileMetByTheDialogsClose() {
        start();
        QCOMPARE(shownBoxes(), QStringList());
        Optionsdlg->Show();
        // The choices are made before the file is damaged and live only in the controls, so the
        // close has to write them without help from the file.
        Optionsdlg->ComboBox971->setCurrentIndex(2);
        Optionsdlg->CheckBox1->setChecked(true);
        Optionsdlg->CheckBox4->setChecked(true);
        // The text breaks off inside the quoted filename, without closing quote or line end.
        const QString exported =
            QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[") + kKeyFull +
            QStringLiteral("]\r\n\"CD\"=dword:00000001\r\n\"filename\"=\"/home/u/a");
        // The two bytes are the UTF-16 little-endian byte order mark. The loop then adds each
        // character with its low byte first, so W becomes 57 00.
        QByteArray bytes("\xff\xfe");
        for (QChar c : exported) {
            bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        }
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        QFile f(settingsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QVERIFY(Optionsdlg->close());
        // CD is the 2 chosen in the dialog, not the 1 of the damaged file, and the broken
        // "filename" is not carried over.
        QCOMPARE(stored(), QStringList({"CD=2", "autostart=1", "loop=0", "tray=0", "remfile=1"}));
        // Unlike at start-up, the damage is dealt with here without a box.
        QCOMPARE(shownBoxes(), QStringList());
        const QStringList aside =
            QFileInfo(settingsFile)
                .absoluteDir()
                .entryList({QStringLiteral("registry.reg.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(settingsFile).absolutePath() + u'/' + aside[0]);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }
};

// Makes a QApplication before the tests run, which widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestOptions)
#include "test_options.moc"
