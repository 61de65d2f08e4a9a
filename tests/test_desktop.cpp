// The command line, one player per user, the transport keys and what
// screen readers are told.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <memory>

#include "app/commandline.h"
#include "app/forms.h"
#include "app/globals.h"
#include "app/instance.h"
#include "app/keyboard.h"
#include "browser/listboxes.h"
#include "platform/application.h"
#include "player/seekbar.h"
#include "tests/testsupport.h"

namespace {

constexpr int kWaitMs = 20000;

// A raw request from another thread, as a second launch would send it.
std::future<QByteArray> SendRaw(const QString& socketPath, const QByteArray& request) {
    return std::async(std::launch::async, [socketPath, request] {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(kWaitMs)) {
            return QByteArray("no connection");
        }
        socket.write(request);
        socket.waitForBytesWritten(kWaitMs);
        QByteArray reply;
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(kWaitMs)) {
            reply += socket.readAll();
        }
        return reply + socket.readAll();
    });
}

// A second launch's hand-over, in another thread.
std::future<SingleInstance::Role> Launch(const QString& socketPath, const QString& file) {
    return std::async(std::launch::async, [socketPath, file] {
        SingleInstance second(socketPath);
        return second.Start(file);
    });
}

// Leaves a socket file behind with nobody listening, as a crash does.
void MakeStaleSocket(const QString& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    QVERIFY(QFile::exists(path));
}

template <class T>
bool Ready(const std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

class TestDesktop : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("printed");
        const QString none;
        QTest::newRow("nothing") << QStringList{} << none << false << 0 << none;
        QTest::newRow("relative") << QStringList{"song.mp3"} << "/home/u/music/song.mp3" << false
                                  << 0 << none;
        QTest::newRow("dots") << QStringList{"../x/./y.wav"} << "/home/u/x/y.wav" << false << 0
                              << none;
        QTest::newRow("absolute") << QStringList{"/data/z.mid"} << "/data/z.mid" << false << 0
                                  << none;
        QTest::newRow("colon in a name") << QStringList{"live:take2.mp3"}
                                         << "/home/u/music/live:take2.mp3" << false << 0 << none;
        QTest::newRow("file uri") << QStringList{"file:///tmp/a%20b.mp3"} << "/tmp/a b.mp3" << false
                                  << 0 << none;
        QTest::newRow("dash name")
            << QStringList{"--", "-x.mp3"} << "/home/u/music/-x.mp3" << false << 0 << none;
        QTest::newRow("audio cd uri")
            << QStringList{"cdda://sr0"} << "cdda://" << false << 0 << none;
        QTest::newRow("audio cd folder")
            << QStringList{"/run/user/1000/gvfs/cdda:host=sr0"} << "cdda://" << false << 0 << none;
        QTest::newRow("web uri") << QStringList{"https://example.org/a.mp3"} << none << true << 2
                                 << none;
        QTest::newRow("two files") << QStringList{"a.mp3", "b.mp3"} << none << true << 2 << none;
        QTest::newRow("unknown option") << QStringList{"--bogus"} << none << true << 2 << none;
        QTest::newRow("help") << QStringList{"--help"} << none << true << 0 << "[FILE]";
        QTest::newRow("version") << QStringList{"-v"} << none << true << 0 << "1.05";
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        QFETCH(bool, exits);
        QFETCH(int, status);
        QFETCH(QString, printed);
        const CommandLine c =
            ParseCommandLine(QStringList{"orvids-media-player"} + args, "/home/u/music");
        QCOMPARE(c.file, file);
        QCOMPARE(c.exit, exits);
        QCOMPARE(c.exitStatus, status);
        QCOMPARE(!c.error.isEmpty(), status != 0);
        if (!printed.isEmpty()) {
            QVERIFY2(c.output.contains(printed), qPrintable(c.output));
        }
    }

    void socketIsPerUser() {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
        QCOMPARE(SingleInstance::DefaultSocketPath(), dir_.filePath("orvids-media-player.socket"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath("no-runtime-folder")));
        const QString fallback = SingleInstance::DefaultSocketPath();
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY2(fallback.endsWith(QStringLiteral("-%1.socket").arg(getuid())),
                 qPrintable(fallback));
    }

    // A second launch hands its file (or nothing: raise) to the first and
    // ends; the first hears it.
    void handOver_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("a file") << "/music/with spaces/and ünïcode.mp3";
        QTest::newRow("raise only") << QString();
        QTest::newRow("new line in the name") << "/music/odd\nname.wav";
        QTest::newRow("audio cd") << "cdda://";
    }
    void handOver() {
        QFETCH(QString, file);
        const QString path = dir_.filePath("handover.socket");
        SingleInstance first(path);
        QStringList heard;
        first.SetOnRequest([&](const QString& f) { heard << f; });
        QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
        auto second = Launch(path, file);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(second), kWaitMs);
        QCOMPARE(second.get(), SingleInstance::Role::HandedOver);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, kWaitMs);
        QCOMPARE(heard.first(), file);
    }

    // A request that comes while the windows are still being built waits.
    void requestsWaitForTheHandler() {
        const QString path = dir_.filePath("early.socket");
        SingleInstance first(path);
        QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
        auto second = Launch(path, QStringLiteral("/early.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(Ready(second), kWaitMs);
        QCOMPARE(second.get(), SingleInstance::Role::HandedOver);
        QTest::qWait(50);
        QStringList heard;
        first.SetOnRequest([&](const QString& f) { heard << f; });
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{QStringLiteral("/early.mp3")}, kWaitMs);
    }

    void staleSocketDoesNotBlock() {
        const QString path = dir_.filePath("stale.socket");
        MakeStaleSocket(path);
        SingleInstance first(path);
        QCOMPARE(first.Start(QStringLiteral("/a.mp3")), SingleInstance::Role::Primary);
        auto second = Launch(path, QStringLiteral("/b.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(Ready(second), kWaitMs);
        QCOMPARE(second.get(), SingleInstance::Role::HandedOver);
    }

    // Requests that are not an absolute path, or never end, are turned away.
    void badRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("relative path") << QByteArray("music/a.mp3", 12) << QByteArray("refused\n");
        QTest::newRow("endless") << QByteArray(SingleInstance::kMaxRequestBytes + 10, 'x')
                                 << QByteArray();
    }
    void badRequests() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        const QString path = dir_.filePath("bad.socket");
        SingleInstance first(path);
        int heard = 0;
        first.SetOnRequest([&](const QString&) { ++heard; });
        QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
        auto answer = SendRaw(path, request);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(answer), kWaitMs);
        QCOMPARE(answer.get(), reply);
        QTest::qWait(50);
        QCOMPARE(heard, 0);
        // The player still listens.
        auto second = Launch(path, QStringLiteral("/ok.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(Ready(second), kWaitMs);
        QCOMPARE(second.get(), SingleInstance::Role::HandedOver);
        QTRY_COMPARE_WITH_TIMEOUT(heard, 1, kWaitMs);
    }

    // When the player closes, the socket goes and the next launch is the player.
    void closedPlayerFreesTheName() {
        const QString path = dir_.filePath("closed.socket");
        {
            SingleInstance first(path);
            QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
        }
        SingleInstance next(path);
        QCOMPARE(next.Start(QString()), SingleInstance::Role::Primary);
    }

    // Space, Left and Right press the transport buttons that are enabled.
    void transportKeys_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("pausedFirst");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("positionMs");
        QTest::newRow("space pauses")
            << true << false << int(Qt::Key_Space) << int(TMPModes::mpPaused) << 2000;
        QTest::newRow("space plays")
            << true << true << int(Qt::Key_Space) << int(TMPModes::mpPlaying) << 2000;
        QTest::newRow("right steps")
            << true << false << int(Qt::Key_Right) << int(TMPModes::mpPlaying) << 2100;
        QTest::newRow("left goes back")
            << true << false << int(Qt::Key_Left) << int(TMPModes::mpPlaying) << 1900;
        QTest::newRow("space, nothing open") << false << false << int(Qt::Key_Space) << -1 << -1;
        QTest::newRow("right, nothing open") << false << false << int(Qt::Key_Right) << -1 << -1;
    }
    void transportKeys() {
        QFETCH(bool, open);
        QFETCH(bool, pausedFirst);
        QFETCH(int, key);
        QFETCH(int, mode);
        QFETCH(int, positionMs);
        FakeSession session({false, true});
        new TransportKeys(mainform);
        const QString song = dir_.filePath("keys.mp3");
        QFile(song).open(QIODevice::WriteOnly);
        session.devices.media[song] = FakeMedium{10000, false, false, {}};
        mainform->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainform, kWaitMs));
        if (open) {
            PlayFileFromOutside(song);
            QVERIFY(session.devices.current);
            session.devices.current->advance(2000);
            if (pausedFirst) {
                mainform->ToolbarButton976->click();
            }
        }
        QTest::keyClick(mainform, Qt::Key(key));
        if (open) {
            QCOMPARE(int(mainform->MediaPlayer1->Mode()), mode);
            QCOMPARE(int(session.devices.current->positionMs()), positionMs);
        } else {
            QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
        }
        QVERIFY(session.boxes.boxes.empty());
    }

    // On the focused seek bar the arrows and page keys are the bar's own
    // (one unit, two for a page); elsewhere in the window they step.
    void arrowsOnTheFocusedSeekBarAreTheBars() {
        FakeSession session({false, true});
        new TransportKeys(mainform);
        const QString song = dir_.filePath("bar.mp3");
        QFile(song).open(QIODevice::WriteOnly);
        session.devices.media[song] = FakeMedium{10000, false, false, {}};
        mainform->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainform, kWaitMs));
        PlayFileFromOutside(song);
        session.devices.current->advance(1000);
        mainform->TrackBar1->setFocus();
        QVERIFY(mainform->TrackBar1->hasFocus());
        const struct {
            Qt::Key key;
            uint32_t ms;
        } onTheBar[] = {{Qt::Key_Right, 1005}, {Qt::Key_Left, 1000}, {Qt::Key_PageUp, 1010},
                        {Qt::Key_Up, 1015},    {Qt::Key_Down, 1010}, {Qt::Key_PageDown, 1000}};
        for (const auto& step : onTheBar) {
            QTest::keyClick(mainform->TrackBar1, step.key);
            QCOMPARE(session.devices.current->positionMs(), step.ms);
            QCOMPARE(mainform->TrackBar1->Position(), int(step.ms / 5));
        }
        mainform->TrackBar1->clearFocus();
        QTest::keyClick(mainform, Qt::Key_Right);
        QCOMPARE(session.devices.current->positionMs(), 1100u);
        QCOMPARE(mainform->TrackBar1->Position(), 220);
        QTest::keyClick(mainform, Qt::Key_Left);
        QCOMPARE(session.devices.current->positionMs(), 1000u);
    }

    // Keys typed into the file list window stay there.
    void keysInTheFileListStayThere() {
        FakeSession session({false, true});
        new TransportKeys(mainform);
        const QString song = dir_.filePath("list.mp3");
        QFile(song).open(QIODevice::WriteOnly);
        session.devices.media[song] = FakeMedium{10000, false, false, {}};
        PlayFileFromOutside(song);
        filelist->show();
        filelist->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(filelist, kWaitMs));
        filelist->FileListBox1->setFocus();
        QTest::keyClick(filelist->FileListBox1, Qt::Key_Space);
        QTest::keyClick(filelist->FileListBox1, Qt::Key_Right);
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QCOMPARE(session.devices.current->positionMs(), 0u);
    }

    // The same file again, once stopped, plays again.
    void sameFileAgainPlays() {
        FakeSession session({false, false});
        const QString song = dir_.filePath("again.mp3");
        QFile(song).open(QIODevice::WriteOnly);
        session.devices.media[song] = FakeMedium{10000, false, false, {}};
        PlayFileFromOutside(song);
        mainform->ToolbarButton977->click();
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpStopped);
        PlayFileFromOutside(song);
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QCOMPARE(session.devices.opened, 1);
        QVERIFY(session.boxes.boxes.empty());
    }

    // An audio disc from outside enters CD mode and plays it.
    void audioCdFromOutside() {
        FakeSession session({false, false});
        session.devices.cd = FakeMedium{0, false, true, {60, 90}};
        PlayFileFromOutside(QString::fromLatin1(kAudioCdRequest));
        QVERIFY(CDMode);
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QVERIFY(mainform->ToolbarButton979->isEnabled());
        QVERIFY(session.boxes.boxes.empty());
    }

    // A missing file gives the file list's error in the default box.
    void missingFileFromOutside() {
        FakeSession session({false, false});
        platform::Guard([&] { PlayFileFromOutside(dir_.filePath("nowhere/gone.mp3")); });
        QCOMPARE(session.boxes.boxes.size(), size_t(1));
        QCOMPARE(session.boxes.boxes.front().caption, QStringLiteral("Orvid's Media Player"));
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
    }

    void controlsHaveNames_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::newRow("seek bar") << "main"
                                  << "TrackBar1";
        QTest::newRow("play") << "main"
                              << "ToolbarButton975";
        QTest::newRow("file list") << "filelist"
                                   << "FileListBox1";
        QTest::newRow("folder list") << "filelist"
                                     << "DirectoryListBox1";
        QTest::newRow("drive combo box") << "filelist"
                                         << "PathComboBox1";
    }
    void controlsHaveNames() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        FakeSession session({false, false});
        QWidget* form = window == QLatin1String("main") ? static_cast<QWidget*>(mainform)
                                                        : static_cast<QWidget*>(filelist);
        auto* widget = form->findChild<QWidget*>(control);
        QVERIFY(widget);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(a);
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(control));
    }

    // Each new hint reaches screen readers as the status line's description
    // (Qt announces a change of it as DescriptionChanged).
    void statusLineIsAnnounced() {
        FakeSession session({false, false});
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(mainform->Statusbar1);
        QVERIFY(status);
        platform::Application()->setHint(QStringLiteral("Open File"));
        QCOMPARE(status->text(QAccessible::Description), QStringLiteral("Open File"));
        platform::Application()->setHint(QString());
        QCOMPARE(status->text(QAccessible::Description), QString());
    }
};

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
