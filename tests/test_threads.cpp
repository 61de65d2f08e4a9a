// Threads joined or left to end by themselves (system/threads.h): what is
// left is counted until it ends, what it held is gone by then, and the
// program's end waits a bounded time for it, then ends without running
// the destructors that a thread still running may use.
#include <unistd.h>

#include <QProcess>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "system/threads.h"

using namespace std::chrono_literals;

namespace {

// Holds a thread until released.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void release() {
        const std::lock_guard<std::mutex> hold(lock);
        open = true;
        opened.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> hold(lock);
        opened.wait(hold, [this] { return open; });
    }
};

// Sets its flag when destroyed (a while after the body has returned).
struct SaysWhenGone {
    std::shared_ptr<std::atomic<bool>> gone;
    explicit SaysWhenGone(std::shared_ptr<std::atomic<bool>> flag) : gone(std::move(flag)) {}
    SaysWhenGone(SaysWhenGone&&) = default;
    SaysWhenGone& operator=(SaysWhenGone&&) = delete;
    ~SaysWhenGone() {
        if (gone) {
            std::this_thread::sleep_for(50ms);
            *gone = true;
        }
    }
};

// The child's run for endsWithoutDestructors: a static object that says
// when it is destroyed, a line in stdout's buffer, and a thread left that
// ends or never does.
struct SaysAtExit {
    ~SaysAtExit() {
        const char line[] = "static destructors ran\n";
        (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
    }
};

int RunChild(const char* how) {
    static SaysAtExit saysAtExit;
    static Gate never;
    if (std::strcmp(how, "stuck") == 0) {
        platform::StartLeftThread([] { never.pass(); });
    } else {
        platform::StartLeftThread([] { std::this_thread::sleep_for(20ms); });
    }
    std::printf("written before the end\n");  // still in stdout's buffer (a pipe)
    return platform::EndProgram(7);
}

}  // namespace

class TestThreads : public QObject {
    Q_OBJECT

private slots:
    // What the body held is gone before its end is seen.
    void joinedWhenItEndsInTime() {
        auto gone = std::make_shared<std::atomic<bool>>(false);
        platform::Thread thread([held = SaysWhenGone(gone)] {});
        QVERIFY(thread.awaitEnd(10s));
        QVERIFY(*gone);
        QVERIFY(thread.joinWithin(0ms));
        QVERIFY(!thread.joinable());
        QCOMPARE(platform::LeftThreadsRunning(), 0);
    }

    // A thread that doesn't end in time is left and counted until it ends,
    // and joined then.
    void leftCountedUntilItEnds() {
        auto gate = std::make_shared<Gate>();
        auto gone = std::make_shared<std::atomic<bool>>(false);
        platform::Thread thread([gate, held = SaysWhenGone(gone)] { gate->pass(); });
        QVERIFY(!thread.joinWithin(50ms));
        QVERIFY(!thread.joinable());
        QCOMPARE(platform::LeftThreadsRunning(), 1);
        QVERIFY(!platform::AwaitLeftThreads(50ms));
        gate->release();
        QVERIFY(platform::AwaitLeftThreads(10s));
        QVERIFY(*gone);
        QCOMPARE(platform::LeftThreadsRunning(), 0);
    }

    // A Thread destroyed or replaced while its body runs leaves it; one
    // started left from the start is counted as well.
    void destroyedOrReplacedLeaves() {
        auto gate = std::make_shared<Gate>();
        {
            platform::Thread first([gate] { gate->pass(); });
            first = platform::Thread([gate] { gate->pass(); });
        }
        platform::StartLeftThread([gate] { gate->pass(); });
        QCOMPARE(platform::LeftThreadsRunning(), 3);
        gate->release();
        QVERIFY(platform::AwaitLeftThreads(10s));
        QCOMPARE(platform::LeftThreadsRunning(), 0);
    }

    // A thread may leave its own Thread: the object that owns it is freed
    // on that thread when it is the last to hold it.
    void leavesItsOwnThread() {
        struct Owner {
            platform::Thread thread;
        };
        auto owner = std::make_shared<Owner>();
        auto gate = std::make_shared<Gate>();
        owner->thread = platform::Thread([self = owner, gate]() mutable {
            gate->pass();
            self.reset();  // the last holder: ~Owner leaves this very thread
        });
        owner.reset();
        gate->release();
        QVERIFY(platform::AwaitLeftThreads(10s));
        QCOMPARE(platform::LeftThreadsRunning(), 0);
    }

    // The end of the program: with every thread left ended it returns and
    // the static destructors run; with one still running the process ends
    // with the status given, its output flushed and no destructor run.
    void endsWithoutDestructors_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("destructorsRun");
        QTest::newRow("every thread left has ended") << QStringLiteral("ended") << true;
        QTest::newRow("a thread left still runs") << QStringLiteral("stuck") << false;
    }
    void endsWithoutDestructors() {
        QFETCH(QString, how);
        QFETCH(bool, destructorsRun);
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--end-program"), how});
        child.start();
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 7);
        const QByteArray out = child.readAllStandardOutput();
        QVERIFY2(out.contains("written before the end\n"), out.constData());
        QCOMPARE(out.contains("static destructors ran"), destructorsRun);
        QCOMPARE(child.readAllStandardError().contains("still run"), !destructorsRun);
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--end-program") == 0) {
        return RunChild(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TestThreads test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_threads.moc"
