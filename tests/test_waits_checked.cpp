// The check that no player operation starts inside an open's painting wait
// (system/openwait.h): in debug builds an operation that an event delivered
// by the wait starts aborts, naming it; the same request through
// WhenNotOpening() waits for the wait's end and runs then. Each case runs
// in a child process of this test, over a whole session on fake devices.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <cstring>

#include "player/playerservice.h"
#include "system/openwait.h"
#include "tests/testsupport.h"

namespace {

// The child: a session, then a painting wait of half a second during which
// a posted call asks for Play, directly or through WhenNotOpening().
int RunChild(const char* how) {
    FakeSession session;
    const bool through = std::strcmp(how, "through") == 0;
    bool asked = false;
    bool played = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            asked = true;
            const auto play = [&played] {
                PlayerService::Instance()->Play();
                played = true;
            };
            if (through) {
                platform::WhenNotOpening(play);
            } else {
                play();
            }
        },
        Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    platform::AwaitPainting(QDeadlineTimer(500), [&waited](int waitMs) {
        QThread::msleep(std::min<qint64>(waitMs, std::max<qint64>(0, 500 - waited.elapsed())));
        return waited.elapsed() >= 500;
    });
    std::printf("asked %d, played inside the wait %d\n", int(asked), int(played));
    // What waited runs from the message loop once the wait is over.
    QTest::qWait(100);
    std::printf("played after the wait %d\n", int(played));
    return 0;
}

}  // namespace

class TestWaitsChecked : public QObject {
    Q_OBJECT

private slots:
    void operationInsideAPaintingWait_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("directly") << QStringLiteral("directly");
        QTest::newRow("through WhenNotOpening") << QStringLiteral("through");
    }
    void operationInsideAPaintingWait() {
        QFETCH(QString, how);
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--child"), how});
        child.start();
        QVERIFY(child.waitForFinished(30000));
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        if (how == QStringLiteral("through")) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            QVERIFY2(out.contains("asked 1, played inside the wait 0"), out.constData());
            QVERIFY2(out.contains("played after the wait 1"), out.constData());
            return;
        }
#ifdef NDEBUG
        QSKIP("the check is made in debug builds only");
#else
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(err.contains("the player's Play started inside an open's painting wait"),
                 err.constData());
#endif
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        return RunChild(argv[2]);
    }
    QApplication app(argc, argv);
    TestWaitsChecked test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_waits_checked.moc"
