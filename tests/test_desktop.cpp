// The command line, one player per user, the transport keys and what
// screen readers are told.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLocalSocket>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <memory>
#include <tuple>

#include "app/commandline.h"
#include "app/filedrop.h"
#include "app/forms.h"
#include "app/instance.h"
#include "app/keyboard.h"
#include "browser/listboxes.h"
#include "player/seekbar.h"
#include "skin/dragpanel.h"
#include "state/globals.h"
#include "tests/testsupport.h"
#include "toolkit/application.h"

namespace {

// The longest any of these waits may take, in milliseconds. Each wait ends as soon as its
// condition holds, so a passing run does not spend this time; only a hang does.
constexpr int kWaitMs = 20000;

// A raw request from another thread, as a second launch would send it.
std::future<QByteArray> SendRaw(const QString& socketPath, const QByteArray& request) {
    // The blocking socket calls below need no event loop, so they can run in a worker while the
    // test thread stays free to answer them. Callers therefore poll the future with QTRY_VERIFY,
    // which runs the test thread's events, and call get() only once it is ready. The path and
    // request are captured by value because the lambda outlives this call.
    return std::async(std::launch::async, [socketPath, request] {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(kWaitMs)) {
            // Returned as if it were a reply, so a failed connection shows up as a plain mismatch
            // in the caller's comparison.
            return QByteArray("no connection");
        }
        socket.write(request);
        socket.waitForBytesWritten(kWaitMs);
        QByteArray reply;
        // Reads until the player closes the connection or nothing more comes within the wait. A
        // reply may arrive in several pieces, so one read would not be enough.
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(kWaitMs)) {
            reply += socket.readAll();
        }
        // Bytes that came together with the disconnect are still buffered when the loop's state
        // check ends it; this last read picks them up.
        return reply + socket.readAll();
    });
}

// A second launch's hand-over, in another thread.
std::future<SingleInstance::Role> Launch(const QString& socketPath, const QString& file) {
    // The second instance is built, used and destroyed inside the worker, and only its role
    // crosses back to the test thread. The same polling rule holds as for SendRaw: calling get()
    // too early would block the thread that has to answer.
    return std::async(std::launch::async, [socketPath, file] {
        SingleInstance second(socketPath);
        return second.Start(file);
    });
}

// Leaves a socket file behind with nobody listening, as a crash does.
void MakeStaleSocket(const QString& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first, so that the bytes after the copied name serve as its terminator. The name must
    // be shorter than sun_path, which is 108 bytes on Linux.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    // It is bind that creates the socket file. Without a listen call, a later connection to it is
    // refused.
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing the descriptor does not remove the file, and that leftover is what the caller wants.
    close(fd);
    QVERIFY(QFile::exists(path));
}

// The player's windows by the names the tests give them.
QWidget* Window(const QString& name) {
    // Built on each call, so the global window pointers are read as they stand now and not as they
    // were when the program started.
    const std::pair<const char*, QWidget*> windows[] = {
        {"main", mainform},  {"file list", filelist}, {"display", dispfrm},
        {"about", Aboutfrm}, {"options", Optionsdlg}, {"splash", SplashForm},
    };
    for (const auto& [n, w] : windows) {
        if (name == QLatin1String(n)) {
            return w;
        }
    }
    // An unknown name gives null, so callers check the result before using it.
    return nullptr;
}

// Drags mime over window's middle and drops it there, as a file manager
// does; whether the window took the drag and the drop.
std::pair<bool, bool> DragAndDrop(QWidget* window, const QMimeData& mime) {
    // The events are handed straight to the window and do not pass through the platform's drag
    // handling. The drop is therefore sent even when the window refused the drag, which lets a
    // test see both answers: a remote address gives {false, false}. Both events only point at
    // mime, so it must live until this function returns.
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // Drop events start out ignored, so true here means that a handler accepted the event.
    return {enter.isAccepted(), drop.isAccepted()};
}

// Takes the list as raw bytes, so that a test decides the escapes, comment lines and line ends
// itself. The caller owns the result; the tests here hold it in a unique_ptr.
QMimeData* UriList(const QByteArray& list) {
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/uri-list"), list);
    return mime;
}

// A wait of zero only asks for the state and does not block, so the QTRY macros can evaluate it
// again and again between rounds of event handling. The futures here come from std::launch::async,
// so the answer is ready or timeout and not deferred.
template <class T>
bool Ready(const std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

// Each slot with a _data partner runs once for each row the partner adds, and its QFETCH names and
// types must match the columns. The folder dir_ lasts for the whole run, so tests use different
// socket and song names in it. Tests that touch the windows create a FakeSession of their own,
// which supplies the devices and records message boxes.
class TestDesktop : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    // In these rows status 2 goes with arguments the player does not take (a remote address, two
    // files, an unknown option) and status 1 with a local name that cannot be opened. Status 0
    // with exits set is help or version.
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
        // Relative names are joined to the folder given to the parser and then tidied:
        // /home/u/music plus ../x/./y.wav gives /home/u/x/y.wav.
        QTest::newRow("dots") << QStringList{"../x/./y.wav"} << "/home/u/x/y.wav" << false << 0
                              << none;
        QTest::newRow("absolute") << QStringList{"/data/z.mid"} << "/data/z.mid" << false << 0
                                  << none;
        // The part before the colon looks like a URI scheme, yet the argument has to be taken as a
        // file in the current folder.
        QTest::newRow("colon in a name") << QStringList{"live:take2.mp3"}
                                         << "/home/u/music/live:take2.mp3" << false << 0 << none;
        QTest::newRow("file uri") << QStringList{"file:///tmp/a%20b.mp3"} << "/tmp/a b.mp3" << false
                                  << 0 << none;
        QTest::newRow("file uri of localhost")
            << QStringList{"file://localhost/tmp/a.mp3"} << "/tmp/a.mp3" << false << 0 << none;
        QTest::newRow("file uri of another host")
            << QStringList{"file://otherhost/tmp/a.mp3"} << none << true << 2 << none;
        // Bytes that are not UTF-8 arrive as U+FFFD: no such file to open.
        QTest::newRow("file uri not UTF-8")
            << QStringList{"file:///tmp/b%FF.mp3"} << none << true << 1 << none;
        QTest::newRow("path not UTF-8")
            << QStringList{QString::fromUtf8("/tmp/b\xff.mp3")} << none << true << 1 << none;
        // Everything after the double dash is a file name; without it, -x.mp3 would be read as
        // options.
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
        // The first argument stands for the program's own name and is not a file. The second is
        // the folder that relative names start from, fixed here so that the result does not depend
        // on where the test runs.
        const CommandLine c =
            ParseCommandLine(QStringList{"orvids-media-player"} + args, "/home/u/music");
        QCOMPARE(c.file, file);
        QCOMPARE(c.exit, exits);
        QCOMPARE(c.exitStatus, status);
        // An error text must be there exactly when the status is not 0. Help and version exit too,
        // but with status 0 and no error.
        QCOMPARE(!c.error.isEmpty(), status != 0);
        // Only the help and version rows name a fragment to look for; the other rows leave the
        // output unchecked.
        if (!printed.isEmpty()) {
            QVERIFY2(c.output.contains(printed), qPrintable(c.output));
        }
    }

    // The launcher runs the program by its folder's path; help names it as
    // users call it.
    void helpNamesTheProgram() {
        // The path is the sort that argument 0 holds when the launcher starts the program, with a
        // folder step in it, so the test can tell a fixed name from one copied out of the
        // argument.
        const CommandLine c = ParseCommandLine(
            {"/usr/bin/../lib/orvids-media-player/orvids-media-player", "--help"}, "/");
        QVERIFY2(c.output.startsWith("Usage: orvids-media-player [options] [FILE]\n"),
                 qPrintable(c.output));
        QVERIFY(!c.output.contains("/lib/"));
    }

    // Asks for the socket's path under three runtime folders: a usable one, one that does not
    // exist and one whose path is too long. The last two must lead to the same fallback, a folder
    // with the user's id in its name.
    void socketIsPerUser() {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
        QCOMPARE(
            SingleInstance::DefaultSocketPath(),
            dir_.filePath(
                QStringLiteral("orvids-media-player-%1.socket").arg(SingleInstance::DisplayKey())));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath("no-runtime-folder")));
        const QString fallback = SingleInstance::DefaultSocketPath();
        // A runtime folder so deep that the socket's address would not fit.
        const QString deep = dir_.filePath(QString(100, u'd'));
        // The folder really exists, so only its length can rule it out. Its name has 100 bytes and
        // the socket's own name at least 27 (orvids-media-player-, then .socket), which is past
        // 108 even before the temporary folder's path is added.
        QVERIFY(QDir().mkpath(deep));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
        const QString shortened = SingleInstance::DefaultSocketPath();
        // The environment belongs to the whole process, and a failed check returns from the method
        // at once. The saved value goes back before the remaining checks, so that their failure
        // cannot leave later tests with the deep folder.
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY2(fallback.contains(QStringLiteral("/orvids-media-player-%1/").arg(getuid())),
                 qPrintable(fallback));
        QCOMPARE(shortened, fallback);
        // A Unix socket address holds 108 bytes on Linux with the closing zero byte, so the
        // encoded name may have at most 107. The encoded bytes are counted because a letter
        // outside ASCII takes more than one.
        QVERIFY(QFile::encodeName(shortened).size() < 108);
    }

    // Launches on one display share a player; on another they do not.
    void socketIsPerDisplay_data() {
        // The key keeps the display number and drops the screen, so :0 and :0.1 share a player.
        // The spellings for this machine (empty, unix, localhost) fall together, while another
        // host stays in the key. The key becomes part of a file name, so a slash is replaced:
        // box/1:3 gives x11-box_1-3.
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << QByteArray(":0") << "x11-0";
        QTest::newRow("screen") << QByteArray(":0.1") << "x11-0";
        QTest::newRow("unix") << QByteArray("unix:0") << "x11-0";
        QTest::newRow("localhost") << QByteArray("localhost:0.0") << "x11-0";
        QTest::newRow("second") << QByteArray(":12") << "x11-12";
        QTest::newRow("remote") << QByteArray("box/1:3") << "x11-box_1-3";
    }
    void socketIsPerDisplay() {
        QFETCH(QByteArray, display);
        QFETCH(QString, key);
        QCOMPARE(SingleInstance::X11Key(QString::fromLatin1(display)), key);
    }

    // The folder of the socket must be this user's alone.
    void privateFolder_data() {
        // The column make says what to put at the path before the check, and an empty text leaves
        // it missing. An empty refusal means the folder must be accepted; otherwise it is a
        // fragment of the reason expected.
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("missing: made") << ""
                                       << "";
        QTest::newRow("own, closed") << "dir 0700"
                                     << "";
        QTest::newRow("open to others") << "dir 0777"
                                        << "open to other users";
        QTest::newRow("a file") << "file"
                                << "not a folder";
        QTest::newRow("a link to a folder") << "link"
                                            << "not a folder";
        QTest::newRow("another user's") << "chown"
                                        << "belongs to another user";
    }
    void privateFolder() {
        QFETCH(QString, make);
        QFETCH(QString, refusal);
        // Each row works on a path of its own, named after its tag, so that nothing left by one
        // row meets the next. A tag in this table must therefore not contain a slash.
        const QString folder =
            dir_.filePath(QStringLiteral("private-%1").arg(QTest::currentDataTag()));
        const QByteArray native = QFile::encodeName(folder);
        if (make.startsWith(QLatin1String("dir")) || make == QLatin1String("chown")) {
            QCOMPARE(::mkdir(native.constData(), 0700), 0);
            // mkdir takes the umask off the mode it is given, so 0777 could end as 0755 under a
            // umask of 022. chmod sets the exact bits.
            QCOMPARE(::chmod(native.constData(), make == QLatin1String("dir 0777") ? 0777 : 0700),
                     0);
            if (make == QLatin1String("chown")) {
                // Only root may give a folder to someone else, so for other users this row is
                // skipped and not failed.
                if (getuid() != 0) {
                    QSKIP("giving a folder away needs root");
                }
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
            }
        } else if (make == QLatin1String("file")) {
            // Opening for writing creates the empty file, and the temporary QFile closes it at the
            // end of the statement.
            QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        } else if (make == QLatin1String("link")) {
            // The link's target is this user's own private folder, which would pass by itself. The
            // refusal can then only come from the path being a link, so the check must look at the
            // link and not follow it.
            QVERIFY(QFile::link(dir_.path(), folder));
        }
        // The answer is a reason in words, or an empty text when the folder will do. A missing
        // folder is created by this call, which is why the mode is examined afterwards.
        const QString why = SingleInstance::CheckPrivateFolder(folder);
        if (refusal.isEmpty()) {
            QVERIFY2(why.isEmpty(), qPrintable(why));
            // Examined with lstat, which does not follow links, so the mode is that of the path
            // itself. Exactly 0700 is asked for, both for the folder made beforehand and for the
            // one the check made.
            struct stat st {};
            QCOMPARE(::lstat(native.constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0700u);
        } else {
            QVERIFY2(why.contains(refusal), qPrintable(why));
            // A player with such a folder runs without hand-over.
            SingleInstance refused(folder + QStringLiteral("/x.socket"));
            QCOMPARE(refused.Start(QString(), 1000), SingleInstance::Role::Failed);
            // Failed has two causes, and this flag separates them. It is false here, where no
            // player was reached, and true in handlerResultReachesTheLaunch, where a running
            // player reported a failure.
            QVERIFY(!refused.refusedByPlayer());
        }
    }

    // A second launch hands its file (or nothing: raise) to the first and
    // ends; the first hears it.
    void handOver_data() {
        // The file must arrive exactly as sent. The row with a line break in its name shows that a
        // line break does not end the request, and the empty row is the launch without a file.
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
        // Set before Start, so that a request is acted on as it arrives. requestsWaitForTheHandler
        // covers the other order.
        first.SetOnRequest([&](const QString& f) { heard << f; });
        QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
        auto second = Launch(path, file);
        // This wait also runs the events of the first instance, which lives in this thread. A bare
        // get() would hold the thread while the second launch waits for its answer.
        QTRY_VERIFY_WITH_TIMEOUT(Ready(second), kWaitMs);
        QCOMPARE(second.get(), SingleInstance::Role::HandedOver);
        // Exactly one call is expected, so a request delivered twice would fail here.
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, kWaitMs);
        QCOMPARE(heard.first(), file);
    }

    // A request that comes while the windows are still being built waits.
    // The launch hears back once the request has been acted on.
    void requestsWaitForTheHandler() {
        const QString path = dir_.filePath("early.socket");
        SingleInstance first(path);
        // No handler has been set yet: the instance already owns the socket and takes connections,
        // but has nobody to pass a request to.
        QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
        auto second = Launch(path, QStringLiteral("/early.mp3"));
        // Events run during these 200 ms, so the request has time to arrive. That the launch is
        // still unanswered afterwards shows that the answer is held back until there is a handler.
        QTest::qWait(200);
        QVERIFY(!Ready(second));
        QStringList heard;
        // Setting the handler is what releases the waiting request. After this the file is heard
        // and the launch gets its answer, with no second launch needed.
        first.SetOnRequest([&](const QString& f) { heard << f; });
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{QStringLiteral("/early.mp3")}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Ready(second), kWaitMs);
        QCOMPARE(second.get(), SingleInstance::Role::HandedOver);
    }

    // The launch hears why the player could not do it.
    void handlerResultReachesTheLaunch() {
        const QString path = dir_.filePath("result.socket");
        SingleInstance first(path);
        // The handler's result is the answer: an empty text means that the request was carried
        // out, and any other text is the reason it was not, which travels back to the launch. One
        // handler gives both, chosen by the end of the file name.
        first.SetRequestHandler([](const QString& f, const QString&) {
            return f.endsWith(QLatin1String("bad.mp3")) ? QStringLiteral("it does not play")
                                                        : QString();
        });
        QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
        auto good = std::async(std::launch::async, [path] {
            SingleInstance second(path);
            return second.Start(QStringLiteral("/good.mp3"));
        });
        QTRY_VERIFY_WITH_TIMEOUT(Ready(good), kWaitMs);
        QCOMPARE(good.get(), SingleInstance::Role::HandedOver);
        auto bad = std::async(std::launch::async, [path] {
            SingleInstance second(path);
            const SingleInstance::Role role = second.Start(QStringLiteral("/bad.mp3"));
            // The flag and the text are read here because second is destroyed when the lambda
            // returns; the role alone would not tell why the launch failed.
            return std::make_tuple(role, second.refusedByPlayer(), second.errorText());
        });
        QTRY_VERIFY_WITH_TIMEOUT(Ready(bad), kWaitMs);
        const auto [role, refused, text] = bad.get();
        QCOMPARE(role, SingleInstance::Role::Failed);
        QVERIFY(refused);
        // The launch's message has to name the file as well as the player's reason, for the user
        // sees it where the second launch was made.
        QVERIFY2(text.contains(QLatin1String("/bad.mp3")) &&
                     text.contains(QLatin1String("it does not play")),
                 qPrintable(text));
    }

    void staleSocketDoesNotBlock() {
        const QString path = dir_.filePath("stale.socket");
        MakeStaleSocket(path);
        SingleInstance first(path);
        // An empty handler is enough, but one must be set: without it the second launch below
        // would be kept waiting for an answer.
        first.SetOnRequest([](const QString&) {});
        // The leftover file must not be mistaken for a player. This launch becomes the player
        // although the path is taken, and the hand-over that follows shows that the socket it now
        // holds really works.
        QCOMPARE(first.Start(QStringLiteral("/a.mp3")), SingleInstance::Role::Primary);
        auto second = Launch(path, QStringLiteral("/b.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(Ready(second), kWaitMs);
        QCOMPARE(second.get(), SingleInstance::Role::HandedOver);
    }

    // Requests that are not an absolute path, or never end, are turned away.
    void badRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // The length 12 takes in the closing zero byte after the 11 letters, so the request is
        // complete and is refused for what it says. The endless request has no zero byte and runs
        // 10 bytes past the limit; it gets no reply, only a closed connection.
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
        // Events run a little longer, so that a request wrongly passed on late would still be
        // counted before the check.
        QTest::qWait(50);
        QCOMPARE(heard, 0);
        // The player still listens.
        auto second = Launch(path, QStringLiteral("/ok.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(Ready(second), kWaitMs);
        QCOMPARE(second.get(), SingleInstance::Role::HandedOver);
        // The count is 1 and not 2: the good request was heard and the bad one still was not.
        QTRY_COMPARE_WITH_TIMEOUT(heard, 1, kWaitMs);
    }

    // When the player closes, the socket goes and the next launch is the player.
    void closedPlayerFreesTheName() {
        const QString path = dir_.filePath("closed.socket");
        {
            // The destructor at the closing brace is all the closing there is. It has to give up
            // the path so completely that the same process can take it again at once.
            SingleInstance first(path);
            QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
        }
        SingleInstance next(path);
        QCOMPARE(next.Start(QString()), SingleInstance::Role::Primary);
    }

    // Space plays or pauses; Left and Right jump 5 s (to the start at most,
    // at the end what the end does), with Shift a hundredth (Back and Step);
    // each only while its buttons are enabled.
    void transportKeys_data() {
        // The medium is 10000 ms long, so a hundredth is 100 ms: Shift+Right takes 2000 to 2100
        // and Shift+Left to 1900. Where nothing is open, mode and positionMs are -1 and are not
        // looked at.
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("startMs");
        QTest::addColumn<bool>("pausedFirst");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("positionMs");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int playing = int(TMPModes::mpPlaying);
        QTest::newRow("space pauses") << true << 2000 << false << int(Qt::Key_Space) << none
                                      << int(TMPModes::mpPaused) << 2000;
        QTest::newRow("space plays")
            << true << 2000 << true << int(Qt::Key_Space) << none << playing << 2000;
        QTest::newRow("right jumps 5 s")
            << true << 2000 << false << int(Qt::Key_Right) << none << playing << 7000;
        QTest::newRow("left jumps 5 s back")
            << true << 8000 << false << int(Qt::Key_Left) << none << playing << 3000;
        // 2000 less 5000 would be -3000, and the jump is held at 0 while playing goes on.
        QTest::newRow("left near the start goes to the start")
            << true << 2000 << false << int(Qt::Key_Left) << none << playing << 0;
        // 8000 plus 5000 is 13000, past the end at 10000. That counts as reaching the end, so the
        // player stops and stands at 0, and not at 10000.
        QTest::newRow("right near the end is the end: stopped at the start")
            << true << 8000 << false << int(Qt::Key_Right) << none << int(TMPModes::mpStopped) << 0;
        QTest::newRow("right while paused stays paused")
            << true << 2000 << true << int(Qt::Key_Right) << none << int(TMPModes::mpStopped)
            << 7000;
        QTest::newRow("shift+right steps a hundredth")
            << true << 2000 << false << int(Qt::Key_Right) << shift << playing << 2100;
        QTest::newRow("shift+left goes back a hundredth")
            << true << 2000 << false << int(Qt::Key_Left) << shift << playing << 1900;
        QTest::newRow("space, nothing open")
            << false << 0 << false << int(Qt::Key_Space) << none << -1 << -1;
        QTest::newRow("right, nothing open")
            << false << 0 << false << int(Qt::Key_Right) << none << -1 << -1;
    }
    void transportKeys() {
        QFETCH(bool, open);
        QFETCH(int, startMs);
        QFETCH(bool, pausedFirst);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, mode);
        QFETCH(int, positionMs);
        FakeSession session({false, true});
        new TransportKeys(mainform);
        const QString song = dir_.filePath("keys.mp3");
        // The file only has to exist, since a missing one brings an error box. It stays empty: the
        // length comes from the FakeMedium entered under the same path on the next line.
        QFile(song).open(QIODevice::WriteOnly);
        session.devices.media[song] = FakeMedium{10000, false, false, {}};
        mainform->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainform, kWaitMs));
        if (open) {
            PlayFileFromOutside(song);
            QVERIFY(session.devices.current);
            // Moves the fake device to the row's starting point without real time passing, which
            // is why positions can be compared to the millisecond.
            session.devices.current->advance(uint32_t(startMs));
            if (pausedFirst) {
                mainform->ToolbarButton976->click();
            }
        }
        QTest::keyClick(mainform, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (open) {
            // A seek leaves the fake device stopped where it stands; the
            // buttons still show it paused.
            QCOMPARE(int(mainform->MediaPlayer1->Mode()), mode);
            QCOMPARE(int(session.devices.current->positionMs()), positionMs);
            // Only jumps are checked against the bar. Space does not move the position, and the
            // bar need not have followed the device's advance above.
            if (key != Qt::Key_Space) {  // a jump moves the bar with it
                QCOMPARE(mainform->TrackBar1->Position(), positionMs / kSeekBarStepMs);
            }
            // The pause button is enabled only while playing, so it is off for both the paused and
            // the stopped rows.
            QCOMPARE(mainform->ToolbarButton976->isEnabled(), mode == int(TMPModes::mpPlaying));
        } else {
            QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
        }
        // No key may bring up a message box, not even when nothing is open.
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
        // The steps build on one another: each position is what the key makes of the one before.
        // From 1000, Right gives 1005 and Left 1000, Page Up adds two units for 1010, Up gives
        // 1015, Down 1010, and Page Down takes two units for 1000. Changing the order changes the
        // figures.
        const struct {
            Qt::Key key;
            uint32_t ms;
        } onTheBar[] = {{Qt::Key_Right, 1005}, {Qt::Key_Left, 1000}, {Qt::Key_PageUp, 1010},
                        {Qt::Key_Up, 1015},    {Qt::Key_Down, 1010}, {Qt::Key_PageDown, 1000}};
        for (const auto& step : onTheBar) {
            QTest::keyClick(mainform->TrackBar1, step.key);
            QCOMPARE(session.devices.current->positionMs(), step.ms);
            // One unit of the bar is 5 ms, so 1005 ms stands at 201.
            QCOMPARE(mainform->TrackBar1->Position(), int(step.ms / kSeekBarStepMs));
        }
        // Once the bar has lost the focus, the same Right key is the player's again: 1000 plus
        // 5000 is 6000 ms, which is 1200 units on the bar.
        mainform->TrackBar1->clearFocus();
        QTest::keyClick(mainform, Qt::Key_Right);
        QCOMPARE(session.devices.current->positionMs(), 6000u);
        QCOMPARE(mainform->TrackBar1->Position(), 1200);
        QTest::keyClick(mainform, Qt::Key_Left);
        QCOMPARE(session.devices.current->positionMs(), 1000u);
    }

    // In the file list the list has no use for Space, Left or Right: they
    // are the player's there too.
    void keysInTheFileListAreThePlayers() {
        // The keys are attached to the main form only, yet they are pressed on a list in another
        // window. The presses follow on from each other: Right from 0 to 5000, Space pauses, Left
        // goes back to 0 while paused, and Space plays again.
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
        QTest::keyClick(filelist->FileListBox1, Qt::Key_Right);
        QCOMPARE(session.devices.current->positionMs(), 5000u);
        QTest::keyClick(filelist->FileListBox1, Qt::Key_Space);
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPaused);
        QTest::keyClick(filelist->FileListBox1, Qt::Key_Left);
        QCOMPARE(session.devices.current->positionMs(), 0u);
        QTest::keyClick(filelist->FileListBox1, Qt::Key_Space);
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
    }

    // The same file again, once stopped, plays again.
    void sameFileAgainPlays() {
        FakeSession session({false, false});
        const QString song = dir_.filePath("again.mp3");
        QFile(song).open(QIODevice::WriteOnly);
        session.devices.media[song] = FakeMedium{10000, false, false, {}};
        PlayFileFromOutside(song);
        // This button stops the player but leaves the device open, which is the state the second
        // request starts from.
        mainform->ToolbarButton977->click();
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpStopped);
        PlayFileFromOutside(song);
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        // The count stays at 1: the second request starts the open device again and does not open
        // the file anew.
        QCOMPARE(session.devices.opened, 1);
        QVERIFY(session.boxes.boxes.empty());
    }

    // An audio disc from outside enters CD mode and plays it.
    void audioCdFromOutside() {
        FakeSession session({false, false});
        session.devices.cd = FakeMedium{0, false, true, {60, 90}};
        // A disc is asked for through the same call as a file, with a fixed text in place of a
        // path. No disc file is created, as the fake devices supply the disc.
        PlayFileFromOutside(QString::fromLatin1(kAudioCdRequest));
        QVERIFY(CDMode);
        QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        QVERIFY(mainform->ToolbarButton979->isEnabled());
        QVERIFY(session.boxes.boxes.empty());
    }

    // A missing file gives the file list's error in the default box.
    void missingFileFromOutside() {
        FakeSession session({false, false});
        // The folder nowhere is not created, so the file cannot be found. Guard keeps the error
        // from leaving the test, and it ends as the one box checked below.
        platform::Guard([&] { PlayFileFromOutside(dir_.filePath("nowhere/gone.mp3")); });
        QCOMPARE(session.boxes.boxes.size(), size_t(1));
        QCOMPARE(session.boxes.boxes.front().caption, QStringLiteral("Orvid's Media Player"));
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
    }

    void controlsHaveNames_data() {
        // The control column holds object names, which findChild looks up, so renaming a control's
        // object breaks its row.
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
        // The window is written filelist here, unlike the name with a space that Window() knows;
        // anything other than main means the file list.
        QWidget* form = window == QLatin1String("main") ? static_cast<QWidget*>(mainform)
                                                        : static_cast<QWidget*>(filelist);
        auto* widget = form->findChild<QWidget*>(control);
        QVERIFY(widget);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(a);
        // Only the presence of a name is asked for, not its wording, so the texts may change
        // without touching this test.
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(control));
    }

    // A file dropped on any of the windows plays; a second drop of another
    // file plays that one.
    void dropPlaysTheFile_data() {
        // The row's tag is also the window's name, so each must be one that Window() knows.
        QTest::addColumn<QString>("window");
        for (const char* w : {"main", "file list", "display", "about", "options", "splash"}) {
            QTest::newRow(w) << QString::fromLatin1(w);
        }
    }
    void dropPlaysTheFile() {
        QFETCH(QString, window);
        FakeSession session({false, false});
        // Both names need escapes in a URI, the space as %20 and the hash sign as %23. Left
        // unescaped, the hash would cut the second name off as a fragment.
        const QString first = dir_.filePath("dropped one.mp3");
        const QString second = dir_.filePath("dropped#2.mp3");
        for (const QString& f : {first, second}) {
            QFile(f).open(QIODevice::WriteOnly);
            session.devices.media[f] = FakeMedium{10000, false, false, {}};
        }
        QWidget* target = Window(window);
        QVERIFY(target);
        QVERIFY(target->acceptDrops());
        // The second drop comes while the first file is playing, so it also shows that a drop
        // replaces what is open.
        for (const QString& f : {first, second}) {
            const std::unique_ptr<QMimeData> mime(
                UriList(QUrl::fromLocalFile(f).toEncoded() + "\r\n"));
            QCOMPARE(DragAndDrop(target, *mime), std::make_pair(true, true));
            QCOMPARE(mainform->MediaPlayer1->FileName, f);
            QCOMPARE(mainform->MediaPlayer1->Mode(), TMPModes::mpPlaying);
            // The file list follows the drop and has the dropped file selected, as if it had been
            // chosen there.
            QCOMPARE(filelist->FileListBox1->FileName(), f);
        }
        QVERIFY(session.boxes.boxes.empty());
    }

    // What a drop asks for: the first local file, a folder, nothing remote.
    void droppedPath_data() {
        // An empty path means that the drop asks for nothing. Lines beginning with a hash sign are
        // comments in the uri-list format and must not count as the first entry.
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QString>("path");
        QTest::newRow("one file") << QByteArray("file:///music/a%20b.mp3\r\n")
                                  << QStringLiteral("/music/a b.mp3");
        QTest::newRow("several: the first")
            << QByteArray("# a comment\r\nfile:///music/1.mp3\r\nfile:///music/2.mp3\r\n")
            << QStringLiteral("/music/1.mp3");
        // An entry that is not local is passed over and does not end the search, so the second
        // line is the one taken.
        QTest::newRow("remote first, then local")
            << QByteArray("https://example.org/x.mp3\r\nfile:///music/2.mp3\r\n")
            << QStringLiteral("/music/2.mp3");
        // A file address counts as local only when it names no host or localhost; a path on
        // another machine could mean a different file here.
        QTest::newRow("another host")
            << QByteArray("file://otherhost/music/a.mp3\r\n") << QString();
        QTest::newRow("localhost")
            << QByteArray("file://localhost/music/a.mp3\r\n") << QStringLiteral("/music/a.mp3");
        QTest::newRow("only remote") << QByteArray("sftp://host/a.mp3\r\n") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void droppedPath() {
        QFETCH(QByteArray, uriList);
        QFETCH(QString, path);
        const std::unique_ptr<QMimeData> mime(UriList(uriList));
        QCOMPARE(DroppedPath(mime->urls()), path);
    }

    // A name whose bytes are not UTF-8 cannot be opened: the drop is taken,
    // nothing plays, and the box says why.
    void dropOfANameThatIsNotText() {
        FakeSession session({false, false});
        // The name is kept as bytes throughout, as 0xFF cannot occur in UTF-8 and a QString could
        // not carry it. For the same reason the file is made and removed with system calls and not
        // with QFile.
        const QByteArray name = QFile::encodeName(dir_.path()) + "/odd\xff.mp3";
        QVERIFY(::creat(name.constData(), 0644) >= 0);
        // Slashes are left out of the encoding so that the path keeps its folders, while the odd
        // byte becomes %FF.
        const std::unique_ptr<QMimeData> mime(
            UriList("file://" + name.toPercentEncoding("/") + "\r\n"));
        // The window accepts because the address is a local file; that the name cannot be used
        // comes out afterwards, in the box.
        QCOMPARE(DragAndDrop(mainform, *mime), std::make_pair(true, true));
        ::unlink(name.constData());
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
        QCOMPARE(session.boxes.boxes.size(), size_t(1));
        QVERIFY2(session.boxes.boxes.front().text.contains(QStringLiteral("not UTF-8")),
                 qPrintable(session.boxes.boxes.front().text));
    }

    // A folder moves the file list there and plays nothing; a drag of no
    // local file is refused and changes nothing.
    void dropFolderOrNothing() {
        FakeSession session({false, false});
        QDir(dir_.path()).mkpath(QStringLiteral("album"));
        const QString folder = dir_.filePath("album");
        const std::unique_ptr<QMimeData> mime(UriList(QUrl::fromLocalFile(folder).toEncoded()));
        // A folder is accepted just as a file is. The difference lies in what follows: the list
        // changes its folder and no device is opened.
        QCOMPARE(DragAndDrop(mainform, *mime), std::make_pair(true, true));
        QCOMPARE(filelist->DirectoryListBox1->Directory(), folder);
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());

        const std::unique_ptr<QMimeData> remote(UriList("https://example.org/a.mp3\r\n"));
        QCOMPARE(DragAndDrop(filelist, *remote), std::make_pair(false, false));
        // Plain text that happens to be an existing path is not a file drop: it carries no list of
        // addresses, so the window refuses it.
        QMimeData text;
        text.setText(QStringLiteral("/etc/passwd"));
        QCOMPARE(DragAndDrop(mainform, text), std::make_pair(false, false));
        // The folder from the first drop is still the current one, so neither refused drag had an
        // effect.
        QCOMPARE(filelist->DirectoryListBox1->Directory(), folder);
        QVERIFY(session.boxes.boxes.empty());
    }

    // The wheel over the caption strip turns the volume in 5 % steps, kept
    // within 0 and 100 %, and the status line shows it until the hint comes
    // back. Smooth wheels turn it once their small steps make a notch.
    void wheelTurnsTheVolume() {
        FakeSession session({false, false});
        auto* strip = mainform->KZMovePanel1;
        // Sends a wheel turn to the given widget, near its top left corner. Wheel turns are
        // counted in eighths of a degree, and 120 makes one notch of a common wheel, so -120 is
        // one notch down.
        const auto wheel = [&](int delta, QWidget* over) {
            QWheelEvent e(QPointF(5, 5), QPointF(over->mapToGlobal(QPoint(5, 5))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(over, &e);
        };
        // This hint is what the status line has to come back to once the volume has been shown for
        // a while.
        platform::Application()->setHint(QStringLiteral("Show File List"));
        wheel(-120, strip);
        QCOMPARE(mainform->MediaPlayer1->Volume(), 0.95);
        QCOMPARE(mainform->Statusbar1->text(), QStringLiteral("Volume: 95%"));
        // Two notches in one event count as two steps: 95 less 10 is 85.
        wheel(-240, strip);
        QCOMPARE(mainform->Statusbar1->text(), QStringLiteral("Volume: 85%"));
        // Half a notch changes nothing yet, but it is remembered: the next 60 completes 120 and
        // takes 85 to 90.
        wheel(60, strip);
        QCOMPARE(mainform->Statusbar1->text(), QStringLiteral("Volume: 85%"));
        wheel(60, strip);
        QCOMPARE(mainform->Statusbar1->text(), QStringLiteral("Volume: 90%"));
        // Five notches up would make 115, and the volume is held at 100. The button is a child of
        // the strip, so turning over it has to work like turning over the strip itself.
        wheel(120 * 5, mainform->ToolbarButton973);  // over the strip's Close button
        QCOMPARE(mainform->MediaPlayer1->Volume(), 1.0);
        // 25 steps of 5 are more than the full range, so the last ones have to stay at 0.
        for (int i = 0; i < 25; ++i) {
            wheel(-120, strip);
        }
        QCOMPARE(mainform->MediaPlayer1->Volume(), 0.0);
        QCOMPARE(mainform->Statusbar1->text(), QStringLiteral("Volume: 0%"));
        // The volume stands at 0, where a turn down would not show. The turn up after it is the
        // telling one, for it would give 5 % if this panel took part.
        wheel(-120, mainform->Panel3);  // not the caption strip
        wheel(120, mainform->Panel3);
        QCOMPARE(mainform->MediaPlayer1->Volume(), 0.0);
        // The volume text goes away by itself after a time, so this waits for the hint and does
        // not expect it at once.
        QTRY_COMPARE_WITH_TIMEOUT(mainform->Statusbar1->text(), QStringLiteral("Show File List"),
                                  kWaitMs);
        // The hint belongs to the application, so it is cleared for the tests that follow.
        platform::Application()->setHint(QString());
    }

    // Top-level windows are frames to assistive technology (dialogs are
    // dialogs), named by their titles.
    void windowsAreFrames_data() {
        // The role is kept as an int because the column is declared as one; the enum value is cast
        // back the same way before the comparison.
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("role");
        QTest::newRow("main") << "main" << int(QAccessible::Window);
        QTest::newRow("file list") << "file list" << int(QAccessible::Window);
        QTest::newRow("display") << "display" << int(QAccessible::Window);
        QTest::newRow("about") << "about" << int(QAccessible::Dialog);
        QTest::newRow("options") << "options" << int(QAccessible::Dialog);
    }
    void windowsAreFrames() {
        QFETCH(QString, window);
        QFETCH(int, role);
        FakeSession session({false, false});
        QWidget* w = Window(window);
        QVERIFY(w);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QCOMPARE(int(a->role()), role);
        // Checked before the names are compared, since an empty title and an empty name would also
        // be equal.
        QVERIFY(!w->windowTitle().isEmpty());
        QCOMPARE(a->text(QAccessible::Name), w->windowTitle());
    }

    // Each new hint reaches screen readers as the status line's description
    // (Qt announces a change of it as DescriptionChanged).
    void statusLineIsAnnounced() {
        FakeSession session({false, false});
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(mainform->Statusbar1);
        QVERIFY(status);
        // The description is read straight after the hint is set, with no events run between, so
        // it has to be updated within the call.
        platform::Application()->setHint(QStringLiteral("Open File"));
        QCOMPARE(status->text(QAccessible::Description), QStringLiteral("Open File"));
        // Clearing the hint must clear the description too, or a screen reader would go on reading
        // the old one. It also leaves no hint behind for other tests.
        platform::Application()->setHint(QString());
        QCOMPARE(status->text(QAccessible::Description), QString());
    }
};

// Provides the main function with a QApplication, which the widgets need. The moc output is
// included after it because the test class, with its Q_OBJECT, is declared in a source file and
// not in a header.
QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
