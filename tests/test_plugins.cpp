// Add-ons beside the program: presence detection and the launch row, the
// plugin loader's checks and calls, the Update action, the viewer launch,
// and the host exports as plugins call them. Real shared objects (built from
// tests/data/plugins) in real program folders; this test program plays the
// host and exports Trigger, GetVersion and GetFileName itself.
#include <dlfcn.h>
#include <link.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/forms.h"
#include "browser/listboxes.h"
#include "plugins/include/orvids/plugin.h"
#include "plugins/plugins.h"
#include "system/paths.h"
#include "tests/testsupport.h"

namespace {

// Every shared object loaded in the process, by path.
QStringList loadedModules() {
    // The callback returns 0 for each object because dl_iterate_phdr stops at the first non-zero
    // result. The main program is reported with an empty name, so the name test leaves it out.
    QStringList paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name) {
                static_cast<QStringList*>(data)->append(QFile::decodeName(info->dlpi_name));
            }
            return 0;
        },
        &paths);
    return paths;
}

// An exact, case-sensitive match on the path the loader recorded, so pass the path with the letter
// case of the real file, as lenzorCalledOnEveryClick does.
bool isLoaded(const QString& path) {
    return loadedModules().contains(path);
}

// A function of a plugin that is loaded already; null when it is not.
template <class Fn>
Fn probe(const QString& path, const char* name) {
    // RTLD_NOLOAD gives a handle only if the library is resident already, so asking about a plugin
    // can't load it and spoil a test about loading. The handle is never closed, so a successful
    // probe also keeps the library in the process.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

int probeCalls(const QString& path) {
    // The result -1 means the library isn't loaded or has no ProbeCalls, while 0 means it is
    // loaded and was never called. Tests that expect 0 therefore also prove that the counter could
    // be reached.
    auto fn = probe<int (*)()>(path, "ProbeCalls");
    return fn ? fn() : -1;
}

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

}  // namespace

// QtTest runs the private slots in the order they are declared, and loaded libraries outlive the
// test that loaded them, so the order matters here. A test normally calls start() with its files,
// acts through the main form or RunUpdatePlugin, then reads boxes(), the fake devices' log and the
// probes' own counters. cleanup() drops the session between tests and between data rows.
class TestPlugins : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;
    // Canonical, with symbolic links resolved, because paths built from it are compared as text
    // with what the loader, the file list and a shell's pwd report.
    QString root;
    QString folder;  // the program folder of the current test
    QString savedCwd;
    // Goes up by one in each start(), before use, so the first folder is prog1. The new path gives
    // a test its own copy of a plugin, with counters at zero, even though copies from earlier
    // tests may still be loaded.
    int folders = 0;
    std::unique_ptr<FakeSession> session;

    // What a program folder holds: file name -> "probe:<name>" for a built
    // probe, "example:<name>" for an example plugin, "text", "dir", or
    // "script:<body>" for an executable shell script.
    using Files = QList<QPair<QString, QString>>;

    // A failed check in here records the failure and returns from put only; start() carries on
    // with its next step.
    void put(const QString& name, const QString& kind) {
        const QString path = folder + name;
        if (kind.startsWith(u"probe:") || kind.startsWith(u"example:")) {
            const QString dir =
                kind.startsWith(u"probe:") ? env("OMP_PLUGIN_PROBES") : env("OMP_EXAMPLES");
            // section from field 1 keeps everything after the first colon, so "probe:good.so"
            // gives "good.so".
            const QString source = dir + u'/' + kind.section(u':', 1);
            // A real copy, not a link: the loader recognises one file under two names as the same
            // library, and a linked plugin would share its counters with earlier tests.
            // QFile::copy also refuses to overwrite, so a name can appear only once in a folder.
            QVERIFY2(QFile::copy(source, path), qPrintable(source));
        } else if (kind == u"dir") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind.startsWith(u"script:")) {
                // Only the first colon separates kind from body, so a script may contain more
                // colons. The owner's execute permission is what lets the file be started as a
                // program.
                f.write("#!/bin/sh\n" + kind.section(u':', 1).toUtf8() + "\n");
                f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
            } else {
                f.write("this is not a shared object\n");
            }
        }
    }

    // A fresh program folder holding files, and a session started over it.
    void start(const Files& files) {
        folder = root + QStringLiteral("/prog%1/").arg(++folders);
        QVERIFY(QDir().mkpath(folder));
        for (const auto& [name, kind] : files) {
            put(name, kind);
        }
        // The tests read the presence flags right after start(), so the files must be on disk and
        // the folder set before the session is built.
        platform::SetProgramFolder(folder);
        session = std::make_unique<FakeSession>();
    }

    // Creates an empty file and registers a FakeMedium under the same full path, so the file
    // exists on disk and for the fake device. It uses the session, so call it after start(). A
    // failure ends the program through qFatal because QVERIFY's bare return doesn't compile in a
    // function that returns a value.
    QString media(const QString& rel) {
        const QString path = root + u'/' + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            qFatal("cannot create %s", qPrintable(path));
        }
        session->devices.media[path] = FakeMedium{};
        return path;
    }

    // The reference points into the current session and dies with it in cleanup().
    std::vector<platform::MessageBoxRecord>& boxes() { return session->boxes.boxes; }

    static void click(QWidget* w) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        QVERIFY(button);
        // click() runs the connected handlers before it returns, so callers can check boxes and
        // counters on the next line. A disabled button ignores it.
        button->click();
    }

private slots:
    void initTestCase() {
        // If a check in this function fails, QtTest skips the test functions, so a missing probe
        // folder shows up once here and not as many copy errors later.
        QVERIFY(tmp.isValid());
        root = QDir(tmp.path()).canonicalPath();
        savedCwd = QDir::currentPath();
        QVERIFY(!env("OMP_PLUGIN_PROBES").isEmpty());
    }
    void cleanup() {
        // Runs after failed tests too. Dropping the session here means start() never builds a new
        // one while the old one still exists, which a plain make_unique assignment would do. The
        // current folder is restored because some tests move into folders of their own.
        session.reset();
        platform::SetProgramFolder({});
        QDir::setCurrent(savedCwd);
    }

    // First: later tests leave update plugins loaded for good.
    void triggerWithoutTheUpdatePlugin() {
        // The file lies in the program folder but nothing has loaded it, which is the state the
        // first Trigger call needs.
        start({{QStringLiteral("webplug.dll"), QStringLiteral("probe:noentry.so")}});
        const auto loadedBefore = loadedModules();
        for (const QString& m : loadedBefore) {
            // compare gives 0 for equal names, so a module called webplug.dll in any letter case
            // fails the check. This confirms the precondition before Trigger is called.
            QVERIFY2(platform::ExtractFileName(m).compare(u"webplug.dll", Qt::CaseInsensitive),
                     qPrintable(m));
        }
        // Not loaded at all, then loaded without GetName: nothing applied.
        QCOMPARE(QByteArray(Trigger()), QByteArray());
        // The handle is dropped without dlclose, so this library stays loaded for the rest of the
        // run.
        QVERIFY(dlopen(QFile::encodeName(folder + QStringLiteral("webplug.dll")).constData(),
                       RTLD_NOW));
        QCOMPARE(QByteArray(Trigger()), QByteArray());
        QCOMPARE(session->devices.opened, 0);
        QVERIFY(boxes().empty());
    }

    void versionIsOneConstantText() {
        // This test starts no session, so both exports are called without a player behind them.
        const char* first = GetVersion();
        QCOMPARE(QByteArray(first), QByteArray("10"));
        QCOMPARE(GetVersion(), first);
        QCOMPARE(QByteArray(Trigger()), QByteArray());
        QCOMPARE(Trigger(), Trigger());
    }

    void launchRow_data() {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QStringList>("shown");  // launch panels, left to right
        QTest::addColumn<bool>("webplug");
        const QString lib = QStringLiteral("probe:good.so");
        const QString text = QStringLiteral("text");
        const QString p4 = QStringLiteral("Panel4"), p5 = QStringLiteral("Panel5"),
                      p6 = QStringLiteral("Panel6"), p7 = QStringLiteral("Panel7");
        QTest::newRow("nothing beside the program") << Files{} << QStringList{p7} << false;
        QTest::newRow("only the viewer")
            << Files{{QStringLiteral("pictor.exe"), text}} << QStringList{p6, p7} << false;
        QTest::newRow("lens and viewer")
            << Files{{QStringLiteral("lenzor.dll"), lib}, {QStringLiteral("pictor.exe"), text}}
            << QStringList{p5, p6, p7} << false;
        // Linux file names are case-sensitive, so this row passes only if the folder is searched
        // for the name without regard to case.
        QTest::newRow("lens in capitals")
            << Files{{QStringLiteral("LENZOR.DLL"), lib}} << QStringList{p5, p7} << false;
        QTest::newRow("update plugin in mixed case, viewer")
            << Files{{QStringLiteral("WebPlug.Dll"), lib}, {QStringLiteral("Pictor.EXE"), text}}
            << QStringList{p6, p7} << true;
        QTest::newRow("all three") << Files{{QStringLiteral("lenzor.dll"), lib},
                                            {QStringLiteral("pictor.exe"), text},
                                            {QStringLiteral("webplug.dll"), lib}}
                                   << QStringList{p5, p6, p7} << true;
        // An entry with the right name isn't enough: a directory must not count as an add-on.
        QTest::newRow("folders under the add-ons' names")
            << Files{{QStringLiteral("lenzor.dll"), QStringLiteral("dir")},
                     {QStringLiteral("pictor.exe"), QStringLiteral("dir")},
                     {QStringLiteral("webplug.dll"), QStringLiteral("dir")}}
            << QStringList{p7} << false;
        QTest::newRow("pimbrel never shows") << Files{{QStringLiteral("pimbrel.exe"), text},
                                                      {QStringLiteral("pimbrel.dll"), lib},
                                                      {QStringLiteral("Pimbrel"), text}}
                                             << QStringList{p7} << false;
    }
    void launchRow() {
        QFETCH(Files, files);
        QFETCH(QStringList, shown);
        QFETCH(bool, webplug);
        start(files);
        // The list of shown panels also gives the expected flags: Panel5 stands for the lens and
        // Panel6 for the viewer. The update plugin has no panel, hence its own column.
        QCOMPARE(LenzorPresent, shown.contains(u"Panel5"));
        QCOMPARE(PictorPresent, shown.contains(u"Panel6"));
        QCOMPARE(WebplugPresent, webplug);
        QVERIFY(!PimbrelPresent);
        // Panel4 is in no row's list, so the loop requires it to be hidden throughout, and Panel7
        // is in all of them. isHidden reports the widget's own state, so the check works even if
        // the parent window isn't on screen.
        const QList<QPair<QString, QWidget*>> panels = {
            {QStringLiteral("Panel4"), mainform->Panel4},
            {QStringLiteral("Panel5"), mainform->Panel5},
            {QStringLiteral("Panel6"), mainform->Panel6},
            {QStringLiteral("Panel7"), mainform->Panel7}};
        int left = 0;
        for (const auto& [name, panel] : panels) {
            QCOMPARE(panel->isHidden(), !shown.contains(name));
            if (shown.contains(name)) {
                // Shown panels must close up with no gap for hidden ones: left grows only by the
                // widths of panels that are shown.
                QCOMPARE(panel->x(), left);
                left += panel->width();
            }
        }
        // Each panel shown before Panel7 takes 26 pixels. With lens and viewer the list has three
        // entries, so Panel7 starts at 26 * 2 = 52; with nothing beside the program it starts at
        // 0.
        QCOMPARE(mainform->Panel7->x(), 26 * (static_cast<int>(shown.size()) - 1));
        QCOMPARE(mainform->ToolbarButton9715->isHidden(), true);
        QCOMPARE(mainform->ToolbarButton9716->isHidden(), !shown.contains(u"Panel5"));
        QCOMPARE(mainform->ToolbarButton9718->isHidden(), !shown.contains(u"Panel6"));
        QVERIFY(!mainform->ToolbarButton974->isHidden());
        // Without the update plugin this button is disabled, whereas the launch buttons above are
        // hidden.
        QCOMPARE(Optionsdlg->ToolbarButton972->isEnabled(), webplug);
        QVERIFY(boxes().empty());
    }

    void lenzorFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("deleteAfterStart");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("staysLoaded");
        // Three different messages are told apart: the file is gone, the file can't be loaded, and
        // the library loads but lacks the entry point. Only in the last case does the library stay
        // in the process.
        QTest::newRow("deleted after start-up")
            << QStringLiteral("probe:good.so") << true << texts::kPluginNotFound << false;
        QTest::newRow("not a library")
            << QStringLiteral("text") << false << texts::kPluginInitFailed << false;
        QTest::newRow("a dependency missing at load")
            << QStringLiteral("probe:unresolved.so") << false << texts::kPluginInitFailed << false;
        QTest::newRow("no entry point")
            << QStringLiteral("probe:noentry.so") << false << texts::kPluginError << true;
        QTest::newRow("entry point in other letter case")
            << QStringLiteral("probe:wrongcase.so") << false << texts::kPluginError << true;
    }
    void lenzorFailures() {
        QFETCH(QString, kind);
        QFETCH(bool, deleteAfterStart);
        QFETCH(QString, message);
        QFETCH(bool, staysLoaded);
        start({{QStringLiteral("lenzor.dll"), kind}});
        QVERIFY(LenzorPresent);
        const QString lib = folder + QStringLiteral("lenzor.dll");
        // The file goes after the session has found it, so the button is still there and the click
        // itself has to notice the loss.
        if (deleteAfterStart) {
            QVERIFY(QFile::remove(lib));
        }
        click(mainform->ToolbarButton9716);
        QCOMPARE(boxes().size(), size_t{1});
        QCOMPARE(boxes()[0].caption, QStringLiteral("Error"));
        QCOMPARE(boxes()[0].text, message);
        // The log line names the library (or the loader's reason, which does).
        QVERIFY2(boxes()[0].cause.contains(QLatin1String("lenzor.dll")),
                 qPrintable(boxes()[0].cause));
        // The path and entry name are recorded on failure too, so they are set before the outcome
        // of the load is known.
        QCOMPARE(PluginPath, lib);
        QCOMPARE(PluginEntry, QStringLiteral("Startplugin"));
        QCOMPARE(isLoaded(lib), staysLoaded);
        if (staysLoaded) {
            QCOMPARE(probeCalls(lib), 0);
        }
        // A failed launch must not take the button away; the user can click again.
        QVERIFY(!mainform->ToolbarButton9716->isHidden());
    }

    void lenzorCalledOnEveryClick_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("as spelt") << QStringLiteral("lenzor.dll");
        QTest::newRow("in capitals") << QStringLiteral("LENZOR.DLL");
    }
    void lenzorCalledOnEveryClick() {
        QFETCH(QString, fileName);
        start({{fileName, QStringLiteral("probe:good.so")}});
        click(mainform->ToolbarButton9716);
        click(mainform->ToolbarButton9716);
        QVERIFY(boxes().empty());
        // The loader knows the file by its name on disk, while PluginPath keeps the lower-case
        // spelling whatever the file is called. In the capitals row these are LENZOR.DLL and
        // lenzor.dll.
        const QString lib = folder + fileName;
        QCOMPARE(probeCalls(lib), 2);
        // Two calls in one loaded copy: the second click must reuse the library, or the counter
        // wouldn't reach 2.
        QCOMPARE(loadedModules().count(lib), 1);
        QCOMPARE(PluginPath, folder + QStringLiteral("lenzor.dll"));
    }

    void errorInsidePluginReachesTheDefaultBox() {
        start({{QStringLiteral("lenzor.dll"), QStringLiteral("probe:throws.so")}});
        click(mainform->ToolbarButton9716);
        click(mainform->ToolbarButton9716);
        QCOMPARE(boxes().size(), size_t{2});
        // An error thrown by the plugin's own code appears under the application title, unlike
        // loader failures, whose caption is "Error". The first error must not block the second
        // click, hence two boxes and two calls.
        for (const auto& box : boxes()) {
            QCOMPARE(box.caption, texts::kAppTitle);
            QCOMPARE(box.text, QStringLiteral("The lens is cracked."));
        }
        QCOMPARE(probeCalls(folder + QStringLiteral("lenzor.dll")), 2);
    }

    // Decoys in the current folder, another folder and on LD_LIBRARY_PATH
    // (set for this test) are never loaded instead of the program's own.
    void onlyTheProgramFoldersPlugin_data() {
        QTest::addColumn<bool>("own");
        QTest::newRow("own lens") << true;
        QTest::newRow("own lens gone after start-up") << false;
    }
    void onlyTheProgramFoldersPlugin() {
        QFETCH(bool, own);
        const QString decoys = env("OMP_PLUGIN_DECOYS");
        // The dynamic loader reads LD_LIBRARY_PATH when the process starts, so setting it here
        // would come too late. The test can only confirm that it was started with the decoys on
        // the path.
        QVERIFY(env("LD_LIBRARY_PATH").contains(decoys));
        // start() hasn't run yet, so the number is that of the previous folder: after prog20 this
        // makes cwd20 beside prog21. It is still unique per row, because each row calls start()
        // once.
        const QString cwd = root + QStringLiteral("/cwd%1").arg(folders);
        QVERIFY(QDir().mkpath(cwd));
        QVERIFY(QFile::copy(decoys + QStringLiteral("/lenzor.dll"),
                            cwd + QStringLiteral("/lenzor.dll")));
        QVERIFY(QDir::setCurrent(cwd));
        start({{QStringLiteral("lenzor.dll"), QStringLiteral("probe:good.so")}});
        const QString lib = folder + QStringLiteral("lenzor.dll");
        if (!own) {
            QVERIFY(QFile::remove(lib));
        }
        click(mainform->ToolbarButton9716);
        // Checked in both rows. With its own lens deleted, the player must report the missing file
        // and not fall back to a library of the same name found elsewhere.
        for (const QString& m : loadedModules()) {
            QVERIFY2(!m.startsWith(cwd) && !m.startsWith(decoys), qPrintable(m));
        }
        if (own) {
            QVERIFY(boxes().empty());
            QCOMPARE(probeCalls(lib), 1);
        } else {
            QCOMPARE(boxes().size(), size_t{1});
            QCOMPARE(boxes()[0].text, texts::kPluginNotFound);
        }
    }

    void updateAction_data() {
        QTest::addColumn<QString>("kind");  // "webplug.dll"; empty: none
        QTest::addColumn<QString>("message");
        // This row and "calls Update" both expect no message; the empty kind tells them apart and
        // means that no file is put in the folder.
        QTest::newRow("no update plugin") << QString() << QString();
        QTest::newRow("without Update")
            << QStringLiteral("probe:noentry.so") << texts::kPluginError;
        QTest::newRow("not a library") << QStringLiteral("text") << texts::kPluginInitFailed;
        QTest::newRow("calls Update") << QStringLiteral("probe:good.so") << QString();
    }
    void updateAction() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Files files;
        if (!kind.isEmpty()) {
            files.append({QStringLiteral("webplug.dll"), kind});
        }
        start(files);
        // Each box notes whether the player was minimised when it came.
        QList<bool> minimisedAtBox;
        // This sink refers to local variables, so it must not outlive the function. It still
        // forwards to boxes(), so the checks below work as usual.
        platform::SetMessageBoxSink([&](const platform::MessageBoxRecord& r) {
            minimisedAtBox << mainform->isMinimized();
            boxes().push_back(r);
        });
        platform::Guard([] { RunUpdatePlugin(); });
        // The plain sink goes back before the first check, because a failing QCOMPARE returns at
        // once and would leave the sink pointing at dead locals.
        platform::SetMessageBoxSink(
            [this](const platform::MessageBoxRecord& r) { boxes().push_back(r); });

        // The player is minimised whenever the plugin file exists, even if loading it then fails.
        // Without the file the action leaves the window alone.
        QCOMPARE(mainform->isMinimized(), !kind.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(boxes().empty());
        } else {
            QCOMPARE(boxes().size(), size_t{1});
            QCOMPARE(boxes()[0].caption, QStringLiteral("Error"));
            QCOMPARE(boxes()[0].text, message);
            // The single true shows the order: the window was already minimised when the error box
            // came.
            QCOMPARE(minimisedAtBox, QList<bool>{true});
        }
        if (kind.isEmpty()) {
            QCOMPARE(PluginPath, QString());
        } else {
            QCOMPARE(PluginPath, folder + QStringLiteral("webplug.dll"));
            QCOMPARE(PluginEntry, QStringLiteral("Update"));
        }
        if (kind == u"probe:good.so") {
            QCOMPARE(probeCalls(PluginPath), 1);
        }
    }

    // The update plugin hands the player a name through Trigger.
    void triggerFromUpdate_data() {
        QTest::addColumn<QString>("selected");  // in the file list before; may be empty
        QTest::addColumn<QString>("name");      // what GetName gives; "<null>" for NULL
        QTest::addColumn<QString>("expected");  // the file list's file afterwards
        QTest::addColumn<int>("opens");         // new opens on the device
        QTest::addColumn<bool>("errorBox");
        QTest::newRow("empty name") << QString() << QString() << QString() << 0 << false;
        // QFETCH delivers a QString, which can't stand for a C null pointer clearly, so the marker
        // text keeps this case apart from the empty name above.
        QTest::newRow("null name") << QStringLiteral("music/a.mp3") << QStringLiteral("<null>")
                                   << QStringLiteral("music/a.mp3") << 0 << false;
        // Names that differ only in case count as the same file: nothing is reopened and the list
        // keeps its own spelling.
        QTest::newRow("already selected, other case")
            << QStringLiteral("music/a.mp3") << QStringLiteral("MUSIC/A.MP3")
            << QStringLiteral("music/a.mp3") << 0 << false;
        QTest::newRow("playable file in another folder")
            << QStringLiteral("music/a.mp3") << QStringLiteral("elsewhere/song.mp3")
            << QStringLiteral("elsewhere/song.mp3") << 1 << false;
        QTest::newRow("non-ASCII name") << QString() << QStringLiteral("elsewhere/Ça va.mp3")
                                        << QStringLiteral("elsewhere/Ça va.mp3") << 1 << false;
        // The folder is missing as well as the file. The selection must stay as it was, with an
        // error box and no open on the device.
        QTest::newRow("missing file")
            << QStringLiteral("music/a.mp3") << QStringLiteral("music/gone/none.mp3")
            << QStringLiteral("music/a.mp3") << 0 << true;
    }
    void triggerFromUpdate() {
        QFETCH(QString, selected);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(int, opens);
        QFETCH(bool, errorBox);
        start({{QStringLiteral("webplug.dll"), QStringLiteral("probe:webprobe.so")}});
        for (const char* f :
             {"music/a.mp3", "music/b.mp3", "elsewhere/song.mp3", "elsewhere/Ça va.mp3"}) {
            media(QString::fromUtf8(f));
        }
        // Music is a folder of its own; the other folders sit beside it.
        if (!selected.isEmpty()) {
            filelist->FileListBox1->ApplyFilePath(root + u'/' + selected);
            QCOMPARE(filelist->FileListBox1->FileName(), root + u'/' + selected);
        }
        QVERIFY(!filelist->isVisible());
        const QString before = filelist->FileListBox1->FileName();
        // Both baselines are taken after the selection above, so an open caused by selecting a
        // file isn't counted against the plugin.
        const int openedBefore = session->devices.opened;

        // Load the plugin and give it the name, then press Update.
        const QString lib = folder + QStringLiteral("webplug.dll");
        // Loaded ahead of the action so that the name can be set first. The player's own load of
        // the same file then reaches this copy, with the name in place.
        QVERIFY(dlopen(QFile::encodeName(lib).constData(), RTLD_NOW));
        auto setName = probe<void (*)(const char*)>(lib, "ProbeSetName");
        QVERIFY(setName);
        // A named variable keeps the text alive until after the Update call, so the test doesn't
        // depend on whether the plugin copies it.
        const QByteArray bytes =
            name.isEmpty() ? QByteArray() : QFile::encodeName(root + u'/' + name);
        // An empty QByteArray still gives a pointer to an empty string, so the "empty name" row
        // passes "" and only the marker row passes null.
        setName(name == u"<null>" ? nullptr : bytes.constData());
        platform::Guard([] { RunUpdatePlugin(); });

        auto updates = probe<int (*)()>(lib, "ProbeUpdates");
        auto names = probe<int (*)()>(lib, "ProbeNames");
        auto triggeredText = probe<const char* (*)()>(lib, "ProbeTriggered");
        auto version = probe<const char* (*)(int)>(lib, "ProbeVersion");
        QVERIFY(updates && names && triggeredText && version);
        QCOMPARE(updates(), 1);
        // Trigger has to ask the plugin for its name exactly once per update.
        QCOMPARE(names(), 1);
        const char* triggered = triggeredText();
        // The plugin must get empty text back from Trigger, not null, including in the row that
        // raises an error box.
        QVERIFY(triggered);
        QCOMPARE(QByteArray(triggered), QByteArray());
        QCOMPARE(version(0), GetVersion());
        QCOMPARE(version(1), GetVersion());

        // An empty expectation means that the selection is unchanged, so the earlier value is
        // compared.
        QCOMPARE(filelist->FileListBox1->FileName(),
                 expected.isEmpty() ? before : root + u'/' + expected);
        QCOMPARE(session->devices.opened - openedBefore, opens);
        if (opens) {
            QVERIFY(
                session->devices.log.contains(QStringLiteral("open ") + root + u'/' + expected));
            // A new file is not only opened but started: play must be the last thing the device
            // was told.
            QCOMPARE(session->devices.log.last(), QStringLiteral("play"));
        }
        QVERIFY(!filelist->isVisible());
        if (errorBox) {
            QCOMPARE(boxes().size(), size_t{1});
            // A bad name is reported under the application title, not under the "Error" caption
            // that the loader's failures carry.
            QCOMPARE(boxes()[0].caption, texts::kAppTitle);
        } else {
            QVERIFY(boxes().empty());
        }
    }

    // The example plugins against this host.
    void exampleUpdatePlugin() {
        start({{QStringLiteral("webplug.dll"), QStringLiteral("example:webplug.dll")}});
        const QString song = media(QStringLiteral("fetched/news.mp3"));
        QFile list(folder + QStringLiteral("webplug.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The line ends in CR LF on purpose. The selected file must equal the plain path, so a
        // leftover carriage return would fail the test.
        list.write(QFile::encodeName(song) + "\r\n");
        // Closing flushes the buffered line to disk before the plugin runs; the QFile object
        // itself lives on to the end of the test.
        list.close();
        platform::Guard([] { RunUpdatePlugin(); });
        QVERIFY(boxes().empty());
        QCOMPARE(filelist->FileListBox1->FileName(), song);
        QVERIFY(session->devices.log.contains(QStringLiteral("open ") + song));
    }
    void exampleLens() {
        start({{QStringLiteral("lenzor.dll"), QStringLiteral("example:lenzor.dll")}});
        auto lenses = [] {
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // topLevelWidgets also lists hidden windows, so visibility is part of the test.
                // The bool adds 0 or 1.
                n += w->objectName() == u"Lenzor" && w->isVisible();
            }
            return n;
        };
        click(mainform->ToolbarButton9716);
        click(mainform->ToolbarButton9716);
        QVERIFY(boxes().empty());
        // Two clicks must leave one window, not two.
        QCOMPARE(lenses(), 1);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == u"Lenzor") {
                // The 10 in the title is the text that GetVersion returns, so the title shows that
                // the plugin reached the host's export.
                QCOMPARE(w->windowTitle(), QStringLiteral("Lenzor (player 10)"));
                w->hide();
            }
        }
    }

    void viewerLaunch_data() {
        QTest::addColumn<bool>("deleteAfterStart");
        QTest::newRow("started in the current folder") << false;
        QTest::newRow("deleted after start-up") << true;
    }
    void viewerLaunch() {
        QFETCH(bool, deleteAfterStart);
        const QString cwd = root + QStringLiteral("/pictures%1").arg(folders);
        QVERIFY(QDir().mkpath(cwd));
        QVERIFY(QDir::setCurrent(cwd));
        const QString mark = root + QStringLiteral("/viewer%1.txt").arg(folders);
        // The viewer gets no arguments, so the script learns where to write from the environment,
        // which the child process inherits. It must be set before the click.
        qputenv("OMP_VIEWER_MARK", QFile::encodeName(mark));
        // The script writes to a .part file and then renames it. The mark therefore appears with
        // its content complete, and the wait below can't read a half-written file.
        start({{QStringLiteral("Pictor.exe"),
                QStringLiteral("script:{ pwd; echo \"$#\"; } >\"$OMP_VIEWER_MARK.part\" && "
                               "mv \"$OMP_VIEWER_MARK.part\" \"$OMP_VIEWER_MARK\"")}});
        QVERIFY(PictorPresent);
        if (deleteAfterStart) {
            QVERIFY(QFile::remove(folder + QStringLiteral("Pictor.exe")));
        }
        click(mainform->ToolbarButton9718);
        // Unlike the lens, a viewer that has vanished since start-up is passed over without a
        // message.
        QVERIFY(boxes().empty());
        if (deleteAfterStart) {
            QVERIFY(!QFile::exists(mark));
            return;
        }
        // The viewer is a separate process and may still be running when click() returns, so the
        // mark is polled for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 30000);
        QFile f(mark);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The first line is the folder the viewer ran in, which must be the player's current
        // folder and not the program folder. The second is the argument count, 0.
        QCOMPARE(QString::fromUtf8(f.readAll()), cwd + QStringLiteral("\n0\n"));
    }

    // The built player exports the three functions and nothing else.
    void programSymbolTable() {
        const QString program = env("OMP_PROGRAM");
        QVERIFY(QFileInfo(program).isExecutable());
        QProcess nm;
        // -D reads the dynamic symbol table, the one plugins bind against, and --defined-only
        // drops what the program imports. The posix format puts the name first and the type letter
        // second, which the parsing below relies on.
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                        QStringLiteral("--format=posix"), program});
        QVERIFY(nm.waitForFinished(60000));
        QCOMPARE(nm.exitCode(), 0);
        QStringList symbols;
        const QStringList lines = QString::fromUtf8(nm.readAllStandardOutput()).split(u'\n');
        for (const QString& line : lines) {
            const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
            // Lower-case types are local: listed, but nothing binds to them.
            if (fields.size() >= 2 && fields[1] != fields[1].toLower()) {
                // T marks code. An exported variable, or a weak symbol with another capital
                // letter, fails here before the names are compared.
                QCOMPARE(fields[1], QStringLiteral("T"));
                symbols << fields[0];
            }
        }
        // Sorted so that the comparison doesn't depend on the order in which nm prints; the
        // expected list must stay alphabetical too.
        symbols.sort();
        QCOMPARE(symbols, QStringList({QStringLiteral("GetFileName"), QStringLiteral("GetVersion"),
                                       QStringLiteral("Trigger")}));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// Q_OBJECT code to be compiled.
QTEST_MAIN(TestPlugins)
#include "test_plugins.moc"
