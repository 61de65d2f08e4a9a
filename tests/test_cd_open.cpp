// The windows keep painting while the CD device loads a disc and seeks on
// it. Reads of the disc image's BIN are held (test-only: fread() is wrapped
// in this program; libcdio reads images through it, the device and libmpv
// are the real ones) until a helper thread has resized a window from
// outside, seen it repainted at its new size and taken a screenshot of it
// with ImageMagick, and a request posted as the bus posts its calls has
// been delivered; then the load or the seek goes on and succeeds.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cd/cddevice.h"
#include "media/mediadevice.h"
#include "system/openwait.h"
#include "tests/runtool.h"
#include "tests/test_cd_image.h"

namespace {

// The file whose reads are held, and the hold.
std::atomic<ino_t> gHeldInode{0};
// Only reads from this offset on are held.
std::atomic<long> gHeldFrom{0};
std::atomic<bool> gStalled{false};
std::mutex gMutex;
std::condition_variable gReleased;
bool gRelease = false;

}  // namespace

// Every fread() of this process, libcdio's included; held are those off the
// GUI thread (mpv's), never the device's own reads of the table.
extern "C" size_t fread(void* buf, size_t size, size_t count, FILE* stream) {
    static const auto real =
        reinterpret_cast<size_t (*)(void*, size_t, size_t, FILE*)>(dlsym(RTLD_NEXT, "fread"));
    if (const ino_t held = gHeldInode.load(); held && ::gettid() != ::getpid()) {
        struct stat st {};
        if (::fstat(::fileno(stream), &st) == 0 && st.st_ino == held &&
            std::ftell(stream) >= gHeldFrom) {
            std::unique_lock lock(gMutex);
            gStalled = true;
            gReleased.wait_for(lock, std::chrono::seconds(20), [] { return gRelease; });
        }
    }
    return real(buf, size, count, stream);
}

namespace {

class Painted : public QWidget {
public:
    std::atomic<int> paintsAtSize{0};
    std::atomic<int> width{0};
    std::atomic<bool> waiting{false};
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::green);
        if (waiting && this->QWidget::width() == width) {
            ++paintsAtSize;
        }
    }
};

// What the helper saw while the device waited on the held read.
struct Seen {
    bool stalled = false;
    bool requestDelivered = false;
    bool requestActed = false;
    bool requestActedInside = false;
    bool repainted = false;
    QImage shot;
};

// Holds the BIN's reads from offset from on.
void HoldFrom(ino_t bin, long from) {
    const std::lock_guard lock(gMutex);
    gRelease = false;
    gStalled = false;
    gHeldFrom = from;
    gHeldInode = bin;
}

// While call() runs, the reads held (HoldFrom), resizes window to size from
// outside and takes its picture; then releases them.
template <class Call>
Seen WhileHeld(Painted& window, QSize size, Call call) {
    Seen seen;
    window.paintsAtSize = 0;
    window.width = size.width();
    const WId id = window.winId();
    std::thread helper([&] {
        for (int i = 0; i < 2000 && !gStalled; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        seen.stalled = gStalled;
        std::atomic<bool> delivered{false};
        QMetaObject::invokeMethod(
            &window,
            [&] {
                delivered = true;
                platform::WhenNotOpening([&] {
                    seen.requestActed = true;
                    seen.requestActedInside = window.waiting;
                });
            },
            Qt::QueuedConnection);
        for (int i = 0; i < 1000 && !delivered; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        seen.requestDelivered = delivered;
        Run(QStringLiteral("xdotool"),
            {QStringLiteral("windowsize"), QString::number(id), QString::number(size.width()),
             QString::number(size.height())});
        for (int i = 0; i < 1000 && window.paintsAtSize == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        seen.repainted = window.paintsAtSize > 0;
        QByteArray png;
        Run(QStringLiteral("import"),
            {QStringLiteral("-window"), QString::number(id), QStringLiteral("png:-")}, &png);
        seen.shot.loadFromData(png, "PNG");
        const std::lock_guard lock(gMutex);
        gRelease = true;
        gReleased.notify_all();
    });
    window.waiting = true;
    call();
    window.waiting = false;
    helper.join();
    return seen;
}

void VerifyPainted(const Seen& seen, QSize size) {
    QVERIFY2(seen.stalled, "the disc image's reads were never held");
    QVERIFY(seen.requestDelivered);
    QVERIFY2(seen.repainted, "no repaint while the device waited");
    QCOMPARE(seen.shot.size(), size);
    const QImage rgb = seen.shot.convertToFormat(QImage::Format_RGB32);
    for (const QPoint at : {QPoint(5, 5), QPoint(size.width() - 5, 5), QPoint(5, size.height() - 5),
                            QPoint(size.width() - 5, size.height() - 5)}) {
        QCOMPARE(QColor(rgb.pixel(at)), QColor(Qt::green));
    }
}

}  // namespace

class TestCdOpen : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void paintsWhileLoadingAndSeeking() {
        QVERIFY(dir.isValid());
        // A minute: mpv reads only a little ahead of where it stands, so
        // the seek to 40 s has to read.
        const QString cue = WriteDiscImage(dir.path(), {75 * 60});
        QVERIFY(!cue.isEmpty());
        struct stat st {};
        QCOMPARE(
            ::stat(QFile::encodeName(dir.filePath(QStringLiteral("disc.bin"))).constData(), &st),
            0);
        qputenv("ORVIDS_CD_DEVICE", cue.toLocal8Bit());

        Painted window;
        window.resize(200, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        std::unique_ptr<MediaDevice> device;
        const QSize loadSize(420, 300);
        HoldFrom(st.st_ino, 0);
        const Seen load = WhileHeld(window, loadSize, [&] {
            try {
                device = platform::OpenCDAudioDevice();
            } catch (...) {
            }
            // From here mpv's reading ahead stops at 30 s, so that the
            // seek past it waits for the read held there.
            HoldFrom(st.st_ino, 30L * 75 * 2352);
        });
        QVERIFY2(device, "the disc did not load");
        VerifyPainted(load, loadSize);
        QTRY_VERIFY(load.requestActed);
        QVERIFY(!load.requestActedInside);

        const QSize seekSize(300, 220);
        bool sought = false;
        const Seen seek = WhileHeld(window, seekSize, [&] { sought = device->seek(40000); });
        gHeldInode = 0;
        QVERIFY(sought);
        VerifyPainted(seek, seekSize);
        QTRY_VERIFY(seek.requestActed);
        QVERIFY(!seek.requestActedInside);
        const auto at = device->position();
        QVERIFY(at);
        QVERIFY2(*at >= 39900 && *at <= 40100, qPrintable(QString::number(*at)));
    }
};

QTEST_MAIN(TestCdOpen)
#include "test_cd_open.moc"
