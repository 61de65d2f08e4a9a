// Lock files (system/filelock.h): one holder at a time, the file kept or
// removed as asked, and a waiter that got the lock on a removed file takes
// it again on the file named now, so it never shares the lock.
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "system/filelock.h"

using platform::FileLock;

class TestFileLock : public QObject {
    Q_OBJECT

private slots:
    void oneHolderAtATime_data() {
        QTest::addColumn<int>("file");
        QTest::newRow("kept") << int(FileLock::File::Kept);
        QTest::newRow("removed") << int(FileLock::File::Removed);
    }
    void oneHolderAtATime() {
        QFETCH(int, file);
        const auto how = FileLock::File(file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.lock"));
        {
            FileLock first(path, 0, how);
            QVERIFY(first.locked());
            QCOMPARE(first.error(), 0);
            const FileLock second(path, 30, how);
            QVERIFY(!second.locked());
            QCOMPARE(second.error(), EWOULDBLOCK);
            first.unlock();
            QVERIFY(!first.locked());
            const FileLock third(path, 0, how);
            QVERIFY(third.locked());
        }
        QCOMPARE(QFile::exists(path), how == FileLock::File::Kept);
    }

    void aWaiterOnARemovedFileLocksTheNewOne() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.lock"));
        auto first = std::make_unique<FileLock>(path, 0, FileLock::File::Removed);
        QVERIFY(first->locked());
        std::atomic<bool> waiterLocked = false;
        std::atomic<bool> release = false;
        std::thread waiter([&] {
            const FileLock second(path, 5000, FileLock::File::Removed);
            waiterLocked = second.locked();
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // The waiter has opened the file and waits on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first.reset();
        QTRY_VERIFY(waiterLocked.load());
        const FileLock third(path, 0, FileLock::File::Removed);
        const bool shared = third.locked();
        release = true;
        waiter.join();
        QVERIFY(!shared);
    }
};

QTEST_GUILESS_MAIN(TestFileLock)
#include "test_filelock.moc"
