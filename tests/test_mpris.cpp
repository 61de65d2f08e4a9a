// MPRIS on a private session bus: the player's object seen from a client
// connection, over the real forms and fake devices.
#include <fcntl.h>
#include <unistd.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/commandline.h"
#include "app/forms.h"
#include "app/mpris.h"
#include "browser/filelistwindow.h"
#include "browser/listboxes.h"
#include "player/playerservice.h"
#include "player/seekbar.h"
#include "state/globals.h"
#include "tests/testsupport.h"
#include "toolkit/guard.h"

namespace {

// Upper limit in milliseconds for bus calls, process waits and the polled checks. Polling ends as
// soon as its condition holds, so the 20 seconds are spent only when something has gone wrong, and
// a slow machine still passes.
constexpr int kWaitMs = 20000;

// What the player announces, as a client hears it.
class Listener : public QObject {
    Q_OBJECT

public:
    // One map per PropertiesChanged signal of the player interface, in order of arrival. Tests
    // compare its size to show that nothing was announced, and clear it when only later signals
    // should count.
    QList<QVariantMap> changes;
    // Positions in microseconds as the Seeked signal carries them, in order of arrival.
    QList<qlonglong> seeks;

    // Values of `property` in the PropertiesChanged signals heard so far.
    QVariantList valuesOf(const QString& property) const {
        // A signal names just the properties that changed, so maps without `property` are passed
        // over instead of adding an invalid value. Order is kept: after {PlaybackStatus: Playing},
        // {Volume: 0.5}, {PlaybackStatus: Paused} the answer for PlaybackStatus is Playing,
        // Paused, and last() is the newest value. The list is empty when nothing was heard, so
        // last() needs a value known to be there.
        QVariantList values;
        for (const QVariantMap& change : changes) {
            if (change.contains(property)) {
                values << change.value(property);
            }
        }
        return values;
    }

public Q_SLOTS:
    // The parameter types have to match both the signal's D-Bus signature (string, a{sv}, string
    // list) and the SLOT() text in init(). Both MPRIS interfaces announce through the same
    // Properties signal on the same object path, which is why the interface name is tested here.
    // The third argument, the invalidated names, is not recorded.
    void onChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == QLatin1String(mpris::kPlayerInterface)) {
            changes << changed;
        }
    }
    // Reached by its name through the SLOT() text in init(), so renaming it or changing its
    // parameter breaks the connection at run time, not at compile time.
    void onSeeked(qlonglong position) { seeks << position; }
};

// Qt hands over an a{sv} it received as a QDBusArgument that is still to be demarshalled, and
// toMap() on that would give an empty map. The cast decodes it; a value that already is a map goes
// through toMap(), and an invalid variant becomes an empty map.
QVariantMap ToMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

}  // namespace

// One process plays both sides of the bus. initTestCase() starts a private dbus-daemon; init()
// then builds, for each test row, two connections to it, a fake session with its devices, the
// service under test and a listener. A test drives the service through call() on the client
// connection or through the window's own buttons, moves time with advance() on the current fake
// device, and compares replies, recorded signals, widgets and message boxes. Since both ends share
// a thread, waiting has to keep the event loop running.
class TestMpris : public QObject {
    Q_OBJECT

    QProcess daemon_;
    // Printed by the daemon at its start, read once in initTestCase() and used by init() for both
    // connections.
    QString address_;
    // The player's end of the bus. It is kept apart from client_ so that calls and signals travel
    // through the daemon as they would between two programs.
    std::unique_ptr<QDBusConnection> service_;
    std::unique_ptr<QDBusConnection> client_;
    // Holds the fake devices, the record of message boxes and the log of opens. It is made before
    // mpris_ and released after it, because the service works on the player this session stands
    // behind.
    std::unique_ptr<FakeSession> session_;
    std::unique_ptr<MprisService> mpris_;
    std::unique_ptr<Listener> listener_;
    // Shared by the whole run: it holds the media files and, through XDG_CACHE_HOME, the cover
    // cache. The files need only exist; what a device plays for a path comes from
    // session_->devices.media.
    QTemporaryDir media_;
    QString song_;  // 10 s of audio
    QString clip_;  // 4 s of video
    // Numbers the connection names. Qt keeps connections by name within the process and returns
    // the existing one when a name is used again, so each init() takes a new number: service1 and
    // client1, then service2 and client2.
    int connections_ = 0;

    // The common path of the helpers below: it builds a method call to the service's current bus
    // name and its one object path, sends it from the client and waits for the reply. An error
    // reply is returned as a message too, so the caller checks type().
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            mpris_->BusName(), QString::fromLatin1(mpris::kObjectPath), interface, method);
        m.setArguments(args);
        // BlockWithGui runs the event loop while it waits. The service lives in this same thread
        // and could not answer a plainly blocking call, which would end in a timeout. It also
        // means that timers and signals may be handled before the reply returns.
        return client_->call(m, QDBus::BlockWithGui, kWaitMs);
    }
    QDBusMessage player(const QString& method, const QVariantList& args = {}) {
        return call(QString::fromLatin1(mpris::kPlayerInterface), method, args);
    }
    // Reads through the standard Properties interface, as a client would, so the service's own Get
    // is tested along the way. The value comes wrapped in a D-Bus variant and is unwrapped here.
    // An error or empty reply gives an invalid QVariant, which the callers' conversions turn into
    // an empty string, 0 or false.
    QVariant get(const QString& property,
                 const QString& interface = QString::fromLatin1(mpris::kPlayerInterface)) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, property});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QString status() { return get(QStringLiteral("PlaybackStatus")).toString(); }
    QVariantMap metadata() { return ToMap(get(QStringLiteral("Metadata"))); }
    // Microseconds, the unit of MPRIS, while the fake devices count in milliseconds: 3000 ms there
    // is 3000000 here.
    qlonglong positionUs() { return get(QStringLiteral("Position")).toLongLong(); }

    // Opens a file the way an outside client does and returns once the bus reports Playing, so the
    // caller can use session_->devices.current straight away. By default a failing check here
    // marks the test as failed but leaves only this helper, not the test that called it.
    void open(const QString& path) {
        QCOMPARE(player(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(path).toString()}).type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), kWaitMs);
    }

private Q_SLOTS:
    void initTestCase() {
        // With --nofork the daemon stays the child that daemon_ holds, so that terminate() reaches
        // it. --print-address=1 makes it write its address to standard output, from where it is
        // read below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QVERIFY2(daemon_.waitForStarted(kWaitMs), "dbus-daemon did not start");
        // A whole line must be there before it is read, otherwise part of the address could be
        // taken. The polling runs the event loop, which brings the child's output in.
        QTRY_VERIFY_WITH_TIMEOUT(daemon_.canReadLine(), kWaitMs);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());

        QVERIFY(media_.isValid());
        // Set before any MprisService exists, so covers are written below the temporary folder and
        // not into the user's cache. metadataCarriesTheTags() and staleCoversAreRemoved() build
        // their expected paths from the same place.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(media_.filePath(QStringLiteral("cache"))));
        song_ = media_.filePath(QStringLiteral("song.mp3"));
        clip_ = media_.filePath(QStringLiteral("clip.avi"));
        // Opening for writing creates both files empty. Their lengths are given in init(), by the
        // FakeMedium entered under the same path.
        for (const QString& f : {song_, clip_}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    // Waiting after the request to end lets the daemon finish before the QProcess object is
    // destroyed.
    void cleanupTestCase() {
        daemon_.terminate();
        daemon_.waitForFinished(kWaitMs);
    }

    // Order matters here: the connections come first, then the fake session, then the service that
    // answers for it, and last the listener, which needs the service's bus name. The media are
    // entered before any test can open them, because a path without an entry fails to open.
    void init() {
        ++connections_;
        service_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("service%1").arg(connections_)));
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("client%1").arg(connections_)));
        QVERIFY(service_->isConnected());
        QVERIFY(client_->isConnected());

        session_ = std::make_unique<FakeSession>();
        // 10000 ms without video. The clip below is 4000 ms with the second flag set for video,
        // and the disc has the third flag set and its three tracks listed in place of a length.
        session_->devices.media[song_] = FakeMedium{10000, false, false, {}};
        session_->devices.media[clip_] = FakeMedium{4000, true, false, {}};
        session_->devices.cd = FakeMedium{0, false, true, {60, 90, 120}};

        mpris_ = std::make_unique<MprisService>(*service_);
        // Connects the service's OpenUri to the application's own entry for files from outside.
        // Without it the tests would not go through the file list and its error boxes.
        mpris_->OnOpenFile = [](const QString& path) { PlayFileFromOutside(path); };
        QVERIFY(mpris_->Register());
        // The plain name is free because the bus is private and cleanup() has released the service
        // of the test before. Were that one still registered, this one would get an instance name,
        // as in secondPlayerTakesAnInstanceName().
        QCOMPARE(mpris_->BusName(), QString::fromLatin1(mpris::kBusName));

        listener_ = std::make_unique<Listener>();
        // The slot is named by text, so connect() returning true is the check that its parameters
        // fit the signal. Without the QVERIFY a mismatch would show up much later, as a signal
        // that is never heard.
        QVERIFY(client_->connect(mpris_->BusName(), QString::fromLatin1(mpris::kObjectPath),
                                 QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"), listener_.get(),
                                 SLOT(onChanged(QString, QVariantMap, QStringList))));
        QVERIFY(client_->connect(mpris_->BusName(), QString::fromLatin1(mpris::kObjectPath),
                                 QString::fromLatin1(mpris::kPlayerInterface),
                                 QStringLiteral("Seeked"), listener_.get(),
                                 SLOT(onSeeked(qlonglong))));
    }

    // Taken down in reverse: the listener first, so that nothing announced during the shutdown
    // reaches it, then the service, then the session and the connections it was using.
    void cleanup() {
        listener_.reset();
        mpris_.reset();
        session_.reset();
        // The names are read while the connection objects still exist. Destroying a
        // QDBusConnection object does not close a named connection; disconnectFromBus() with its
        // name does.
        const QString s = service_->name();
        const QString c = client_->name();
        service_.reset();
        client_.reset();
        QDBusConnection::disconnectFromBus(s);
        QDBusConnection::disconnectFromBus(c);
    }

    // Fragments of the introspection XML that must be present. Methods and signals are left open
    // after the name, so they match with or without child elements. The access value ends with its
    // quote, so a property that became "readwrite" no longer matches a row asking for "read".
    void introspection_data() {
        QTest::addColumn<QString>("fragment");
        for (const char* f : {
                 "<interface name=\"org.mpris.MediaPlayer2\">",
                 "<interface name=\"org.mpris.MediaPlayer2.Player\">",
                 "<method name=\"Raise\"",
                 "<method name=\"Quit\"",
                 "<method name=\"PlayPause\"",
                 "<method name=\"Previous\"",
                 "<method name=\"OpenUri\"",
                 "<signal name=\"Seeked\"",
                 "<property name=\"Metadata\" type=\"a{sv}\" access=\"read\"",
                 "<property name=\"Position\" type=\"x\" access=\"read\"",
                 "<property name=\"Volume\" type=\"d\" access=\"readwrite\"",
                 "<property name=\"SupportedMimeTypes\" type=\"as\" access=\"read\"",
             }) {
            // The fragment doubles as the row's name, so a failure names the element that is
            // missing.
            QTest::newRow(f) << QString::fromLatin1(f);
        }
    }
    void introspection() {
        QFETCH(QString, fragment);
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                        QStringLiteral("Introspect"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        const QString xml = reply.arguments().value(0).toString();
        // The whole XML is the failure message, since the fragment alone would not show what the
        // service said instead.
        QVERIFY2(xml.contains(fragment), qPrintable(xml));
    }

    void setPositionArgumentIsAnObjectPath() {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                        QStringLiteral("Introspect"));
        const QString xml = reply.arguments().value(0).toString();
        const qsizetype at = xml.indexOf(QStringLiteral("<method name=\"SetPosition\""));
        QVERIFY(at >= 0);
        // Cuts out the SetPosition element alone, from its start to the closing tag after it.
        // Searching the whole XML would also be satisfied by an "x" or "o" belonging to another
        // method or property.
        const QString method = xml.mid(at, xml.indexOf(QStringLiteral("</method>"), at) - at);
        // The track id must be declared as an object path, as MPRIS has it. If it were a string, a
        // client's call with an object path would not match the method's signature.
        QVERIFY2(method.contains(QStringLiteral("type=\"o\"")), qPrintable(method));
        QVERIFY2(method.contains(QStringLiteral("type=\"x\"")), qPrintable(method));
    }

    // The root interface, and the media types it names are the desktop entry's.
    void rootProperties() {
        const QString root = QString::fromLatin1(mpris::kRootInterface);
        QCOMPARE(get(QStringLiteral("Identity"), root).toString(),
                 QStringLiteral("Orvid's Media Player"));
        QCOMPARE(get(QStringLiteral("DesktopEntry"), root).toString(),
                 QStringLiteral("orvids-media-player"));
        QCOMPARE(get(QStringLiteral("CanQuit"), root).toBool(), true);
        QCOMPARE(get(QStringLiteral("CanRaise"), root).toBool(), true);
        QCOMPARE(get(QStringLiteral("HasTrackList"), root).toBool(), false);
        QCOMPARE(get(QStringLiteral("SupportedUriSchemes"), root).toStringList(),
                 QStringList{QStringLiteral("file")});

        // OMP_BINARY_DIR has to point to the build folder that holds the generated desktop entry;
        // without it the open below fails and ends the test.
        QFile entry(qEnvironmentVariable("OMP_BINARY_DIR") +
                    QStringLiteral("/desktop/orvids-media-player.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QSet<QString> desktopTypes;
        while (!entry.atEnd()) {
            const QString line = QString::fromUtf8(entry.readLine()).trimmed();
            if (line.startsWith(QLatin1String("MimeType="))) {
                // "MimeType=" is 9 characters long, so mid(9) is the list itself. The list may end
                // with a semicolon, and SkipEmptyParts drops the empty entry after it.
                for (const QString& t : line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                    // x-content/ types describe inserted media, not files, so they may stand in
                    // the desktop entry without being named on the bus.
                    if (!t.startsWith(QLatin1String("x-content/"))) {
                        desktopTypes << t;
                    }
                }
            }
        }
        const QStringList busTypes = get(QStringLiteral("SupportedMimeTypes"), root).toStringList();
        // Compared as sets, because the two lists may differ in order. A type added to one place
        // and forgotten in the other fails here, in either direction.
        QCOMPARE(QSet<QString>(busTypes.begin(), busTypes.end()), desktopTypes);
    }

    // Walks one file through open, pause, resume, stop and its natural end, reading the state over
    // the bus after each step and comparing it with the signals, the buttons and the seek bar at
    // the points where they matter.
    void playbackStatusFollowsTransport() {
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(metadata().isEmpty());

        open(song_);
        const QVariantMap meta = metadata();
        QCOMPARE(meta.value(QStringLiteral("xesam:url")).toString(),
                 QUrl::fromLocalFile(song_).toString());
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("song.mp3"));
        // MPRIS gives lengths in microseconds: the medium's 10000 ms become 10000000.
        QCOMPARE(meta.value(QStringLiteral("mpris:length")).toLongLong(), 10000LL * 1000);
        QVERIFY(
            !meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path().isEmpty());
        // Signals reach the listener through the event loop and may come after the reply to the
        // call that caused them, so they are polled for instead of checked once.
        QTRY_VERIFY_WITH_TIMEOUT(listener_->valuesOf(QStringLiteral("PlaybackStatus"))
                                     .contains(QStringLiteral("Playing")),
                                 kWaitMs);

        player(QStringLiteral("Pause"));
        QCOMPARE(status(), QStringLiteral("Paused"));
        // While paused, button 975 can be pressed and 976 cannot. The checks after it show that
        // CanPlay and CanPause do not simply copy the two buttons.
        QVERIFY(mainform->ToolbarButton975->isEnabled());
        QVERIFY(!mainform->ToolbarButton976->isEnabled());
        // Paused: both remain possible in the MPRIS sense.
        QCOMPARE(get(QStringLiteral("CanPlay")).toBool(), true);
        QCOMPARE(get(QStringLiteral("CanPause")).toBool(), true);
        player(QStringLiteral("PlayPause"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        player(QStringLiteral("PlayPause"));
        QCOMPARE(status(), QStringLiteral("Paused"));
        player(QStringLiteral("Play"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        player(QStringLiteral("Stop"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        // Stop also returns to the start, so the Play that follows begins at 0.
        QCOMPARE(mainform->TrackBar1->Position(), 0);

        // The end of the file: the position timer stops it.
        player(QStringLiteral("Play"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        // 20000 ms is well past the 10000 ms file. The fake device merely stands at its end after
        // this; the player finds out when its timer next looks, hence the polling below.
        session_->devices.current->advance(20000);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), kWaitMs);
        // last() is allowed here because the list already holds the Playing waited for above. The
        // newest value must be Stopped, not just one somewhere in the list.
        QTRY_COMPARE_WITH_TIMEOUT(listener_->valuesOf(QStringLiteral("PlaybackStatus")).last(),
                                  QVariant(QStringLiteral("Stopped")), kWaitMs);
        // Reaching the end is no error, so no message box may have been recorded.
        QVERIFY(session_->boxes.boxes.empty());
    }

    // Signals carry only what changed, once per change.
    void propertiesChangedOnlyOnChange() {
        open(song_);
        // Lets the signals of the open arrive first. If they came in after the count is taken
        // below, they would look like a change caused by the repeated Pause.
        QTRY_VERIFY_WITH_TIMEOUT(!listener_->valuesOf(QStringLiteral("Metadata")).isEmpty(),
                                 kWaitMs);
        player(QStringLiteral("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(listener_->valuesOf(QStringLiteral("PlaybackStatus"))
                                     .contains(QStringLiteral("Paused")),
                                 kWaitMs);
        // The count to hold against, taken once the Paused signal has been heard.
        const qsizetype heard = listener_->changes.size();
        // Pause while paused changes nothing.
        player(QStringLiteral("Pause"));
        player(QStringLiteral("Pause"));
        // That nothing arrives cannot be polled for, so the test gives an unwanted signal 300 ms
        // to turn up.
        QTest::qWait(300);
        QCOMPARE(listener_->changes.size(), heard);
        for (const QVariantMap& change : listener_->changes) {
            // MPRIS leaves Position out of PropertiesChanged: clients work it out from the status
            // and the rate, and hear of jumps through Seeked.
            QVERIFY(!change.contains(QStringLiteral("Position")));
        }
    }

    // A new file is a new track: new id and metadata.
    void metadataFollowsTheOpenFile() {
        open(song_);
        const QVariantMap first = metadata();
        open(clip_);
        const QVariantMap second = metadata();
        QCOMPARE(second.value(QStringLiteral("xesam:url")).toString(),
                 QUrl::fromLocalFile(clip_).toString());
        QCOMPARE(second.value(QStringLiteral("mpris:length")).toLongLong(), 4000LL * 1000);
        // The ids must differ so that a SetPosition sent for the old file can be told from one for
        // the new file; seekMovesTheSeekBar() covers what happens with an id that does not fit.
        QVERIFY(first.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>() !=
                second.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>());
    }

    // The file's tags over its name, its cover written once into the cache
    // folder and removed when another file opens or the player ends.
    void metadataCarriesTheTags() {
        MediaTags tags;
        tags.title = QStringLiteral("Träumerei");
        tags.artist = QStringLiteral("The Artist");
        tags.album = QStringLiteral("The Album");
        tags.albumArtist = QStringLiteral("Various");
        tags.genre = QStringLiteral("Classical");
        tags.trackNumber = 3;
        // The explicit length 15 is the 8 bytes of the PNG signature plus the 7 letters of
        // "picture". The content need not be a real image, as the service is only expected to pass
        // the bytes on unchanged.
        tags.cover = QByteArray("\x89PNG\r\n\x1a\npicture", 15);
        tags.coverMimeType = QStringLiteral("image/png");
        // Entered before the open, so that the tags are there when the file is opened and its
        // metadata is built.
        session_->devices.tags[song_] = tags;
        open(song_);
        const QVariantMap meta = metadata();
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), tags.title);
        // Artist, album artist and genre are string lists in MPRIS metadata, whereas the tags hold
        // one string each. Each is therefore expected as a list of one entry.
        QCOMPARE(meta.value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{tags.artist});
        QCOMPARE(meta.value(QStringLiteral("xesam:album")).toString(), tags.album);
        QCOMPARE(meta.value(QStringLiteral("xesam:albumArtist")).toStringList(),
                 QStringList{tags.albumArtist});
        QCOMPARE(meta.value(QStringLiteral("xesam:genre")).toStringList(), QStringList{tags.genre});
        QCOMPARE(meta.value(QStringLiteral("xesam:trackNumber")).toInt(), 3);
        QCOMPARE(meta.value(QStringLiteral("mpris:length")).toLongLong(), 10000LL * 1000);
        const QUrl art(meta.value(QStringLiteral("mpris:artUrl")).toString());
        QVERIFY(art.isLocalFile());
        const QString cover = art.toLocalFile();
        QVERIFY2(cover.startsWith(media_.filePath(QStringLiteral("cache/orvids-media-player/"))),
                 qPrintable(cover));
        // The ending follows coverMimeType: image/png gives .png.
        QVERIFY(cover.endsWith(QLatin1String(".png")));
        QFile written(cover);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), tags.cover);
        // Kept to show below that later refreshes leave the file alone. Comparing the content
        // would not do, since writing the same bytes again gives the same content.
        const QDateTime firstWrite = QFileInfo(cover).lastModified();

        // While it plays the cover is not written again.
        session_->devices.current->advance(2500);
        // Called directly, so the test need not wait for the service's next look at the player.
        // Position has moved on by 2500 ms while the track is the same, which must change neither
        // the art URL nor the file's time.
        mpris_->Refresh();
        QCOMPARE(metadata().value(QStringLiteral("mpris:artUrl")).toString(), art.toString());
        QCOMPARE(QFileInfo(cover).lastModified(), firstWrite);

        // A file without tags: its name is the title, and no cover is left.
        open(clip_);
        const QVariantMap plain = metadata();
        QCOMPARE(plain.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("clip.avi"));
        QVERIFY(!plain.contains(QStringLiteral("xesam:artist")));
        QVERIFY(!plain.contains(QStringLiteral("mpris:artUrl")));
        // The cover of the song is gone as soon as the clip's metadata is there, so no more than
        // the current cover is kept.
        QVERIFY(!QFile::exists(cover));

        // Closed, or played until the player ends: the cover goes.
        open(song_);
        const QString reopened =
            QUrl(metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
        QVERIFY(QFile::exists(reopened));
        // Closes the player behind the service's back, without a bus call. Refresh() then makes
        // the service notice at once that there is no file any more and remove the cover.
        mainform->MediaPlayer1->Close();
        mpris_->Refresh();
        QVERIFY(!QFile::exists(reopened));
        // The clip in between makes the song a newly opened file again, with a cover written anew
        // for the last part of the test.
        open(clip_);
        open(song_);
        const QString again =
            QUrl(metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
        QVERIFY(QFile::exists(again));
        // Destroying the service stands for the player ending. cleanup() resets the pointer again,
        // which does nothing on an empty one.
        mpris_.reset();
        QVERIFY(!QFile::exists(again));
    }

    // Covers left by a player that did not end in order go at the next start;
    // a running player's stay.
    void staleCoversAreRemoved() {
        const QString folder = media_.filePath(QStringLiteral("cache/orvids-media-player"));
        QVERIFY(QDir().mkpath(folder));
        // A short process run to its end provides a process id that existed and no longer does,
        // which is how a cover left behind by an ended player is recognised.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        // Has to be read while the process counts as running, since QProcess gives 0 after it has
        // finished.
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const QString host = QSysInfo::machineHostName();
        // Cover names carry the host, the process id and a number. With host "box" and process
        // 4321 this is cover-box-4321-1.jpg. The next name has process 1, which is alive, so its
        // file must stay.
        const QString stale = QStringLiteral("%1/cover-%2-%3-1.jpg").arg(folder, host).arg(pid);
        // init lives; another host's player is not for this one to judge.
        const QString running = QStringLiteral("%1/cover-%2-1-1.jpg").arg(folder, host);
        // The same dead process id, but with an "x" added to the host. This must stay: a process
        // id tells nothing about a process on another machine that shares the cache folder.
        const QString elsewhere =
            QStringLiteral("%1/cover-%2x-%3-1.jpg").arg(folder, host).arg(pid);
        // Something that does not have the form of a cover name is left alone.
        const QString other = QStringLiteral("%1/notes.txt").arg(folder);
        for (const QString& f : {stale, running, elsewhere, other}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The clearing happens in the constructor: nothing else is called on this object before
        // the files are checked, and it is not even registered on the bus.
        MprisService second(*service_);
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(running));
        QVERIFY(QFile::exists(elsewhere));
        QVERIFY(QFile::exists(other));
    }

    // Volume is written through the bus, reaches the device, is read back,
    // announced, and kept for the next file.
    void volumeIsWritable() {
        open(song_);
        QCOMPARE(get(QStringLiteral("Volume")).toDouble(), 1.0);
        // Set takes the interface, the property and the value as a D-Bus variant. Without the
        // QDBusVariant the double would be sent bare and the call's signature would not fit.
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {QString::fromLatin1(mpris::kPlayerInterface), QStringLiteral("Volume"),
                  QVariant::fromValue(QDBusVariant(0.5))});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(get(QStringLiteral("Volume")).toDouble(), 0.5);
        // A device whose volume has not been set reads as -1 here and fails the comparison, so the
        // value must really have reached the device.
        QCOMPARE(session_->devices.current->volume().value_or(-1), 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(listener_->valuesOf(QStringLiteral("Volume")).contains(0.5),
                                 kWaitMs);
        open(clip_);
        QCOMPARE(session_->devices.current->volume().value_or(-1), 0.5);
        QCOMPARE(get(QStringLiteral("Volume")).toDouble(), 0.5);

        // So are the mixer's, which the player keeps for the next file.
        session_->devices.current->mixerSetsVolume(0.3);
        QTRY_VERIFY_WITH_TIMEOUT(listener_->valuesOf(QStringLiteral("Volume")).contains(0.3),
                                 kWaitMs);
        QCOMPARE(get(QStringLiteral("Volume")).toDouble(), 0.3);
        open(song_);
        QCOMPARE(session_->devices.current->volume().value_or(-1), 0.3);

        // The wheel's changes are announced too; out of range is the nearest end.
        mainform->ChangeVolumeBy(+2);
        QTRY_VERIFY_WITH_TIMEOUT(listener_->valuesOf(QStringLiteral("Volume")).contains(0.4),
                                 kWaitMs);
        // A number out of range is moved to the nearest end, -0.3 to 0.0 and 1.7 to 1.0, and not
        // refused. Refusal is for values of the wrong type and for NaN, as the rows of
        // propertyWritesAreChecked_data() show.
        for (const double v : {-0.3, 1.7}) {
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {QString::fromLatin1(mpris::kPlayerInterface), QStringLiteral("Volume"),
                  QVariant::fromValue(QDBusVariant(v))});
            QCOMPARE(get(QStringLiteral("Volume")).toDouble(), v < 0 ? 0.0 : 1.0);
        }
    }

    // A write the property cannot take is refused with the reason, and
    // changes nothing; what it can take is written.
    void propertyWritesAreChecked_data() {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");   // empty: written
        QTest::addColumn<QString>("reason");  // a part of the error's text
        const QString player = QString::fromLatin1(mpris::kPlayerInterface);
        const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
        // Holds one case until it is turned into a test row. An empty error means the write must
        // succeed; a null reason means that the error text must contain the property's name.
        struct Row {
            const char* name;
            QString interface;
            const char* property;
            QVariant value;
            QString error;
            const char* reason = nullptr;  // the property's name unless given
        };
        for (const Row& r : {
                 // Volume takes nothing but a double: an integer, 64-bit or not, and a boolean are
                 // refused although they could be converted. NaN is a double and still refused, as
                 // it has no nearest end. LoopStatus is case-sensitive, and Rate accepts no value
                 // but 1.0. An empty interface name finds the property by its name alone.
                 Row{"Volume, a string", player, "Volume", QStringLiteral("loud"), invalid},
                 Row{"Volume, an int32", player, "Volume", 5, invalid},
                 Row{"Volume, an int64", player, "Volume", qlonglong(1), invalid},
                 Row{"Volume, a boolean", player, "Volume", true, invalid},
                 Row{"Volume, an array", player, "Volume", QStringList{QStringLiteral("x")},
                     invalid},
                 Row{"Volume, NaN", player, "Volume", std::nan(""), invalid},
                 Row{"Volume, a double", player, "Volume", 0.25, {}},
                 Row{"Volume, any interface", QString(), "Volume", 0.75, {}},
                 Row{"Rate 2.0", player, "Rate", 2.0, invalid},
                 Row{"Rate 0.5", player, "Rate", 0.5, invalid},
                 Row{"Rate, a string", player, "Rate", QStringLiteral("fast"), invalid},
                 Row{"Rate 1.0", player, "Rate", 1.0, {}},
                 Row{"LoopStatus, another name", player, "LoopStatus", QStringLiteral("Always"),
                     invalid},
                 Row{"LoopStatus, lower case", player, "LoopStatus", QStringLiteral("track"),
                     invalid},
                 Row{"LoopStatus, a double", player, "LoopStatus", 1.0, invalid},
                 Row{"LoopStatus Track", player, "LoopStatus", QStringLiteral("Track"), {}},
                 Row{"Shuffle, a string", player, "Shuffle", QStringLiteral("true"), invalid},
                 Row{"Shuffle on", player, "Shuffle", true, {}},
                 Row{"LoopStatus Playlist", player, "LoopStatus", QStringLiteral("Playlist"), {}},
                 Row{"read-only", player, "PlaybackStatus", QStringLiteral("Playing"),
                     QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")},
                 Row{"no such property", player, "Loudness", 0.5,
                     QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")},
                 Row{"no such interface", QStringLiteral("org.example.Nothing"), "Volume", 0.5,
                     QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                     "org.example.Nothing"},
             }) {
            // The values go in the order of the columns above. For the unknown interface the
            // reason is given in the row, since that error names the interface and not the
            // property.
            QTest::newRow(r.name) << r.interface << QString::fromLatin1(r.property) << r.value
                                  << r.error
                                  << (r.reason ? QString::fromLatin1(r.reason)
                                               : QString::fromLatin1(r.property));
        }
    }
    // Each row starts from a playing file at full volume, writes one value over the bus and then
    // goes one of two ways: for a refusal it checks the error and that the settings are as before,
    // for an accepted write it checks the value, the device and the signal. Both ways end with the
    // checks on the rates, the status and the boxes.
    void propertyWritesAreChecked() {
        QFETCH(QString, interface);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        QFETCH(QString, reason);
        open(song_);
        // A known start for the refused rows, which check that the volume still is 1.0. The
        // accepted rows write 0.25 and 0.75, so their effect can be told from it.
        mpris_->SetVolume(1.0);
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {interface, property, QVariant::fromValue(QDBusVariant(value))});
        if (!error.isEmpty()) {
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), error);
            QVERIFY2(reply.errorMessage().contains(reason), qPrintable(reply.errorMessage()));
            QCOMPARE(get(QStringLiteral("Volume")).toDouble(), 1.0);
            // value_or(1) counts a device whose volume was not set as unchanged. The accepted case
            // below uses -1 instead, because there the value must have arrived.
            QCOMPARE(session_->devices.current->volume().value_or(1), 1.0);
            QCOMPARE(get(QStringLiteral("LoopStatus")).toString(), QStringLiteral("None"));
            QCOMPARE(get(QStringLiteral("Shuffle")).toBool(), false);
        } else {
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            if (property == QLatin1String("Volume")) {
                QCOMPARE(get(QStringLiteral("Volume")).toDouble(), value.toDouble());
                QCOMPARE(session_->devices.current->volume().value_or(-1), value.toDouble());
            }
            // The accepted rows write values other than the defaults None and false, so a change
            // is due and must be announced as well as read back.
            if (property == QLatin1String("LoopStatus") || property == QLatin1String("Shuffle")) {
                QCOMPARE(get(property), value);
                QTRY_VERIFY_WITH_TIMEOUT(listener_->valuesOf(property).contains(value), kWaitMs);
            }
        }
        // Checked for accepted and refused rows alike: writing Rate 1.0 is allowed but changes
        // nothing, and both limits stay equal to the rate.
        for (const char* rate : {"Rate", "MinimumRate", "MaximumRate"}) {
            QCOMPARE(get(QString::fromLatin1(rate)).toDouble(), 1.0);
        }
        QCOMPARE(get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QVERIFY(session_->boxes.boxes.empty());
    }

    // Get and GetAll read both interfaces as they are; unknown names are errors.
    void propertyReads() {
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        const QString player = QString::fromLatin1(mpris::kPlayerInterface);
        const QString root = QString::fromLatin1(mpris::kRootInterface);
        const QDBusMessage all = call(properties, QStringLiteral("GetAll"), {player});
        QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(all.signature(), QStringLiteral("a{sv}"));
        const QVariantMap values = ToMap(all.arguments().value(0));
        // The player interface has 15 properties, the root interface 7 below, and an empty
        // interface name gives both together: 15 + 7 = 22, which also shows that no name occurs in
        // both. Adding a property means changing these counts.
        QCOMPARE(values.size(), 15);
        QCOMPARE(values.value(QStringLiteral("Shuffle")).toBool(), false);
        QCOMPARE(values.value(QStringLiteral("LoopStatus")).toString(), QStringLiteral("None"));
        QCOMPARE(values.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
        QCOMPARE(values.value(QStringLiteral("Volume")).toDouble(), 1.0);
        // The type is checked, not just the value. A plain int would go out as a 32-bit "i", while
        // the introspection data promises "x".
        QCOMPARE(values.value(QStringLiteral("Position")).metaType(),
                 QMetaType::fromType<qlonglong>());
        QCOMPARE(values.value(QStringLiteral("CanControl")).toBool(), true);
        const QVariantMap rootValues =
            ToMap(call(properties, QStringLiteral("GetAll"), {root}).arguments().value(0));
        QCOMPARE(rootValues.size(), 7);
        QCOMPARE(rootValues.value(QStringLiteral("Identity")).toString(),
                 QStringLiteral("Orvid's Media Player"));
        // The empty interface name asks GetAll for the properties of both interfaces in one map.
        QCOMPARE(ToMap(call(properties, QStringLiteral("GetAll"), {QString()}).arguments().value(0))
                     .size(),
                 22);

        const QDBusMessage one =
            call(properties, QStringLiteral("Get"), {player, QStringLiteral("Rate")});
        // One variant is expected around the value, and the next check finds a double directly
        // inside it, not another variant.
        QCOMPARE(one.signature(), QStringLiteral("v"));
        QCOMPARE(one.arguments().value(0).value<QDBusVariant>().variant().metaType(),
                 QMetaType::fromType<double>());
        QCOMPARE(get(QStringLiteral("Identity"), QString()).toString(),
                 QStringLiteral("Orvid's Media Player"));

        struct Row {
            QString method;
            QVariantList args;
            QString error;
        };
        // Volume asked of the root interface is an unknown property, although the player interface
        // has it: a given interface name limits the search. An interface that does not exist is
        // reported as such, before the property matters.
        for (const Row& r : {
                 Row{QStringLiteral("Get"),
                     {player, QStringLiteral("Loudness")},
                     QStringLiteral("UnknownProperty")},
                 Row{QStringLiteral("Get"),
                     {root, QStringLiteral("Volume")},
                     QStringLiteral("UnknownProperty")},
                 Row{QStringLiteral("Get"),
                     {QStringLiteral("org.example.Nothing"), QStringLiteral("Volume")},
                     QStringLiteral("UnknownInterface")},
                 Row{QStringLiteral("GetAll"),
                     {QStringLiteral("org.example.Nothing")},
                     QStringLiteral("UnknownInterface")},
             }) {
            const QDBusMessage reply = call(properties, r.method, r.args);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.") + r.error);
        }
    }

    // The standard interfaces are listed once, beside the player's two.
    void introspectionListsEachInterfaceOnce() {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                        QStringLiteral("Introspect"));
        const QString xml = reply.arguments().value(0).toString();
        for (const char* name :
             {"org.mpris.MediaPlayer2", "org.mpris.MediaPlayer2.Player",
              "org.freedesktop.DBus.Properties", "org.freedesktop.DBus.Introspectable"}) {
            // Qt can add standard interfaces to the introspection data by itself, so listing them
            // by hand as well would give duplicates. The text ends with the closing quote and
            // bracket, so that org.mpris.MediaPlayer2 does not also count
            // org.mpris.MediaPlayer2.Player.
            QCOMPARE(xml.count(QStringLiteral("<interface name=\"%1\">").arg(name)), 1);
        }
        const qsizetype at =
            xml.indexOf(QStringLiteral("<interface name=\"org.freedesktop.DBus.Properties\">"));
        // Takes the Properties element alone, so that the signal is known to be declared inside it
        // and not under one of the player's interfaces.
        const QString properties =
            xml.mid(at, xml.indexOf(QStringLiteral("</interface>"), at) - at);
        QVERIFY2(properties.contains(QStringLiteral("<signal name=\"PropertiesChanged\">")),
                 qPrintable(properties));
    }

    // Arguments are in microseconds, expected positions in milliseconds, and each row starts 1000
    // ms into the 10000 ms song. Seek is relative: 1000 + 2000 gives 3000, 1000 - 5000 is held at
    // 0, and 1000 + 60000 passes the end, so playback stops and stands at 0. SetPosition is
    // absolute and does nothing when the track is another one or the position lies outside the
    // file.
    void seekMovesTheSeekBar_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qlonglong>("argumentUs");
        QTest::addColumn<bool>("ownTrack");
        QTest::addColumn<int>("expectedMs");  // -1: nothing moves
        QTest::newRow("Seek forward") << "Seek" << 2000000LL << true << 3000;
        QTest::newRow("Seek back past the start") << "Seek" << -5000000LL << true << 0;
        QTest::newRow("Seek past the end stops") << "Seek" << 60000000LL << true << 0;
        QTest::newRow("SetPosition") << "SetPosition" << 4000000LL << true << 4000;
        QTest::newRow("SetPosition, other track") << "SetPosition" << 4000000LL << false << -1;
        QTest::newRow("SetPosition past the end") << "SetPosition" << 10000001000LL << true << -1;
        QTest::newRow("SetPosition before the start") << "SetPosition" << -1LL << true << -1;
    }
    void seekMovesTheSeekBar() {
        QFETCH(QString, method);
        QFETCH(qlonglong, argumentUs);
        QFETCH(bool, ownTrack);
        QFETCH(int, expectedMs);
        open(song_);
        session_->devices.current->advance(1000);
        QCOMPARE(get(QStringLiteral("CanSeek")).toBool(), true);
        // The other id is a well-formed object path, so the call is accepted as such and it is the
        // service that has to notice that it is not the current track.
        const auto trackId =
            ownTrack ? metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>()
                     : QDBusObjectPath(QStringLiteral("/io/github/orvids_media_player/track/0"));
        // Seek takes just the offset, SetPosition the track id and then the position.
        // QVariant::fromValue keeps the exact types, object path and 64-bit integer, which the
        // method signatures require.
        const QDBusMessage reply =
            method == QLatin1String("Seek")
                ? player(method, {QVariant::fromValue(argumentUs)})
                : player(method, {QVariant::fromValue(trackId), QVariant::fromValue(argumentUs)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // An ignored request is still answered without an error. The device must stand at the 1000
        // ms it was advanced to, and after 200 ms no Seeked signal may have come.
        if (expectedMs < 0) {
            QCOMPARE(session_->devices.current->positionMs(), 1000u);
            QTest::qWait(200);
            QVERIFY(listener_->seeks.isEmpty());
            return;
        }
        // The seek bar counts in steps of kSeekBarStepMs, the device in milliseconds and the bus
        // in microseconds. The same place is checked in all three units.
        QCOMPARE(mainform->TrackBar1->Position(), expectedMs / kSeekBarStepMs);
        QCOMPARE(session_->devices.current->positionMs(), uint32_t(expectedMs));
        QCOMPARE(positionUs(), qlonglong(expectedMs) * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!listener_->seeks.isEmpty(), kWaitMs);
        QCOMPARE(listener_->seeks.last(), qlonglong(expectedMs) * 1000);
        QVERIFY(session_->boxes.boxes.empty());
    }

    // Back, Step and the user's moves of the seek bar are jumps too.
    void jumpsAnnounceSeeked_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<qlonglong>("positionUs");
        QTest::newRow("Step") << "step" << 100LL * 1000;
        QTest::newRow("Back from 3 s") << "back" << 2900LL * 1000;
        QTest::newRow("seek bar page") << "page" << 10LL * 1000;
    }
    void jumpsAnnounceSeeked() {
        QFETCH(QString, how);
        QFETCH(qlonglong, positionUs);
        open(song_);
        if (how == QLatin1String("step")) {
            mainform->ToolbarButton9711->click();
        } else if (how == QLatin1String("back")) {
            session_->devices.current->advance(3000);
            mainform->ToolbarButton9710->click();
        } else {
            // triggerAction() does what a user's page click on the slider does, including its
            // action signal. Setting the value in code would not look like a move by the user.
            mainform->TrackBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!listener_->seeks.isEmpty(), kWaitMs);
        QCOMPARE(listener_->seeks.last(), positionUs);
    }

    // What follows a file's end, by LoopStatus: each row plays `first` of
    // the folder `files` to its end and names the file then playing (none:
    // stopped).
    void loopStatusAtTheEnd_data() {
        // `then` is the file expected after the end: an empty string means that playback stops,
        // and "*" means some file of the folder other than `first`.
        QTest::addColumn<QString>("loop");
        QTest::addColumn<bool>("shuffle");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        // The capital B is there on purpose. The rows expect B.wav between a.mp3 and c.mp3, which
        // holds only if the file list sorts without regard to case; sorted by character code,
        // B.wav would come first.
        const QStringList three{QStringLiteral("a.mp3"), QStringLiteral("B.wav"),
                                QStringLiteral("c.mp3")};
        QTest::newRow("None stops") << "None" << false << three << "a.mp3" << QString();
        QTest::newRow("Track again") << "Track" << false << three << "B.wav"
                                     << "B.wav";
        QTest::newRow("Playlist, the next") << "Playlist" << false << three << "a.mp3"
                                            << "B.wav";
        QTest::newRow("Playlist, after the last the first")
            << "Playlist" << false << three << "c.mp3"
            << "a.mp3";
        QTest::newRow("Playlist, a single file again")
            << "Playlist" << false << QStringList{QStringLiteral("a.mp3")} << "a.mp3"
            << "a.mp3";
        QTest::newRow("Playlist passes over a name that cannot be opened")
            << "Playlist" << false
            << QStringList{QStringLiteral("a.mp3"), QString::fromUtf8("b\xff.mp3"),
                           QStringLiteral("c.mp3")}
            << "a.mp3"
            << "c.mp3";
        // Shuffled, Playlist goes to any other file ("*").
        QTest::newRow("Playlist shuffled, any other") << "Playlist" << true << three << "a.mp3"
                                                      << "*";
        // With two files a shuffled choice has just one other file to go to, so the row can name
        // it and does not depend on chance.
        const QStringList two{QStringLiteral("a.mp3"), QStringLiteral("c.mp3")};
        QTest::newRow("Playlist shuffled, the only other") << "Playlist" << true << two << "c.mp3"
                                                           << "a.mp3";
        QTest::newRow("Playlist shuffled, a single file again")
            << "Playlist" << true << QStringList{QStringLiteral("a.mp3")} << "a.mp3"
            << "a.mp3";
        // Shuffle has a say only under Playlist: Track still repeats the file, and None still
        // stops.
        QTest::newRow("Track shuffled") << "Track" << true << two << "a.mp3"
                                        << "a.mp3";
        QTest::newRow("None shuffled") << "None" << true << two << "a.mp3" << QString();
    }
    void loopStatusAtTheEnd() {
        QFETCH(QString, loop);
        QFETCH(bool, shuffle);
        QFETCH(QStringList, files);
        QFETCH(QString, first);
        QFETCH(QString, then);
        // A folder of its own for each row, so that the file list shows just the files the row
        // names and the next one is known.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString& name : files) {
            // A name with U+FFFD stands for bytes that are not UTF-8.
            const QByteArray bytes = QFile::encodeName(folder.path()) + '/' +
                                     name.toUtf8().replace("\xef\xbf\xbd", "\xff");
            // QFile cannot make a name with a raw 0xFF byte, because its names pass through
            // QString. Such a file is created with creat() from the bytes themselves; the others
            // are made with QFile.
            QFile file(QFile::decodeName(bytes));
            QVERIFY(bytes.contains('\xff') ? ::creat(bytes.constData(), 0644) >= 0
                                           : file.open(QIODevice::WriteOnly));
            // 1000 ms long, so the 400 ms and 600 ms further down add up to exactly the end.
            session_->devices.media[folder.filePath(name)] = FakeMedium{1000, false, false, {}};
        }
        // Loop mode and shuffle are set before the open, over the bus as a client would, and read
        // back to make sure the row tests what it says.
        QCOMPARE(call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                      {QString::fromLatin1(mpris::kPlayerInterface), QStringLiteral("LoopStatus"),
                       QVariant::fromValue(QDBusVariant(loop))})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(get(QStringLiteral("LoopStatus")).toString(), loop);
        QCOMPARE(call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                      {QString::fromLatin1(mpris::kPlayerInterface), QStringLiteral("Shuffle"),
                       QVariant::fromValue(QDBusVariant(shuffle))})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(get(QStringLiteral("Shuffle")).toBool(), shuffle);
        open(folder.filePath(first));
        session_->devices.current->advance(400);
        // Remembered to tell a repeat from a reopening: when the same file is expected, it must be
        // this same device that plays again from 0.
        FakeDevice* before = session_->devices.current;
        session_->devices.current->advance(600);
        const auto url = [this] {
            return metadata().value(QStringLiteral("xesam:url")).toString();
        };
        // Stopped is waited for, then checked again after 300 ms, in case another file would start
        // late. The metadata still names the file that ended.
        if (then.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), kWaitMs);
            QTest::qWait(300);
            QCOMPARE(status(), QStringLiteral("Stopped"));
            QCOMPARE(url(), QUrl::fromLocalFile(folder.filePath(first)).toString());
        } else {
            // Standing at 0 and playing means that a new run has begun, as the old one stood at
            // 1000 ms. The pointer is tested first because there may be no device for a moment
            // while files change.
            QTRY_VERIFY_WITH_TIMEOUT(session_->devices.current &&
                                         session_->devices.current->positionMs() == 0 &&
                                         session_->devices.current->mode() == TMPModes::mpPlaying &&
                                         (then != first || session_->devices.current == before),
                                     kWaitMs);
            // The file is not known beforehand here. Once the URL is no longer that of `first`,
            // its name is stored in `then`, so that the checks below apply to it like to a named
            // file.
            if (then == QLatin1String("*")) {
                QTRY_VERIFY_WITH_TIMEOUT(
                    url() != QUrl::fromLocalFile(folder.filePath(first)).toString(), kWaitMs);
                then = QUrl(url()).toLocalFile().section(u'/', -1);
                QVERIFY2(files.contains(then) && then != first, qPrintable(then));
            }
            QTRY_COMPARE_WITH_TIMEOUT(url(), QUrl::fromLocalFile(folder.filePath(then)).toString(),
                                      kWaitMs);
            QCOMPARE(status(), QStringLiteral("Playing"));
            // The choice in the file list has to follow the player; otherwise the next step
            // through the folder would start from the wrong file.
            QCOMPARE(filelist->FileListBox1->FileName(), folder.filePath(then));
        }
        QVERIFY(session_->boxes.boxes.empty());
    }

    // Next and Previous step through the folder the file list shows, in its
    // order, from the file playing; at the ends only Playlist goes round.
    // Each row plays `from` of a.mp3, b.mp3 and c.mp3 `atMs` into it, reads
    // CanGoNext and CanGoPrevious, calls `method` and names the file then
    // open and where it stands (`thenMs`; the same file at the same place
    // when nothing moved).
    void nextAndPreviousThroughTheFolder_data() {
        // Previous depends on how far the file has played: the rows at 1000 ms go to the file
        // before, those at 5000 ms go back to the start of the same file. At the first file under
        // None it does nothing even at 5000 ms, as CanGoPrevious is false there. Under Playlist
        // both directions go round, except in a folder with a single file.
        QTest::addColumn<QString>("loop");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("atMs");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("can");  // "next previous", "next", ...
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("thenMs");
        const QStringList three{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                                QStringLiteral("c.mp3")};
        QTest::newRow("None, Next from the first")
            << "None" << three << "a.mp3" << 1000 << false << "next"
            << "Next"
            << "b.mp3" << 0;
        QTest::newRow("None, Next from the middle")
            << "None" << three << "b.mp3" << 1000 << false << "next previous"
            << "Next"
            << "c.mp3" << 0;
        QTest::newRow("None, Next from the last: nothing")
            << "None" << three << "c.mp3" << 1000 << false << "previous"
            << "Next"
            << "c.mp3" << 1000;
        QTest::newRow("None, Previous early in the middle")
            << "None" << three << "b.mp3" << 1000 << false << "next previous"
            << "Previous"
            << "a.mp3" << 0;
        QTest::newRow("None, Previous later in the middle: the file again")
            << "None" << three << "b.mp3" << 5000 << false << "next previous"
            << "Previous"
            << "b.mp3" << 0;
        QTest::newRow("None, Previous from the first: nothing")
            << "None" << three << "a.mp3" << 5000 << false << "next"
            << "Previous"
            << "a.mp3" << 5000;
        QTest::newRow("Track, Next from the last: nothing")
            << "Track" << three << "c.mp3" << 1000 << false << "previous"
            << "Next"
            << "c.mp3" << 1000;
        QTest::newRow("Playlist, Next from the last: the first")
            << "Playlist" << three << "c.mp3" << 1000 << false << "next previous"
            << "Next"
            << "a.mp3" << 0;
        QTest::newRow("Playlist, Previous early in the first: the last")
            << "Playlist" << three << "a.mp3" << 1000 << false << "next previous"
            << "Previous"
            << "c.mp3" << 0;
        QTest::newRow("Playlist, Previous later in the first: the file again")
            << "Playlist" << three << "a.mp3" << 5000 << false << "next previous"
            << "Previous"
            << "a.mp3" << 0;
        QTest::newRow("Playlist, a single file has none")
            << "Playlist" << QStringList{QStringLiteral("a.mp3")} << "a.mp3" << 1000 << false << ""
            << "Next"
            << "a.mp3" << 1000;
        // Next starts the new file playing even though the old one was paused.
        QTest::newRow("None, Next while paused plays the next")
            << "None" << three << "a.mp3" << 1000 << true << "next"
            << "Next"
            << "b.mp3" << 0;
    }
    void nextAndPreviousThroughTheFolder() {
        QFETCH(QString, loop);
        QFETCH(QStringList, files);
        QFETCH(QString, from);
        QFETCH(int, atMs);
        QFETCH(bool, paused);
        QFETCH(QString, can);
        QFETCH(QString, method);
        QFETCH(QString, then);
        QFETCH(int, thenMs);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString& name : files) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 10000 ms, long enough that neither 1000 ms nor 5000 ms comes near the end, where the
            // loop mode would take over.
            session_->devices.media[folder.filePath(name)] = FakeMedium{10000, false, false, {}};
        }
        QCOMPARE(call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                      {QString::fromLatin1(mpris::kPlayerInterface), QStringLiteral("LoopStatus"),
                       QVariant::fromValue(QDBusVariant(loop))})
                     .type(),
                 QDBusMessage::ReplyMessage);
        open(folder.filePath(from));
        // Fixes the position before the flags are read and the method is called. When nothing is
        // to happen, this is also the position expected at the end.
        session_->devices.current->advance(uint32_t(atMs));
        if (paused) {
            player(QStringLiteral("Pause"));
            QCOMPARE(status(), QStringLiteral("Paused"));
        }
        // Built in the same order as the texts in the `can` column, "next" before "previous"; with
        // neither, the join gives the empty string that the single-file row expects.
        QStringList canNow;
        if (get(QStringLiteral("CanGoNext")).toBool()) {
            canNow << QStringLiteral("next");
        }
        if (get(QStringLiteral("CanGoPrevious")).toBool()) {
            canNow << QStringLiteral("previous");
        }
        QCOMPARE(canNow.join(u' '), can);
        // Even a step that cannot be made is answered with a normal reply, not an error.
        QCOMPARE(player(method).type(), QDBusMessage::ReplyMessage);
        const QString url = QUrl::fromLocalFile(folder.filePath(then)).toString();
        QTRY_COMPARE_WITH_TIMEOUT(metadata().value(QStringLiteral("xesam:url")).toString(), url,
                                  kWaitMs);
        QCOMPARE(session_->devices.current->positionMs(), uint32_t(thenMs));
        QCOMPARE(positionUs(), qlonglong(thenMs) * 1000);
        // A paused player stays paused if the file remains the same; another file is expected to
        // be playing.
        QCOMPARE(status(),
                 paused && then == from ? QStringLiteral("Paused") : QStringLiteral("Playing"));
        QCOMPARE(filelist->FileListBox1->FileName(), folder.filePath(then));
        QVERIFY(session_->boxes.boxes.empty());
    }

    // A file made in the folder after the last one playing is one Next goes
    // to: CanGoNext turns true, announced, as the file list follows the disk.
    void canGoNextFollowsTheFolder() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            session_->devices.media[path] = FakeMedium{10000, false, false, {}};
        }
        open(folder.filePath(QStringLiteral("c.mp3")));
        // c.mp3 is the last file and the loop mode is None, so there is nothing to go to yet. This
        // is the state the new file has to change.
        QCOMPARE(get(QStringLiteral("CanGoNext")).toBool(), false);
        // Signals of the open are dropped, so a CanGoNext of true heard from here on can come only
        // from the new file.
        listener_->changes.clear();
        const QString d = folder.filePath(QStringLiteral("d.mp3"));
        // The medium is entered before the file appears on disk, so that it can be played as soon
        // as the file list has picked it up.
        session_->devices.media[d] = FakeMedium{10000, false, false, {}};
        QFile file(d);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // No call to the player has been made since the file was created. The signal has to come
        // from the file list noticing the change in its folder.
        QTRY_VERIFY_WITH_TIMEOUT(listener_->valuesOf(QStringLiteral("CanGoNext")).contains(true),
                                 kWaitMs);
        QCOMPARE(get(QStringLiteral("CanGoNext")).toBool(), true);
        player(QStringLiteral("Next"));
        QTRY_COMPARE_WITH_TIMEOUT(metadata().value(QStringLiteral("xesam:url")).toString(),
                                  QUrl::fromLocalFile(d).toString(), kWaitMs);
        QVERIFY(session_->boxes.boxes.empty());
    }

    // The bus says what the window shows: after each operation of the table,
    // PlaybackStatus is what the buttons show and what the device does, and
    // Position is where the seek bar stands (a file) or what the readout
    // reads (a disc: the track, and the time within it).
    void busAndWindowAgreeAfterEveryOperation() {
        // Left out of devices.media, which makes the open fail although the file is there.
        const QString bad = media_.filePath(QStringLiteral("broken.mp3"));
        QFile(bad).open(QIODevice::WriteOnly);  // no medium: the open fails
        FakeDevice* d = nullptr;
        // Asked for anew at each use, because opening a file or the disc may replace the current
        // device and a pointer kept from earlier would be out of date.
        const auto device = [&] { return session_->devices.current; };
        // Fetches the track id at the moment of the call. SetPosition ignores an id that is not
        // the current one, so an old id would turn the operation into nothing.
        const auto setPosition = [&](qlonglong us) {
            player(QStringLiteral("SetPosition"),
                   {QVariant::fromValue(
                        metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>()),
                    QVariant::fromValue(us)});
        };
        struct Operation {
            const char* name;
            std::function<void()> run;
        };
        // One continuous story, not separate cases: an operation starts from the state the one
        // before it left, so moving or removing a row changes what the later rows test. The names
        // appear in the failure message.
        const std::vector<Operation> operations{
            {"open a file", [&] { open(song_); }},
            {"play on", [&] { device()->advance(2000); }},
            {"Pause", [&] { player(QStringLiteral("Pause")); }},
            {"a seek while paused", [&] { setPosition(5000000); }},
            {"the seek bar moved while paused",
             [&] { mainform->TrackBar1->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
            {"Step while paused", [&] { mainform->ToolbarButton9711->click(); }},
            {"Back while paused", [&] { mainform->ToolbarButton9710->click(); }},
            {"Play", [&] { player(QStringLiteral("Play")); }},
            {"a seek while playing", [&] { setPosition(1000000); }},
            {"Stop", [&] { player(QStringLiteral("Stop")); }},
            {"a seek while stopped", [&] { setPosition(3000000); }},
            {"Play from there", [&] { player(QStringLiteral("Play")); }},
            {"the end of the file", [&] { device()->advance(20000); }},
            {"Play again", [&] { player(QStringLiteral("Play")); }},
            {"a failed open",
             [&] {
                 // The error box is expected here. It is waited for and cleared, because the end
                 // of the test requires that no other operation has left a box.
                 player(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(bad).toString()});
                 QTRY_VERIFY_WITH_TIMEOUT(!session_->boxes.boxes.empty(), kWaitMs);
                 session_->boxes.clear();
             }},
            {"CD Player Mode", [&] { mainform->ToolbarButton9717->click(); }},
            {"CD Next while playing", [&] { player(QStringLiteral("Next")); }},
            {"CD play on", [&] { device()->advance(3000); }},
            {"CD Pause", [&] { player(QStringLiteral("Pause")); }},
            {"CD Prev while paused", [&] { player(QStringLiteral("Previous")); }},
            {"CD Next while paused", [&] { player(QStringLiteral("Next")); }},
            {"CD Play on the last track", [&] { player(QStringLiteral("Play")); }},
            {"CD play on, last track", [&] { device()->advance(2000); }},
            {"CD Pause on the last track", [&] { player(QStringLiteral("Pause")); }},
            {"CD Next while paused on the last track", [&] { player(QStringLiteral("Next")); }},
            {"CD Stop", [&] { player(QStringLiteral("Stop")); }},
            {"CD Next while stopped", [&] { player(QStringLiteral("Next")); }},
            {"CD Stop again", [&] { player(QStringLiteral("Stop")); }},
            {"CD Prev while stopped", [&] { player(QStringLiteral("Previous")); }},
            {"CD Play", [&] { player(QStringLiteral("Play")); }},
            {"the end of the disc", [&] { device()->advance(300000); }},
            {"CD Play again", [&] { player(QStringLiteral("Play")); }},
            {"Eject", [&] { mainform->ToolbarButton9712->click(); }},
        };
        // What the window shows: the buttons' state, and the position of
        // the seek bar (ms) or of the readout (track, and seconds within).
        const auto shown = [&] {
            const bool play = mainform->ToolbarButton975->isEnabled();
            const bool pause = mainform->ToolbarButton976->isEnabled();
            const bool stop = mainform->ToolbarButton977->isEnabled();
            // Pause can be pressed only while playing. Play and Stop together mean paused, and
            // anything else counts as stopped, including a window in which all three are off.
            const QString status = pause          ? QStringLiteral("Playing")
                                   : play && stop ? QStringLiteral("Paused")
                                                  : QStringLiteral("Stopped");
            return status;
        };
        for (const Operation& op : operations) {
            // Each operation is followed by a comparison before the next one runs, so a failure
            // points to the operation that caused it.
            op.run();
            d = device();
            // Compares the status shown and announced, then what the device does, then the
            // position, and stops at the first difference, describing it in `why`. It changes
            // nothing itself, so it can be repeated until the sides agree.
            const auto agree = [&](QString* why) {
                const QString window = shown();
                const QString bus = status();
                const qlonglong us = positionUs();
                if (window != bus) {
                    *why = QStringLiteral("the window shows %1, the bus says %2").arg(window, bus);
                    return false;
                }
                // The device does what both say.
                const bool playing =
                    d && mainform->MediaPlayer1->DeviceOpen() && d->mode() == TMPModes::mpPlaying;
                // Playing on the bus must mean an open device in playing mode, and the other way
                // round, so a paused or stopped status with a running device fails as well.
                if (playing != (bus == QLatin1String("Playing"))) {
                    *why = QStringLiteral("the device %1 playing, the bus says %2")
                               .arg(playing ? QStringLiteral("is") : QStringLiteral("is not"), bus);
                    return false;
                }
                if (!CDMode) {
                    // Turns the bar's steps into microseconds: steps times kSeekBarStepMs gives
                    // milliseconds, times 1000 microseconds.
                    const qlonglong barUs =
                        qlonglong(mainform->TrackBar1->Position()) * kSeekBarStepMs * 1000;
                    // The bar can stand only on whole steps, so a difference smaller than one step
                    // is rounding and not a disagreement.
                    if (std::abs(barUs - us) >= kSeekBarStepMs * 1000) {
                        *why = QStringLiteral("the seek bar stands at %1 us, the bus at %2 us")
                                   .arg(barUs)
                                   .arg(us);
                        return false;
                    }
                } else if (mainform->MediaPlayer1->DeviceOpen()) {
                    const int track = metadata().value(QStringLiteral("xesam:trackNumber")).toInt();
                    // Label3 shows the minutes and Label2 the seconds: "1" and "05" give 65. The
                    // bus position within the track is cut to whole seconds for the comparison, so
                    // 65900000 us agrees with it.
                    const qlonglong readout = mainform->Label3->text().toLongLong() * 60 +
                                              mainform->Label2->text().toLongLong();
                    if (mainform->Label4->text().toInt() != track || readout != us / 1000000) {
                        *why = QStringLiteral(
                                   "the readout shows track %1 at %2 s, the bus track "
                                   "%3 at %4 us")
                                   .arg(mainform->Label4->text())
                                   .arg(readout)
                                   .arg(track)
                                   .arg(us);
                        return false;
                    }
                }
                return true;
            };
            QString why;
            // The window and the service may catch up at different moments, so a disagreement
            // counts only if it lasts. The first comparison is made at once and then repeated
            // every 20 ms until the deadline.
            QDeadlineTimer deadline(kWaitMs);
            bool ok = agree(&why);
            while (!ok && !deadline.hasExpired()) {
                QTest::qWait(20);
                ok = agree(&why);
            }
            QVERIFY2(ok,
                     qPrintable(QStringLiteral("after %1: %2").arg(QLatin1String(op.name), why)));
        }
        QVERIFY(session_->boxes.boxes.empty());
    }

    // The loop mode is the player's: set by any other door, it is announced.
    void loopStatusFollowsThePlayer() {
        // Set directly on the player and not through the bus, so the service has to learn of the
        // change from the player before it can announce it.
        PlayerService::Instance()->SetLoop(LoopMode::Playlist);
        QTRY_VERIFY_WITH_TIMEOUT(
            listener_->valuesOf(QStringLiteral("LoopStatus")).contains(QStringLiteral("Playlist")),
            kWaitMs);
        QCOMPARE(get(QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
    }

    void capabilitiesFollowTheButtons() {
        // Joins the names of the properties that are true, always in the order of this list. One
        // comparison thus covers all six, including those that must be false.
        const auto can = [this] {
            QStringList on;
            for (const char* p :
                 {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious", "CanControl"}) {
                if (get(QString::fromLatin1(p)).toBool()) {
                    on << QString::fromLatin1(p);
                }
            }
            return on.join(QLatin1Char(' '));
        };
        // With nothing open, CanControl alone is true: it tells that the player can be controlled
        // at all, not that something can be done now.
        QCOMPARE(can(), QStringLiteral("CanControl"));
        open(song_);
        // clip.avi comes before song.mp3 in their folder.
        QCOMPARE(can(), QStringLiteral("CanPlay CanPause CanSeek CanGoPrevious CanControl"));
        player(QStringLiteral("Stop"));
        // Once stopped, CanPause goes while CanPlay and CanSeek stay, since the file is still
        // open.
        QCOMPARE(can(), QStringLiteral("CanPlay CanSeek CanGoPrevious CanControl"));

        mainform->ToolbarButton9717->click();  // CD mode
        // On a disc CanSeek is false, and Next and Previous are both possible although the first
        // track is playing.
        QTRY_COMPARE_WITH_TIMEOUT(
            can(), QStringLiteral("CanPlay CanPause CanGoNext CanGoPrevious CanControl"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(listener_->valuesOf(QStringLiteral("CanGoNext")).contains(true),
                                 kWaitMs);
        mainform->ToolbarButton9712->click();  // Eject
        QTRY_COMPARE_WITH_TIMEOUT(can(), QStringLiteral("CanControl"), kWaitMs);
    }

    // Next goes to track 2 with a new track id. Positions on a disc count within the track, so 5 s
    // after the change the bus says 5000000. Previous at that point returns to the start of track
    // 2 and not to track 1, as the unchanged number and the position 0 show.
    void nextAndPreviousOnACd() {
        mainform->ToolbarButton9717->click();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), kWaitMs);
        QCOMPARE(metadata().value(QStringLiteral("xesam:trackNumber")).toInt(), 1);
        const auto firstId =
            metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
        player(QStringLiteral("Next"));
        QCOMPARE(metadata().value(QStringLiteral("xesam:trackNumber")).toInt(), 2);
        QVERIFY(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>() !=
                firstId);
        QCOMPARE(status(), QStringLiteral("Playing"));
        session_->devices.current->advance(5000);
        QCOMPARE(positionUs(), 5000000LL);
        player(QStringLiteral("Previous"));
        QCOMPARE(metadata().value(QStringLiteral("xesam:trackNumber")).toInt(), 2);
        QCOMPARE(positionUs(), 0LL);
        QVERIFY(session_->boxes.boxes.empty());
    }

    // A failed return to CD mode leaves Next and Prev enabled with no device:
    // the buttons would show "No MCI device open", the bus stays quiet.
    void failedCdReentry() {
        mainform->ToolbarButton9717->click();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), kWaitMs);
        // The disc is taken away while CD mode is on, so the second press of the same button finds
        // none and fails with a single box.
        session_->devices.cdPresent = false;
        mainform->ToolbarButton9717->click();
        QCOMPARE(session_->boxes.boxes.size(), size_t(1));
        // The state this test is about: the button is enabled although no device is open.
        // CanGoNext therefore has to look at the device as well, and not at the button alone.
        QVERIFY(mainform->ToolbarButton979->isEnabled());
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
        session_->boxes.clear();
        QTRY_COMPARE_WITH_TIMEOUT(get(QStringLiteral("CanGoNext")).toBool(), false, kWaitMs);
        // Each method must be answered normally and leave no box, even where the button for it
        // could still be pressed.
        for (const char* method : {"Next", "Previous", "Pause", "Stop", "PlayPause"}) {
            QCOMPARE(player(QString::fromLatin1(method)).type(), QDBusMessage::ReplyMessage);
        }
        QVERIFY(session_->boxes.boxes.empty());
    }

    // With no device open every method answers, and no error box appears.
    void methodsWithoutADevice_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::newRow("Play") << "Play" << QVariantList{};
        QTest::newRow("Pause") << "Pause" << QVariantList{};
        QTest::newRow("PlayPause") << "PlayPause" << QVariantList{};
        QTest::newRow("Stop") << "Stop" << QVariantList{};
        QTest::newRow("Next") << "Next" << QVariantList{};
        QTest::newRow("Previous") << "Previous" << QVariantList{};
        QTest::newRow("Seek") << "Seek" << QVariantList{QVariant::fromValue(qlonglong(1000000))};
        // "/a/b" is a valid object path, so the call gets through to the method, but it is not the
        // id of a track.
        QTest::newRow("SetPosition")
            << "SetPosition"
            << QVariantList{QVariant::fromValue(QDBusObjectPath(QStringLiteral("/a/b"))),
                            QVariant::fromValue(qlonglong(0))};
    }
    // The method is called twice, in two states without a device: first in a fresh player, then
    // after an attempt to enter CD mode with no disc.
    void methodsWithoutADevice() {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QCOMPARE(player(method, args).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QCOMPARE(positionUs(), 0LL);
        QVERIFY(session_->boxes.boxes.empty());
        // A failed CD entry leaves no device either; the methods stay quiet.
        session_->devices.cdPresent = false;
        mainform->ToolbarButton9717->click();
        // Drops the box that the failed CD entry put up, so the last check sees only boxes caused
        // by the method.
        session_->boxes.clear();
        QCOMPARE(player(method, args).type(), QDBusMessage::ReplyMessage);
        QVERIFY(session_->boxes.boxes.empty());
    }

    void openUriTakesLocalFilesOnly() {
        // A scheme other than file is refused with an error reply, and no box is there when the
        // reply has come. The refused file: URIs further down do bring up a box.
        const QDBusMessage reply =
            player(QStringLiteral("OpenUri"), {QStringLiteral("https://example.org/a.mp3")});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(session_->boxes.boxes.empty());
    }

    // A file that is not there fails as the file list says, in the default
    // box; the caller gets the box's text as the error.
    void openUriOfAMissingFile() {
        const QString missing = media_.filePath(QStringLiteral("gone.mp3"));
        const QDBusMessage reply =
            player(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(missing).toString()});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        // The URI itself is acceptable and the open is what fails, so the error is the player's
        // own and not InvalidArgs.
        QCOMPARE(reply.errorName(), QStringLiteral("org.mpris.MediaPlayer2.Player.Error"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QCOMPARE(session_->boxes.boxes.size(), size_t(1));
        QCOMPARE(session_->boxes.boxes.front().caption, QStringLiteral("Orvid's Media Player"));
        QCOMPARE(reply.errorMessage(), session_->boxes.boxes.front().text);
    }

    // A file of this machine, named with or without its host.
    void openUriOfThisMachine_data() {
        // song_ is an absolute path and so follows the host directly, without another slash. The
        // third row shows that upper and lower case in the host name make no difference. The data
        // function can use song_ because Qt Test runs initTestCase() first.
        QTest::addColumn<QString>("uri");
        QTest::newRow("no host") << QUrl::fromLocalFile(song_).toString();
        QTest::newRow("localhost") << QStringLiteral("file://localhost%1").arg(song_);
        QTest::newRow("LocalHost") << QStringLiteral("file://LocalHost%1").arg(song_);
    }
    void openUriOfThisMachine() {
        QFETCH(QString, uri);
        const QDBusMessage reply = player(QStringLiteral("OpenUri"), {uri});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(status(), QStringLiteral("Playing"));
        // The path the player holds must be the plain local one, with the host removed, whichever
        // way the URI was written.
        QCOMPARE(PlayerService::Instance()->Player().FileName, song_);
        QVERIFY(session_->boxes.boxes.empty());
    }

    // A file that failed to open is still the file list's choice, but asked
    // for again it is tried again: an empty file is refused each time with
    // the open's own error, and plays once it holds sound.
    void openUriAnswersWhetherItPlays() {
        const QString broken = media_.filePath(QStringLiteral("broken.mp3"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString uri = QUrl::fromLocalFile(broken).toString();
        // The second attempt asks for a name that is already chosen in the file list. The number
        // of boxes has to grow with each attempt, which shows that the file was tried again and
        // the request was not taken as already done.
        for (size_t attempt = 1; attempt <= 2; ++attempt) {
            const QDBusMessage reply = player(QStringLiteral("OpenUri"), {uri});
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QStringLiteral("org.mpris.MediaPlayer2.Player.Error"));
            QCOMPARE(reply.errorMessage(), QStringLiteral("Error opening file"));
            QCOMPARE(session_->boxes.boxes.size(), attempt);
            QCOMPARE(status(), QStringLiteral("Stopped"));
        }
        // QFile::copy() does not overwrite, so the old file has to go first. What makes the new
        // one playable for the fake devices is the entry made in devices.media.
        QFile::remove(broken);
        QVERIFY(QFile::copy(song_, broken));
        session_->devices.media[broken] = FakeMedium{10000, false, false, {}};
        const QDBusMessage reply = player(QStringLiteral("OpenUri"), {uri});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(status(), QStringLiteral("Playing"));
        // media_ is shared by all tests, and a file left in it would become a neighbour of
        // song.mp3 and clip.avi in the file list.
        QFile::remove(broken);
    }

    // Bytes of a name that are not UTF-8 cannot reach the file system through
    // Qt's text: refused, with the reason in the answer and the box.
    void openUriRefusesANameThatIsNotText() {
        // Built as bytes and created with creat(), since a QString cannot carry the single 0xFF
        // byte to the file system.
        const QByteArray name = QFile::encodeName(media_.path()) + "/b\xff.mp3";
        QVERIFY(::creat(name.constData(), 0644) >= 0);
        // The slashes are exempted from the encoding so that the path keeps its parts, while 0xFF
        // becomes %FF. The result is plain ASCII, so fromLatin1() loses nothing.
        const QString uri =
            QStringLiteral("file://") + QString::fromLatin1(name.toPercentEncoding("/"));
        // The file is removed straight after the reply, before the checks, so that a failing check
        // does not leave it in the shared folder.
        const QDBusMessage reply = player(QStringLiteral("OpenUri"), {uri});
        ::unlink(name.constData());
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QVERIFY2(reply.errorMessage().contains(QStringLiteral("not UTF-8")),
                 qPrintable(reply.errorMessage()));
        // The box may come after the reply, so it is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(session_->boxes.boxes.size(), size_t(1), kWaitMs);
        QVERIFY2(session_->boxes.boxes.front().text.contains(QStringLiteral("not UTF-8")),
                 qPrintable(session_->boxes.boxes.front().text));
        QCOMPARE(status(), QStringLiteral("Stopped"));
    }

    // A request from outside that comes while the box of an open is up
    // waits until that open has ended, then runs.
    void requestsWaitForAnOpensBox() {
        const QString broken = media_.filePath(QStringLiteral("broken.mp3"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Filled inside the box's callback. A QDBusPendingCall cannot be made empty, so the
        // optional stands for "not sent yet", which is checked before it is used.
        std::optional<QDBusPendingCall> later;
        QStringList openedDuringBox;
        int boxes = 0;
        // Takes the place of the session's recording, so the callback has to add the box to
        // session_->boxes itself for the checks below to see it.
        platform::SetMessageBoxSink([&](const platform::MessageBoxRecord& box) {
            session_->boxes.boxes.push_back(box);
            // The request is sent from the first box only. Another box is just recorded, which
            // lets the count at the end show it.
            if (++boxes > 1) {
                return;
            }
            QDBusMessage m = QDBusMessage::createMethodCall(
                mpris_->BusName(), QString::fromLatin1(mpris::kObjectPath),
                QString::fromLatin1(mpris::kPlayerInterface), QStringLiteral("OpenUri"));
            m.setArguments({QUrl::fromLocalFile(song_).toString()});
            // Sent without waiting: the answer can come only after this callback has returned and
            // the failed open has ended, so a blocking call here would run into its timeout.
            later.emplace(client_->asyncCall(m, kWaitMs));
            // The box is up for a while, its own loop running.
            QTest::qWait(700);
            // A copy of the opens logged so far, taken before the callback returns. If the request
            // had not waited, the song would be in it.
            openedDuringBox = session_->devices.log.filter(QStringLiteral("open "));
        });
        // The first open comes from inside the player and not over the bus. The call returns after
        // the box's callback has run, so the variables filled there can be checked below.
        platform::Guard([&] { PlayerService::Instance()->OpenThroughFileList(broken); });
        QCOMPARE(session_->boxes.boxes.size(), size_t(1));
        QCOMPARE(session_->boxes.boxes.front().text, QStringLiteral("Error opening file"));
        QCOMPARE(openedDuringBox, QStringList{QStringLiteral("open %1").arg(broken)});
        QVERIFY(later);
        // The delayed request is answered once the event loop runs again, and then with an
        // ordinary reply: it was postponed, not refused.
        QTRY_VERIFY_WITH_TIMEOUT(later->isFinished(), kWaitMs);
        QCOMPARE(later->reply().type(), QDBusMessage::ReplyMessage);
        QCOMPARE(status(), QStringLiteral("Playing"));
        QCOMPARE(PlayerService::Instance()->Player().FileName, song_);
        // Still the one box of the broken file, so the postponed open raised none of its own.
        QCOMPARE(session_->boxes.boxes.size(), size_t(1));
        QFile::remove(broken);
    }

    // URIs that name no file of this machine, and files that are no regular
    // files: InvalidArgs, then the box.
    void openUriRefusesWhatIsNoLocalFile_data() {
        // The first two URIs do not lead to a local path: one is relative, the other names a
        // different host. /dev/null exists but is a device, and its box carries the caption
        // "Error" instead of the player's name.
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("caption");
        QTest::newRow("relative") << QStringLiteral("file:song.mp3")
                                  << QStringLiteral("Orvid's Media Player");
        QTest::newRow("other host") << QStringLiteral("file://otherhost%1").arg(song_)
                                    << QStringLiteral("Orvid's Media Player");
        QTest::newRow("device") << QStringLiteral("file:///dev/null") << QStringLiteral("Error");
    }
    void openUriRefusesWhatIsNoLocalFile() {
        QFETCH(QString, uri);
        QFETCH(QString, caption);
        const QDBusMessage reply = player(QStringLiteral("OpenUri"), {uri});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // The error reply comes first and the box afterwards, so the box is waited for and not
        // expected at once.
        QTRY_COMPARE_WITH_TIMEOUT(session_->boxes.boxes.size(), size_t(1), kWaitMs);
        QCOMPARE(session_->boxes.boxes.front().caption, caption);
        QCOMPARE(status(), QStringLiteral("Stopped"));
    }

    // A second player on the same bus takes the instance name.
    void secondPlayerTakesAnInstanceName() {
        // Made on the client's connection, because the service's connection already owns the plain
        // name and the two must compete for it as different owners.
        MprisService second(*client_);
        QVERIFY(second.Register());
        // The fallback name ends in the process id, for example .instance4321. Both services live
        // in this process, so it is the test's own id.
        QCOMPARE(second.BusName(), QStringLiteral("%1.instance%2")
                                       .arg(QString::fromLatin1(mpris::kBusName))
                                       .arg(QCoreApplication::applicationPid()));
    }
};

// Provides main() with the application object the forms need. Listener and TestMpris carry
// Q_OBJECT in a .cpp file, which is why the generated test_mpris.moc has to be included after
// them.
QTEST_MAIN(TestMpris)
#include "test_mpris.moc"
