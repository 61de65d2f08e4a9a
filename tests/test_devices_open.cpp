// The windows keep painting while a file opens. Reads of one file are held
// (test-only: read() is wrapped in this program, the device is the real
// one) until a helper thread has resized a window from outside, seen it
// repainted at its new size and taken a screenshot of it with ImageMagick;
// then the open goes on and succeeds. Timers wait, and so do requests
// that other threads post meanwhile.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devices/devices.h"
#include "player/mediaplayer.h"
#include "system/errors.h"
#include "system/openwait.h"
#include "tests/runtool.h"

namespace {

// The file whose reads are held, and the hold.
std::atomic<ino_t> gHeldInode{0};
std::atomic<bool> gStalled{false};
std::mutex gMutex;
std::condition_variable gReleased;
bool gRelease = false;
// How long a read is held at most, and whether one is held now.
std::atomic<int> gHoldSeconds{20};
std::atomic<int> gHolding{0};

}  // namespace

// Every read() of this process, libmpv's and the device's included; held
// are the decoder's, off the GUI thread.
extern "C" ssize_t read(int fd, void* buf, size_t bytes) {
    if (const ino_t held = gHeldInode.load(); held && ::gettid() != ::getpid()) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_ino == held) {
            gStalled = true;
            ++gHolding;
            std::unique_lock lock(gMutex);
            gReleased.wait_for(lock, std::chrono::seconds(gHoldSeconds.load()),
                               [] { return gRelease; });
            --gHolding;
        }
    }
    return ::syscall(SYS_read, fd, buf, bytes);
}

namespace {

class Painted : public QWidget {
public:
    std::atomic<int> paintsAtSize{0};
    std::atomic<int> width{0};
    std::atomic<bool> opening{false};
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::green);
        if (opening && this->QWidget::width() == width) {
            ++paintsAtSize;
        }
    }
};

int ThreadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

}  // namespace

class TestDevicesOpen : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(Run(QStringLiteral("ffmpeg"),
                    {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=2",
                     dir.filePath(QStringLiteral("tone.mp3"))}));
        QVERIFY(Run(QStringLiteral("ffmpeg"),
                    QStringLiteral("-nostdin -loglevel error -y -f lavfi -i sine=duration=60 -b:a "
                                   "320k")
                            .split(u' ') +
                        QStringList{dir.filePath(QStringLiteral("long.mp3"))}));
    }

    void repaintsWhileOpening() {
        Painted window;
        window.resize(200, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const WId id = window.winId();
        window.width = 420;

        const QString file = dir.filePath(QStringLiteral("tone.mp3"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);

        QImage shot;
        bool repainted = false;
        // A request another thread posts meanwhile, as the bus posts its
        // calls: delivered during the open, it acts only after it.
        std::atomic<bool> requestDelivered{false};
        bool requestActed = false;
        bool requestActedInsideOpen = false;
        std::thread helper([&] {
            for (int i = 0; i < 2000 && !gStalled; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            QMetaObject::invokeMethod(
                &window,
                [&] {
                    requestDelivered = true;
                    platform::WhenNotOpening([&] {
                        requestActed = true;
                        requestActedInsideOpen = window.opening;
                    });
                },
                Qt::QueuedConnection);
            for (int i = 0; i < 1000 && !requestDelivered; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            Run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(id),
                                            QStringLiteral("420"), QStringLiteral("300")});
            for (int i = 0; i < 1000 && window.paintsAtSize == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            repainted = window.paintsAtSize > 0;
            QByteArray png;
            Run(QStringLiteral("import"),
                {QStringLiteral("-window"), QString::number(id), QStringLiteral("png:-")}, &png);
            shot.loadFromData(png, "PNG");
            std::lock_guard lock(gMutex);
            gRelease = true;
            gReleased.notify_all();
        });

        auto devices = platform::CreateSystemDevices();
        TMediaPlayer player(*devices, nullptr);
        player.FileName = file;
        // A timer due during the open fires only after it: nothing runs
        // inside the open that the program has scheduled.
        bool timerInsideOpen = false;
        bool timerFired = false;
        QTimer::singleShot(1, &window, [&] {
            timerFired = true;
            timerInsideOpen = window.opening;
        });
        window.opening = true;
        gHeldInode = st.st_ino;
        bool opened = false;
        try {
            player.Open();
            opened = true;
        } catch (...) {
        }
        gHeldInode = 0;
        window.opening = false;
        helper.join();

        QVERIFY(gStalled);
        QVERIFY(opened);
        QVERIFY(!timerFired);
        QTRY_VERIFY(timerFired);
        QVERIFY(!timerInsideOpen);
        QVERIFY(requestDelivered);
        QTRY_VERIFY(requestActed);
        QVERIFY(!requestActedInsideOpen);
        QVERIFY(player.Length() > 1500);
        player.Close();
        QVERIFY2(repainted, "no repaint while the file opened");
        QCOMPARE(shot.size(), QSize(420, 300));
        const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
        for (const QPoint at :
             {QPoint(10, 10), QPoint(410, 10), QPoint(10, 290), QPoint(410, 290)}) {
            QCOMPARE(QColor(rgb.pixel(at)), QColor(Qt::green));
        }
    }

    // A read that never comes back within the open's deadline: the open
    // ends at its deadline with the time-out, its mpv left to end by
    // itself, not waited for; once the read returns, mpv's threads end.
    void abandonsADeviceStuckInARead() {
        const QString file = dir.filePath(QStringLiteral("tone.mp3"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        const int threadsBefore = ThreadCount();
        {
            const std::lock_guard lock(gMutex);
            gRelease = false;
        }
        gStalled = false;
        gHoldSeconds = 60;
        gHeldInode = st.st_ino;
        QString error;
        try {
            platform::CreateSystemDevices()->open(TMPDeviceTypes::dtAutoSelect, file);
        } catch (const EMCIDeviceError& e) {
            error = e.message();
        }
        const bool stillHeld = gHolding > 0;
        gHeldInode = 0;
        {
            const std::lock_guard lock(gMutex);
            gRelease = true;
            gReleased.notify_all();
        }
        QVERIFY(gStalled);
        QVERIFY2(stillHeld, "the open waited for the stuck read to end");
        QCOMPARE(error, texts::kMediaOpenTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(ThreadCount() <= threadsBefore, 20000);
    }

    // A sound file whose reads stop answering while it plays: closing it
    // leaves the engine's reader to end by itself rather than waiting for it.
    void closeWhileReadStalls() {
        const QString file = dir.filePath(QStringLiteral("long.mp3"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        {
            std::lock_guard lock(gMutex);
            gRelease = false;
        }
        gStalled = false;
        auto devices = platform::CreateSystemDevices();
        auto player = std::make_unique<TMediaPlayer>(*devices, nullptr);
        player->FileName = file;
        player->Open();
        player->Play();
        QTRY_VERIFY(player->Position() > 100);
        gHeldInode = st.st_ino;
        QTRY_VERIFY_WITH_TIMEOUT(gStalled, 15000);
        QElapsedTimer clock;
        clock.start();
        player->Close();
        const qint64 closing = clock.elapsed();
        gHeldInode = 0;
        {
            std::lock_guard lock(gMutex);
            gRelease = true;
            gReleased.notify_all();
        }
        gStalled = false;
        QVERIFY2(closing < 3000, qPrintable(QString::number(closing)));
    }
};

QTEST_MAIN(TestDevicesOpen)
#include "test_devices_open.moc"
