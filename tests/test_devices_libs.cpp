// Missing media libraries are named. libmpv and libfluidsynth are opened on
// first use; a copy that lacks a function the player calls, or one that
// cannot be loaded at all, makes the device's open fail, and standard error
// says once which library and why. The libraries are shadowed for a child
// process with LD_LIBRARY_PATH and stubs built here with the same sonames.
#include <dlfcn.h>
#include <fluidsynth.h>
#include <malloc.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "devices/devices.h"
#include "media/mediadevice.h"
#include "media/mpv/mpvclient.h"
#include "system/errors.h"
#include "system/lazylibrary.h"
#include "tests/loadedlibrary.h"

namespace {

constexpr const char* kChildVariable = "OMP_LIBS_CHILD";
// Set in the child: each line names libsoxr when it is loaded once the
// file has opened (the engine opens it on first use).
constexpr const char* kLoadedVariable = "OMP_LIBS_LOADED";

QString LoadedOnFirstUse() {
    return LibraryLoaded("libsoxr.so.0") ? QStringLiteral("libsoxr.so.0") : QString();
}

// In the child: opens each file named in the variable (':'-separated) and
// prints "refused <message> | <cause>" or "opened" for each.
int OpenEach(const char* files) {
    auto devices = platform::CreateSystemDevices();
    const bool showLoaded = std::getenv(kLoadedVariable) != nullptr;
    for (const QString& file : QString::fromLocal8Bit(files).split(u':')) {
        try {
            devices->open(TMPDeviceTypes::dtAutoSelect, file);
            std::printf("opened");
        } catch (const EError& e) {
            std::printf("refused %s | %s", qPrintable(e.message()), qPrintable(e.cause()));
        }
        std::printf("%s\n",
                    showLoaded ? qPrintable(QStringLiteral(": ") + LoadedOnFirstUse()) : "");
    }
    std::fflush(stdout);
    return 0;
}

// KiB of this process resident in the mappings of the file whose path ends so.
long ResidentKib(const QByteArray& pathEnd) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    long kib = 0;
    bool inFile = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        if (!first.endsWith(':')) {
            inFile = line.trimmed().endsWith(pathEnd);  // a mapping's first line
        } else if (inFile && first == "Rss:") {
            kib += line.mid(4).trimmed().split(' ').value(0).toLong();
        }
    }
    return kib;
}

bool Run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    const bool ok =
        p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out) {
        *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    }
    return ok;
}

}  // namespace

class TestDevicesLibs : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Builds a shared object with this soname from C source into folder.
    void buildStub(const QString& folder, const QString& soname, const QByteArray& source,
                   const QStringList& extra = {}) {
        QVERIFY(QDir().mkpath(folder));
        const QString c = folder + u'/' + soname + QStringLiteral(".c");
        QFile f(c);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(source);
        f.close();
        QString out;
        QVERIFY2(Run(QStringLiteral("cc"),
                     QStringList{QStringLiteral("-shared"), QStringLiteral("-fPIC"),
                                 QStringLiteral("-Wl,-soname,") + soname, QStringLiteral("-o"),
                                 folder + u'/' + soname, c} +
                         extra,
                     &out),
                 qPrintable(out));
    }

    // Runs this test program as the child over files, with libraries from folder.
    QString child(const QString& folder, const QStringList& files, QString* err,
                  bool showLoaded = false) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), folder);
        env.insert(QString::fromLatin1(kChildVariable), files.join(u':'));
        if (showLoaded) {
            env.insert(QString::fromLatin1(kLoadedVariable), QStringLiteral("1"));
        }
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            return QStringLiteral("child failed: ") +
                   QString::fromLocal8Bit(p.readAllStandardError());
        }
        *err = QString::fromLocal8Bit(p.readAllStandardError());
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QString out;
        QVERIFY2(Run(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=duration=1", path(QStringLiteral("tone.mp3"))},
                     &out),
                 qPrintable(out));
        // AAC, which the sound engine leaves to libmpv.
        const QString aac =
            QStringLiteral("-nostdin -loglevel error -y -f lavfi -i sine=duration=1 -c:a aac");
        QVERIFY2(Run(QStringLiteral("ffmpeg"),
                     aac.split(u' ') + QStringList{path(QStringLiteral("tone.m4a"))}, &out),
                 qPrintable(out));
        QVERIFY2(Run(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=duration=1", path(QStringLiteral("tone.wav"))},
                     &out),
                 qPrintable(out));
        // MPEG audio joined from pieces of two rates: the first is resampled.
        QVERIFY2(Run(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=duration=1:sample_rate=22050", path(QStringLiteral("low.mp3"))},
                     &out),
                 qPrintable(out));
        {
            QFile joined(path(QStringLiteral("joined.mp3")));
            QFile low(path(QStringLiteral("low.mp3")));
            QFile high(path(QStringLiteral("tone.mp3")));
            QVERIFY(joined.open(QIODevice::WriteOnly) && low.open(QIODevice::ReadOnly) &&
                    high.open(QIODevice::ReadOnly));
            joined.write(low.readAll() + high.readAll());
        }
        // The smallest MIDI file: one track, one end-of-track event.
        QFile song(path(QStringLiteral("song.mid")));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write(QByteArray("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk\0\0\0\4\0\xff\x2f\0", 26));
    }

    // A library by a name nobody has: not usable, and the reason names it.
    void absentLibrary() {
        platform::LazyLibrary library("libomp-absent.so.7", "libomp-absent.so", {"f"});
        QVERIFY(!library.available());
        QVERIFY(library.failure().find("libomp-absent.so.7") != std::string::npos);
        QVERIFY(library.function<void (*)()>(0) == nullptr);
    }

    // A library that another one brings and that cannot be closed (libmpv's
    // C++ and NODELETE libraries) stays mapped after the unload; the pages
    // of it that ran are handed back at every unload, not only at the
    // first: the next open finds it already mapped.
    void stayingLibraryHandedBackAtEveryUnload() {
        const QString folder = path(QStringLiteral("staying"));
        // 2 MiB of constants, in the file and read-only.
        buildStub(folder, QStringLiteral("libomp-staying.so.1"),
                  "const unsigned char omp_table[2 << 20] = {1};\n"
                  "long omp_sum(void) {\n"
                  "    long s = 0;\n"
                  "    for (unsigned i = 0; i < sizeof omp_table; i += 4096) s += omp_table[i];\n"
                  "    return s;\n"
                  "}\n",
                  {QStringLiteral("-Wl,-z,nodelete")});
        buildStub(
            folder, QStringLiteral("libomp-bringer.so.1"),
            "long omp_sum(void);\n"
            "long omp_touch(void) { return omp_sum(); }\n",
            {QStringLiteral("-L") + folder, QStringLiteral("-Wl,--no-as-needed"),
             QStringLiteral("-l:libomp-staying.so.1"), QStringLiteral("-Wl,-rpath,") + folder});
        const std::string bringer = (folder + QStringLiteral("/libomp-bringer.so.1")).toStdString();
        const QByteArray staying = "/libomp-staying.so.1";
        platform::LazyLibrary library(bringer.c_str(), bringer.c_str(), {"omp_touch"});
        for (int load = 1; load <= 3; ++load) {
            const auto touch = library.function<long (*)()>(0);
            QVERIFY2(touch, library.failure().c_str());
            QCOMPARE(touch(), 1L);
            QVERIFY2(ResidentKib(staying) >= 1024,
                     qPrintable(QStringLiteral("load %1: %2 KiB resident before the unload")
                                    .arg(load)
                                    .arg(ResidentKib(staying))));
            library.unload();
            QVERIFY(!LibraryLoaded("libomp-bringer.so.1"));
            QVERIFY(LibraryLoaded("libomp-staying.so.1"));
            QVERIFY2(ResidentKib(staying) < 64,
                     qPrintable(QStringLiteral("load %1: %2 KiB resident after the unload")
                                    .arg(load)
                                    .arg(ResidentKib(staying))));
        }
    }

    void shadowed_data() {
        QTest::addColumn<QString>("soname");
        QTest::addColumn<QByteArray>("stub");
        QTest::addColumn<bool>("unloadable");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // mpv_create is there, the rest of the client API is not.
        QTest::newRow("libmpv lacking functions")
            << "libmpv.so.2" << QByteArray("void* mpv_create(void) { return 0; }\n") << false
            << "tone.m4a"
            << "undefined symbol";
        QTest::newRow("libmpv that cannot be loaded")
            << "libmpv.so.2" << QByteArray("int omp_stub;\n") << true << "tone.m4a"
            << "libomp-gone.so.1";
        QTest::newRow("libfluidsynth lacking functions")
            << "libfluidsynth.so.3" << QByteArray("void* new_fluid_settings(void) { return 0; }\n")
            << false << "song.mid"
            << "undefined symbol";
        QTest::newRow("libfluidsynth that cannot be loaded")
            << "libfluidsynth.so.3" << QByteArray("int omp_stub;\n") << true << "song.mid"
            << "libomp-gone.so.1";
    }

    // Two opens: both refused with the cause naming the library; standard
    // error names it once.
    void shadowed() {
        QFETCH(QString, soname);
        QFETCH(QByteArray, stub);
        QFETCH(bool, unloadable);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const QString folder =
            path(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QStringList extra;
        if (unloadable) {
            // Needs a library that is gone by the time the stub is loaded.
            buildStub(folder, QStringLiteral("libomp-gone.so.1"), "int omp_gone;\n");
            extra = {QStringLiteral("-L") + folder, QStringLiteral("-Wl,--no-as-needed"),
                     QStringLiteral("-l:libomp-gone.so.1")};
        }
        buildStub(folder, soname, stub, extra);
        // The development name too, which the loader tries next.
        QVERIFY(QFile::link(soname, folder + u'/' + soname.left(soname.indexOf(".so") + 3)));
        if (unloadable) {
            QVERIFY(QFile::remove(folder + QStringLiteral("/libomp-gone.so.1")));
        }
        QString err;
        const QString out = child(folder, {path(file), path(file)}, &err);
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines) {
            QVERIFY2(line.startsWith(QStringLiteral("refused ") + texts::kMediaDriverFailed),
                     qPrintable(line));
            QVERIFY2(line.contains(soname) || line.contains(reason), qPrintable(line));
            QVERIFY2(line.contains(reason), qPrintable(line));
        }
        QCOMPARE(err.count(soname + QStringLiteral(" cannot be used")), 1);
        QVERIFY2(err.contains(reason), qPrintable(err));
    }

    // The same child with the system's libraries opens the files.
    // libmpv is closed with its last handle and opened again with the next;
    // what the libraries it brings allocate as they start is not lost with
    // each load (GnuTLS's start lost some 100 KiB a load, pixman's 10).
    void libmpvReloadsWithoutLoss() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator keeps the heap's figures to itself");
#endif
        const auto loadAndClose = [] {
            { const platform::MpvClient client(QStringLiteral("reload"), {{"ao", "null"}}); }
            // The handle goes on a thread of its own; the library with it.
            QTRY_VERIFY_WITH_TIMEOUT(!LibraryLoaded("libmpv.so.2"), 5000);
        };
        loadAndClose();
        loadAndClose();
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        constexpr int kLoads = 4;
        for (int i = 0; i < kLoads; ++i) {
            loadAndClose();
        }
        malloc_trim(0);
        const size_t after = mallinfo2().uordblks;
        const qint64 perLoad = (qint64(after) - qint64(before)) / kLoads;
        QVERIFY2(perLoad < 30 * 1024,
                 qPrintable(QStringLiteral("%1 bytes lost a load").arg(perLoad)));
    }

    // libsoxr is not loaded until a stream needs a resampler: an MP3 of
    // one rate, or a WAV, does not.
    void loadedOnFirstUse() {
        QString err;
        const QString out =
            child(QString(),
                  {path(QStringLiteral("tone.mp3")), path(QStringLiteral("tone.wav")),
                   path(QStringLiteral("joined.mp3"))},
                  &err, true);
        QCOMPARE(out.trimmed(), QStringLiteral("opened: \nopened: \nopened: libsoxr.so.0"));
        QVERIFY2(!err.contains(QStringLiteral("cannot be used")), qPrintable(err));
    }

    // A synthesizer made and deleted loses nothing: libinstpatch, which
    // FluidSynth starts with each one and ends with its deletion, lost some
    // 3 KiB each time (the GObject parameters its start makes).
    void synthesizersWithoutLoss() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator keeps the heap's figures to itself");
#endif
        const auto makeAndDelete = [] {
            fluid_settings_t* settings = new_fluid_settings();
            QVERIFY(settings);
            fluid_synth_t* synth = new_fluid_synth(settings);
            QVERIFY(synth);
            delete_fluid_synth(synth);
            delete_fluid_settings(settings);
        };
        makeAndDelete();
        makeAndDelete();
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        constexpr int kSynths = 8;
        for (int i = 0; i < kSynths; ++i) {
            makeAndDelete();
        }
        malloc_trim(0);
        const qint64 perSynth = (qint64(mallinfo2().uordblks) - qint64(before)) / kSynths;
        QVERIFY2(perSynth < 512,
                 qPrintable(QStringLiteral("%1 bytes lost a synthesizer").arg(perSynth)));
    }

    void systemLibraries() {
        QString err;
        const QString out = child(
            QString(), {path(QStringLiteral("tone.mp3")), path(QStringLiteral("tone.m4a"))}, &err);
        QCOMPARE(out.trimmed(), QStringLiteral("opened\nopened"));
        QVERIFY2(!err.contains(QStringLiteral("cannot be used")), qPrintable(err));
    }
};

int main(int argc, char** argv) {
    if (const char* files = std::getenv(kChildVariable)) {
        QCoreApplication app(argc, argv);
        return OpenEach(files);
    }
    QCoreApplication app(argc, argv);
    TestDevicesLibs test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_devices_libs.moc"
