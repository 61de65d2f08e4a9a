// The open of the file given at launch, prepared ahead by the system device
// factory: the first open of that same, unchanged file takes what was made;
// another file, another device or a file changed since is opened afresh,
// and a preparation that does not end is never waited for.
//
// The decoders' own opens are watched from outside: the calls that hand
// each library its file (mpg123_open_fd, FLAC__stream_decoder_init_FILE,
// sf_open_fd) are wrapped in this
// program (the devices are the real ones), counted by the file's inode,
// and can be held until released; so is FluidSynth's fopen of a sound
// font.
#include <FLAC/stream_decoder.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mpg123.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "devices/devices.h"
#include "media/sound/soundengine.h"
#include "system/errors.h"
#include "tests/loadedlibrary.h"
#include "tests/runtool.h"

namespace {

std::mutex gLock;
std::condition_variable gChanged;
std::map<ino_t, int> gOpens;  // the decoders' opens, by inode
ino_t gHeld = 0;              // opens of this inode wait for a release
bool gHolding = false;
bool gRelease = false;
constexpr auto kHoldAtMost = std::chrono::seconds(60);

void DecoderOpening(ino_t inode) {
    std::unique_lock<std::mutex> hold(gLock);
    ++gOpens[inode];
    if (inode != gHeld) {
        return;
    }
    gHolding = true;
    gChanged.notify_all();
    gChanged.wait_for(hold, kHoldAtMost, [] { return gRelease; });
    gHolding = false;
    gChanged.notify_all();
}

template <class F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// mpg123.h may rename the call for large files: name the symbol as it does.
#define OMP_SYMBOL_TEXT(name) #name
#define OMP_SYMBOL(name) OMP_SYMBOL_TEXT(name)

extern "C" int mpg123_open_fd(mpg123_handle* handle, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        DecoderOpening(st.st_ino);
    }
    using Open = int (*)(mpg123_handle*, int);
    static const Open real = Real<Open>(OMP_SYMBOL(mpg123_open_fd));
    return real(handle, fd);
}

// The FLAC decoder hands libFLAC its file as a stdio stream.
extern "C" FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_FILE(
    FLAC__StreamDecoder* decoder, FILE* file, FLAC__StreamDecoderWriteCallback write,
    FLAC__StreamDecoderMetadataCallback metadata, FLAC__StreamDecoderErrorCallback error,
    void* client) {
    struct stat st {};
    if (::fstat(::fileno(file), &st) == 0) {
        DecoderOpening(st.st_ino);
    }
    using Init = FLAC__StreamDecoderInitStatus (*)(
        FLAC__StreamDecoder*, FILE*, FLAC__StreamDecoderWriteCallback,
        FLAC__StreamDecoderMetadataCallback, FLAC__StreamDecoderErrorCallback, void*);
    static const Init real = Real<Init>("FLAC__stream_decoder_init_FILE");
    return real(decoder, file, write, metadata, error, client);
}

extern "C" SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* info, int closeDescriptor) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        DecoderOpening(st.st_ino);
    }
    using Open = SNDFILE* (*)(int, int, SF_INFO*, int);
    static const Open real = Real<Open>("sf_open_fd");
    return real(fd, mode, info, closeDescriptor);
}

namespace {

void FontOpening(const char* path) {
    const size_t length = path ? std::strlen(path) : 0;
    if (length > 4 && std::strcmp(path + length - 4, ".sf2") == 0) {
        struct stat st {};
        if (::stat(path, &st) == 0) {
            DecoderOpening(st.st_ino);
        }
    }
}

}  // namespace

extern "C" FILE* fopen(const char* path, const char* mode) {
    FontOpening(path);
    using Open = FILE* (*)(const char*, const char*);
    static const Open real = Real<Open>("fopen");
    return real(path, mode);
}

// NOLINTNEXTLINE(cert-dcl50-cpp): open's own signature
extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    FontOpening(path);
    using Open = int (*)(const char*, int, ...);
    static const Open real = Real<Open>("open");
    return real(path, flags, mode);
}

namespace {

ino_t InodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

int OpensOf(ino_t inode) {
    const std::lock_guard<std::mutex> hold(gLock);
    const auto found = gOpens.find(inode);
    return found == gOpens.end() ? 0 : found->second;
}

void HoldOpensOf(ino_t inode) {
    const std::lock_guard<std::mutex> hold(gLock);
    gHeld = inode;
    gRelease = false;
}

bool Holding() {
    const std::lock_guard<std::mutex> hold(gLock);
    return gHolding;
}

// Lets a held open go on, and waits (at most a while) until it has.
bool Release() {
    std::unique_lock<std::mutex> hold(gLock);
    gRelease = true;
    gHeld = 0;
    gChanged.notify_all();
    return gChanged.wait_for(hold, std::chrono::seconds(10), [] { return !gHolding; });
}

// What is done to the prepared file before it is opened.
enum class Change { None, ReplacedWhilePreparing, ReplacedAfter, Touched };

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestDevicesPrepare : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A two-second tone whose title tag is title.
    bool makeTone(const QString& file, const QString& title) const {
        return Run(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"),
             QStringLiteral("-metadata"), QStringLiteral("title=") + title, file});
    }

    // The file replaced by another of that name: a new inode, another
    // title. The old one stays under another name, so that its inode is not
    // given to a later file.
    bool replace(const QString& file) const {
        const QString aside =
            file + QStringLiteral(".new") + QFileInfo(file).suffix().prepend(u'.');
        return makeTone(aside, QStringLiteral("After")) &&
               ::link(QFile::encodeName(file).constData(),
                      QFile::encodeName(file + QStringLiteral(".old")).constData()) == 0 &&
               ::rename(QFile::encodeName(aside).constData(),
                        QFile::encodeName(file).constData()) == 0;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void cleanup() { QVERIFY(Release()); }

    // The first open of the prepared file: taken when unchanged, afresh
    // when the file was replaced or written to since. Through both decoders.
    void firstOpenOfThePreparedFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("opensOfPrepared");  // of the file as it was prepared
        QTest::addColumn<QString>("title");
        for (const char* ext : {"mp3", "flac"}) {
            const QString e = QString::fromUtf8(ext);
            QTest::addRow("%s unchanged", ext)
                << e << Change::None << 1 << QStringLiteral("Before");
            QTest::addRow("%s replaced while preparing", ext)
                << e << Change::ReplacedWhilePreparing << 1 << QStringLiteral("After");
            QTest::addRow("%s replaced after preparing", ext)
                << e << Change::ReplacedAfter << 1 << QStringLiteral("After");
            QTest::addRow("%s touched", ext)
                << e << Change::Touched << 2 << QStringLiteral("Before");
        }
    }
    void firstOpenOfThePreparedFile() {
        QFETCH(QString, name);
        QFETCH(Change, change);
        QFETCH(int, opensOfPrepared);
        QFETCH(QString, title);
        const QString file =
            dir.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-') +
                         QStringLiteral(".") + name);
        QVERIFY(makeTone(file, QStringLiteral("Before")));
        const ino_t prepared = InodeOf(file);

        auto devices = platform::CreateSystemDevices();
        if (change == Change::ReplacedWhilePreparing) {
            HoldOpensOf(prepared);
        }
        devices->prepare(file);
        switch (change) {
            case Change::None:
                break;
            case Change::ReplacedWhilePreparing:
                QTRY_VERIFY_WITH_TIMEOUT(Holding(), 10000);
                QVERIFY(replace(file));
                QVERIFY(Release());
                break;
            case Change::ReplacedAfter:
                QTRY_COMPARE_WITH_TIMEOUT(OpensOf(prepared), 1, 10000);
                QVERIFY(replace(file));
                break;
            case Change::Touched: {
                QTRY_COMPARE_WITH_TIMEOUT(OpensOf(prepared), 1, 10000);
                struct stat st {};
                QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
                const utimbuf later{st.st_atime, st.st_mtime + 10};
                QCOMPARE(::utime(QFile::encodeName(file).constData(), &later), 0);
                break;
            }
        }
        const std::unique_ptr<MediaDevice> device =
            devices->open(TMPDeviceTypes::dtAutoSelect, file);
        QVERIFY(device);
        QCOMPARE(device->tags().title, title);
        QVERIFY(device->length().value_or(0) > 1900);
        QCOMPARE(OpensOf(prepared), opensOfPrepared);
        if (InodeOf(file) != prepared) {
            QCOMPARE(OpensOf(InodeOf(file)), 1);
        }
        // It plays from what was made.
        QVERIFY(device->play());
        QTRY_VERIFY_WITH_TIMEOUT(device->position().value_or(0) > 0, 5000);
    }

    // The first open is of something else: the preparation goes, without
    // being waited for, and the prepared file opens afresh later.
    void firstOpenOfAnotherDropsIt_data() {
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("type");
        QTest::addRow("another sound file")
            << QStringLiteral("other.mp3") << int(TMPDeviceTypes::dtAutoSelect);
        QTest::addRow("a MIDI file")
            << QStringLiteral("tune.mid") << int(TMPDeviceTypes::dtAutoSelect);
        QTest::addRow("the CD") << QString() << int(TMPDeviceTypes::dtCDAudio);
    }
    void firstOpenOfAnotherDropsIt() {
        QFETCH(QString, other);
        QFETCH(int, type);
        const QString file = path("dropped.mp3");
        QVERIFY(makeTone(file, QStringLiteral("Before")));
        QVERIFY(makeTone(path("other.mp3"), QStringLiteral("Other")));
        {
            // One note.
            QFile midi(path("tune.mid"));
            QVERIFY(midi.open(QIODevice::WriteOnly));
            midi.write(
                QByteArray::fromHex("4d546864000000060000000100604d54726b0000000c00903c40"
                                    "60803c4000ff2f00"));
        }
        const ino_t prepared = InodeOf(file);
        const int before = OpensOf(prepared);

        auto devices = platform::CreateSystemDevices();
        HoldOpensOf(prepared);
        devices->prepare(file);
        QTRY_VERIFY_WITH_TIMEOUT(Holding(), 10000);
        // Opened while the preparation is held: not waited for.
        try {
            const auto device =
                devices->open(TMPDeviceTypes(type), other.isEmpty() ? other : dir.filePath(other));
            QVERIFY(device);
        } catch (const EMCIDeviceError&) {
            QCOMPARE(TMPDeviceTypes(type), TMPDeviceTypes::dtCDAudio);  // no drive here
        }
        QVERIFY(Holding());
        QVERIFY(Release());
        const auto device = devices->open(TMPDeviceTypes::dtAutoSelect, file);
        QVERIFY(device);
        QCOMPARE(device->tags().title, QStringLiteral("Before"));
        QCOMPARE(OpensOf(prepared), before + 2);
    }

    // A MIDI file given at launch: its synthesizer is made ahead (the sound
    // font is read before the open), and the open takes it, reading the
    // font no more than an open of its own does.
    void aMidiFileIsPreparedToo() {
        const QString file = path("prepared.mid");
        {
            // Two notes.
            QFile midi(file);
            QVERIFY(midi.open(QIODevice::WriteOnly));
            midi.write(
                QByteArray::fromHex("4d546864000000060000000100604d54726b000000140090"
                                    "3c4060803c400090404060804040"
                                    "00ff2f00"));
        }
        const ino_t font = InodeOf(QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"))
                               ? InodeOf(QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"))
                               : InodeOf(QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"));
        QVERIFY2(font, "no sound font");
        int readsOfAnOpen = 0;
        {
            const int before = OpensOf(font);
            auto devices = platform::CreateSystemDevices();
            QVERIFY(devices->open(TMPDeviceTypes::dtAutoSelect, file));
            readsOfAnOpen = OpensOf(font) - before;
            QVERIFY(readsOfAnOpen > 0);
        }
        const int before = OpensOf(font);
        auto devices = platform::CreateSystemDevices();
        HoldOpensOf(font);
        devices->prepare(file);
        QTRY_VERIFY_WITH_TIMEOUT(Holding(), 10000);
        QVERIFY(Release());
        const std::unique_ptr<MediaDevice> device =
            devices->open(TMPDeviceTypes::dtAutoSelect, file);
        QVERIFY(device);
        QCOMPARE(OpensOf(font) - before, readsOfAnOpen);
        QVERIFY(device->length().value_or(0) > 0);
        QVERIFY(device->play());
        QTRY_VERIFY_WITH_TIMEOUT(device->position().value_or(0) > 0, 5000);
    }

    // Hints that do not prepare: a second one, one after an open, and one
    // for a file the engine does not play.
    void hintsThatPrepareNothing() {
        const QString first = path("first.mp3");
        const QString second = path("second.mp3");
        QVERIFY(makeTone(first, QStringLiteral("First")));
        QVERIFY(makeTone(second, QStringLiteral("Second")));
        {
            auto devices = platform::CreateSystemDevices();
            devices->prepare(first);
            devices->prepare(second);
            QTRY_COMPARE_WITH_TIMEOUT(OpensOf(InodeOf(first)), 1, 10000);
            QVERIFY(devices->open(TMPDeviceTypes::dtAutoSelect, second));
            QCOMPARE(OpensOf(InodeOf(second)), 1);
            devices->prepare(first);
            QVERIFY(devices->open(TMPDeviceTypes::dtAutoSelect, first));
            QCOMPARE(OpensOf(InodeOf(first)), 2);
        }
        // A video's name on a sound file: libmpv's, never the engine's decoders.
        const QString video = path("tone.avi");
        QVERIFY(QFile::copy(first, video));
        auto devices = platform::CreateSystemDevices();
        devices->prepare(video);
        QVERIFY(devices->open(TMPDeviceTypes::dtAutoSelect, video));
        QCOMPARE(OpensOf(InodeOf(video)), 0);
    }

    // A video given at launch has libmpv loaded ahead, on a thread of its
    // own, while the windows are made; a first open that is not a video's
    // closes it again.
    void aVideoLoadsLibmpvAhead() {
        const QString sound = path("ahead.mp3");
        QVERIFY(makeTone(sound, QStringLiteral("Ahead")));
        // An earlier video's libmpv goes with its handle, on a thread.
        QTRY_VERIFY_WITH_TIMEOUT(!LibraryLoaded("libmpv.so.2"), 5000);
        auto devices = platform::CreateSystemDevices();
        devices->prepare(path("clip.avi"));
        QTRY_VERIFY_WITH_TIMEOUT(LibraryLoaded("libmpv.so.2"), 5000);
        QVERIFY(devices->open(TMPDeviceTypes::dtAutoSelect, sound));
        QVERIFY(!LibraryLoaded("libmpv.so.2"));
    }

    // A preparation that does not end (a file system that does not answer):
    // the open waits for it only until its deadline, and dropping it, as the
    // exit does, does not wait at all.
    void aStuckPreparationIsLeft() {
        const QString file = path("stuck.mp3");
        QVERIFY(makeTone(file, QStringLiteral("Before")));
        HoldOpensOf(InodeOf(file));
        {
            const std::shared_ptr<platform::PreparedSoundOpen> prepared =
                platform::PrepareSoundEngineOpen(file);
            QTRY_VERIFY_WITH_TIMEOUT(Holding(), 10000);
            QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, platform::OpenSoundEngineDevice(
                                                          file, QDeadlineTimer(300), prepared));
            QVERIFY(Holding());
        }
        {
            auto devices = platform::CreateSystemDevices();
            devices->prepare(file);
            QTRY_COMPARE_WITH_TIMEOUT(OpensOf(InodeOf(file)), 2, 10000);
        }
        QVERIFY(Holding());
    }
};

QTEST_MAIN(TestDevicesPrepare)
#include "test_devices_prepare.moc"
