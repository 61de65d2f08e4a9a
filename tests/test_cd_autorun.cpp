// The autorun switch of the CD notifier against a real GSettings keyfile in
// a private XDG_CONFIG_HOME, read back with the gsettings tool; and, in a
// child process without the schema, that nothing is ever written.
#include <gio/gio.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "cd/autorun.h"
#include "cd/cdevents.h"

namespace {

const char* const kSchema = "org.gnome.desktop.media-handling";
const char* const kChildFlag = "--without-schema";

// Sets the key through a settings object of its own (the test's setup).
void setNever(bool never) {
    GSettings* settings = g_settings_new(kSchema);
    g_settings_set_boolean(settings, "autorun-never", never ? TRUE : FALSE);
    g_settings_sync();
    g_object_unref(settings);
}

// The key as another program reads it from the keyfile.
QString readNever() {
    QProcess gsettings;
    gsettings.start(
        QStringLiteral("gsettings"),
        {QStringLiteral("get"), QString::fromLatin1(kSchema), QStringLiteral("autorun-never")});
    if (!gsettings.waitForFinished(60000) || gsettings.exitCode() != 0) {
        return QStringLiteral("(gsettings failed: %1)")
            .arg(QString::fromLocal8Bit(gsettings.readAllStandardError()));
    }
    return QString::fromLatin1(gsettings.readAllStandardOutput()).trimmed();
}

// The child: no schema anywhere. Nothing may be read or written.
int runWithoutSchema() {
    AutorunSwitch probe;
    if (probe.recordedNever()) {
        return 2;
    }
    {
        TCDEvents events(nullptr, QStringLiteral("CDEvents1"));
        events.setOptions({.AutoRun = true, .AutoReset = true});
    }
    return 0;
}

}  // namespace

class TestCdAutorun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(qgetenv("GSETTINGS_BACKEND"), QByteArray("keyfile"));
        QVERIFY(QFile::exists(QStringLiteral("/usr/share/glib-2.0/schemas/") +
                              QString::fromLatin1(kSchema) + QStringLiteral(".gschema.xml")));
    }

    void switchesOnAndRestores_data() {
        QTest::addColumn<bool>("never");
        QTest::addColumn<bool>("autoReset");
        QTest::addColumn<QString>("atExit");
        QTest::newRow("autorun off, reset") << true << true << "true";
        QTest::newRow("autorun on, reset") << false << true << "false";
        QTest::newRow("autorun off, no reset") << true << false << "false";
    }

    void switchesOnAndRestores() {
        QFETCH(bool, never);
        QFETCH(bool, autoReset);
        QFETCH(QString, atExit);
        setNever(never);
        QCOMPARE(readNever(), never ? QStringLiteral("true") : QStringLiteral("false"));
        {
            TCDEvents events(nullptr, QStringLiteral("CDEvents1"));
            // Creation only records.
            QCOMPARE(readNever(), never ? QStringLiteral("true") : QStringLiteral("false"));
            events.setOptions({.AutoRun = true, .AutoReset = autoReset});
            QCOMPARE(readNever(), QStringLiteral("false"));
        }
        QCOMPARE(readNever(), atExit);
    }

    void recordsAtCreation() {
        setNever(true);
        auto events = std::make_unique<TCDEvents>(nullptr);
        events->setOptions({.AutoRun = true, .AutoReset = true});
        // Changed by someone else meanwhile: the recorded value still wins.
        setNever(false);
        events.reset();
        QCOMPARE(readNever(), QStringLiteral("true"));
    }

    void withoutTheSchemaNothingIsWritten() {
        QTemporaryDir empty;
        QTemporaryDir config;
        QVERIFY(empty.isValid() && config.isValid());
        // A keyfile with a value the child must leave alone.
        const QString keyfile = config.filePath(QStringLiteral("glib-2.0/settings/keyfile"));
        QVERIFY(QDir().mkpath(QFileInfo(keyfile).path()));
        const QByteArray before = "[org/gnome/desktop/media-handling]\nautorun-never=true\n";
        {
            QFile f(keyfile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_DIRS"), empty.path());
        env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), empty.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QFile f(keyfile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(QDir(QFileInfo(keyfile).path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("keyfile")});
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0) {
        return runWithoutSchema();
    }
    TestCdAutorun test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cd_autorun.moc"
