/*
 * Publishes the player on D-Bus as an MPRIS media player. Calls come in through turns_, reach an
 * adaptor and go from there to MprisService, which presses the player service's operations, for
 * the most part by way of Later. Refresh takes a new snapshot of the player, compares it with
 * state_ and announces the properties that differ; the position is read live and announced only
 * when it jumps. The player's signals schedule a Refresh, and the remote transport operations run
 * one themselves. Signals and cover files depend on busName_, so neither goes out until Register
 * has succeeded.
 */
#include "mpris.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

#include "app/commandline.h"
#include "media/mediafile.h"
#include "media/tags/tagreader.h"
#include "player/mediaplayer.h"
#include "player/playerservice.h"
#include "system/errors.h"
#include "system/openwait.h"
#include "system/paths.h"
#include "toolkit/guard.h"

namespace {

// How often the properties are looked at while a disc plays.
constexpr int kPlayingRefreshMs = 1000;
// The error openRequested answers with when the open raised a box or the file does not play.
// Refusals made before the open use the standard InvalidArgs.
const QString kPlayerError = QStringLiteral("org.mpris.MediaPlayer2.Player.Error");

// A disc differs from a file in several places: its Position is a packed track, minute, second and
// frame value instead of milliseconds, and it offers no seeking, length or cover.
bool CdDevice(const PlayerService& player) {
    return player.Player().DeviceType == TMPDeviceTypes::dtCDAudio;
}

// A transport operation of the player service, only while a device is open:
// every transport handler needs one, and without it the press could only
// end in an error box, which a remote caller must never pile up. False
// when it does not run.
bool Press(bool (PlayerService::*operation)()) {
    PlayerService* player = PlayerService::Instance();
    if (!player || !player->Player().DeviceOpen()) {
        return false;
    }
    return (player->*operation)();
}

// The tags a file has, over the file name as its title.
void InsertTags(QVariantMap& metadata, const MediaTags& tags) {
    // Empty tags are left out, so a file without a title tag keeps the name already in the map
    // instead of getting a blank one.
    const auto text = [&](const char* name, const QString& value) {
        if (!value.isEmpty()) {
            metadata.insert(QLatin1String(name), value);
        }
    };
    // MPRIS types these fields as lists of strings. The tag's text is not split, so one that names
    // two artists stays a single entry.
    const auto list = [&](const char* name, const QString& value) {
        if (!value.isEmpty()) {
            metadata.insert(QLatin1String(name), QStringList{value});
        }
    };
    text("xesam:title", tags.title);
    list("xesam:artist", tags.artist);
    text("xesam:album", tags.album);
    list("xesam:albumArtist", tags.albumArtist);
    list("xesam:genre", tags.genre);
    if (tags.trackNumber > 0) {
        metadata.insert(QStringLiteral("xesam:trackNumber"), tags.trackNumber);
    }
}

QString CoverFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/orvids-media-player");
}

// A cover's file name: the player's host and process (a cache folder may be
// shared by several machines), then the track.
QString CoverName(quint64 track, const QString& extension) {
    // Host desk, process 4211, track 3 and extension jpg give cover-desk-4211-3.jpg.
    // RemoveStaleCovers takes the name apart again, so the two patterns must change together.
    return QStringLiteral("cover-%1-%2-%3.%4")
        .arg(QSysInfo::machineHostName())
        .arg(getpid())
        .arg(track)
        .arg(extension);
}

// Covers left on this host by players that ended without removing theirs.
void RemoveStaleCovers() {
    const QDir folder(CoverFolder());
    // The first group is greedy, which keeps a host name with hyphens whole:
    // cover-my-desk-4211-3.jpg gives host my-desk and process 4211.
    static const QRegularExpression name(QStringLiteral("^cover-(.*)-(\\d+)-\\d+\\.\\w+$"));
    for (const QString& entry : folder.entryList({QStringLiteral("cover-*")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(entry);
        // A process number means something only on its own machine, so covers of other hosts stay
        // where they are.
        if (!m.hasMatch() || m.captured(1) != QSysInfo::machineHostName()) {
            continue;
        }
        const pid_t pid = pid_t(m.captured(2).toLongLong());
        // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH counts as
        // gone; EPERM would mean that the number belongs to a live process of another user.
        if (pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) {
            QFile::remove(folder.filePath(entry));
        }
    }
}

// The Player interface's properties: how each is read from the state, and
// when a client hears that it changed.
enum class Heard {
    Changed,  // PropertiesChanged with the new value, when Refresh sees it differ
    Seeked,   // moves all the time: only a jump is announced, by Seeked
    Never,    // a constant
};
// Refresh calls read for the rows marked Changed without testing it, so such a row must have one;
// the other rows leave it null.
struct PlayerProperty {
    const char* name;
    QVariant (*read)(const MprisService::State& state);
    Heard heard;
};
using State = MprisService::State;
// Refresh walks this table and sends the names as they stand here, so they must match the
// adaptor's property names. A property without a Changed row never appears in PropertiesChanged.
const PlayerProperty kPlayerProperties[] = {
    {"PlaybackStatus", [](const State& s) { return QVariant(MprisService::StatusName(s.status)); },
     Heard::Changed},
    {"LoopStatus", [](const State& s) { return QVariant(MprisService::LoopName(s.loop)); },
     Heard::Changed},
    {"Shuffle", [](const State& s) { return QVariant(s.shuffle); }, Heard::Changed},
    {"Metadata", [](const State& s) { return QVariant(s.metadata); }, Heard::Changed},
    {"Volume", [](const State& s) { return QVariant(s.volume); }, Heard::Changed},
    {"CanPlay", [](const State& s) { return QVariant(s.canPlay); }, Heard::Changed},
    {"CanPause", [](const State& s) { return QVariant(s.canPause); }, Heard::Changed},
    {"CanSeek", [](const State& s) { return QVariant(s.canSeek); }, Heard::Changed},
    {"CanGoNext", [](const State& s) { return QVariant(s.canGoNext); }, Heard::Changed},
    {"CanGoPrevious", [](const State& s) { return QVariant(s.canGoPrevious); }, Heard::Changed},
    {"Position", nullptr, Heard::Seeked},
    {"Rate", nullptr, Heard::Never},
    {"MinimumRate", nullptr, Heard::Never},
    {"MaximumRate", nullptr, Heard::Never},
    {"CanControl", nullptr, Heard::Never},
};

// The names of the loop modes on the bus.
struct LoopRow {
    LoopMode mode;
    const char* name;
};
// Serves both directions and the list of names in SetProperty's error text. A mode without a row
// would be shown with an empty name and could not be set by a client.
constexpr LoopRow kLoopNames[] = {
    {LoopMode::None, "None"},
    {LoopMode::Track, "Track"},
    {LoopMode::Playlist, "Playlist"},
};

}  // namespace

// Stopped leaves the switch and shares the last return with any value outside the enum, so the
// result is never empty.
QString MprisService::StatusName(Status status) {
    switch (status) {
        case Status::Playing:
            return QStringLiteral("Playing");
        case Status::Paused:
            return QStringLiteral("Paused");
        case Status::Stopped:
            break;
    }
    return QStringLiteral("Stopped");
}

QString MprisService::LoopName(LoopMode mode) {
    for (const LoopRow& row : kLoopNames) {
        if (row.mode == mode) {
            return QLatin1String(row.name);
        }
    }
    return {};
}

// The comparison is exact, case included: "Track" gives a mode, "track" gives nothing and
// SetProperty refuses it.
std::optional<LoopMode> MprisService::LoopOf(const QString& name) {
    for (const LoopRow& row : kLoopNames) {
        if (name == QLatin1String(row.name)) {
            return row.mode;
        }
    }
    return std::nullopt;
}

// ---- org.mpris.MediaPlayer2

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::Identity() const {
    return texts::kAppTitle;
}

// MPRIS expects the name of the desktop file here without its .desktop suffix.
QString MprisRootAdaptor::DesktopEntry() const {
    return QStringLiteral("orvids-media-player");
}

void MprisRootAdaptor::Raise() {
    service_->Later([this] { service_->Raise(); });
}

void MprisRootAdaptor::Quit() {
    service_->Later([this] { service_->Quit(); });
}

// ---- org.mpris.MediaPlayer2.Player

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
    return MprisService::StatusName(service_->Current().status);
}
QString MprisPlayerAdaptor::LoopStatus() const {
    return MprisService::LoopName(service_->Current().loop);
}
void MprisPlayerAdaptor::setLoopStatus(const QString& status) {
    // Properties.Set has checked the name.
    if (const std::optional<LoopMode> mode = MprisService::LoopOf(status)) {
        service_->Later([this, m = *mode] { service_->SetLoop(m); });
    }
}
bool MprisPlayerAdaptor::Shuffle() const {
    return service_->Current().shuffle;
}
void MprisPlayerAdaptor::setShuffle(bool shuffle) {
    service_->Later([this, shuffle] { service_->SetShuffle(shuffle); });
}
QVariantMap MprisPlayerAdaptor::Metadata() const {
    return service_->Current().metadata;
}
double MprisPlayerAdaptor::Volume() const {
    return service_->Current().volume;
}
void MprisPlayerAdaptor::setVolume(double volume) {
    service_->Later([this, volume] { service_->SetVolume(volume); });
}
// Asks the player at each call, because a position kept in the snapshot would be out of date at
// once while playing.
qlonglong MprisPlayerAdaptor::Position() const {
    return service_->PositionUs();
}
bool MprisPlayerAdaptor::CanGoNext() const {
    return service_->Current().canGoNext;
}
bool MprisPlayerAdaptor::CanGoPrevious() const {
    return service_->Current().canGoPrevious;
}
bool MprisPlayerAdaptor::CanPlay() const {
    return service_->Current().canPlay;
}
bool MprisPlayerAdaptor::CanPause() const {
    return service_->Current().canPause;
}
bool MprisPlayerAdaptor::CanSeek() const {
    return service_->Current().canSeek;
}
void MprisPlayerAdaptor::Next() {
    service_->Later([this] { service_->Next(); });
}
void MprisPlayerAdaptor::Previous() {
    service_->Later([this] { service_->Previous(); });
}
void MprisPlayerAdaptor::Pause() {
    service_->Later([this] { service_->Pause(); });
}
void MprisPlayerAdaptor::PlayPause() {
    service_->Later([this] { service_->PlayPause(); });
}
void MprisPlayerAdaptor::Stop() {
    service_->Later([this] { service_->Stop(); });
}
void MprisPlayerAdaptor::Play() {
    service_->Later([this] { service_->Play(); });
}
void MprisPlayerAdaptor::Seek(qlonglong Offset) {
    service_->Later([this, Offset] { service_->Seek(Offset); });
}
// The arguments are captured by value, since the action may run after this call has returned.
// SetPosition then compares the id with the track that is current at that moment.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    service_->Later([this, TrackId, Position] { service_->SetPosition(TrackId, Position); });
}
// Not wrapped in Later like the other actions: the service answers the call itself or delays the
// reply, and it needs the context of the running call for that.
void MprisPlayerAdaptor::OpenUri(const QString& Uri) {
    service_->OpenUri(Uri);
}

// ---- org.freedesktop.DBus.Properties

MprisPropertiesAdaptor::MprisPropertiesAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

// The service looks the property up itself, so a wrong interface or name is answered with an error
// that says which.
QDBusVariant MprisPropertiesAdaptor::Get(const QString& interface_name,
                                         const QString& property_name) {
    return service_->GetProperty(interface_name, property_name);
}
QVariantMap MprisPropertiesAdaptor::GetAll(const QString& interface_name) {
    return service_->GetAllProperties(interface_name);
}
// The D-Bus variant is unwrapped here, so that SetProperty checks the type of the value and not of
// its wrapper.
void MprisPropertiesAdaptor::Set(const QString& interface_name, const QString& property_name,
                                 const QDBusVariant& value) {
    service_->SetProperty(interface_name, property_name, value.variant());
}

// ---- the service

MprisService::MprisService(const QDBusConnection& connection, QObject* parent)
    : QObject(parent),
      connection_(connection),
      turns_(connection, QString::fromLatin1(mpris::kObjectPath)) {
    // The adaptors are children of this object and are deleted with it. Root and player are kept
    // because adaptorsOf hands them out for property lookups.
    root_ = new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
    new MprisPropertiesAdaptor(this);
    playingTimer_.setInterval(kPlayingRefreshMs);
    connect(&playingTimer_, &QTimer::timeout, this, &MprisService::Refresh);
    // Changes are followed only if the player service exists by now; nothing connects these
    // signals later.
    if (PlayerService* player = PlayerService::Instance()) {
        connect(player, &PlayerService::TransportChanged, this, &MprisService::scheduleRefresh);
        // A jump bypasses the scheduling: clients work out the running position themselves and
        // need the new one at once.
        connect(player, &PlayerService::Jumped, this, &MprisService::emitSeeked);
        connect(player, &PlayerService::LoopChanged, this, &MprisService::scheduleRefresh);
        connect(player, &PlayerService::FilesChanged, this, &MprisService::scheduleRefresh);
        connect(&player->Player(), &TMediaPlayer::VolumeChanged, this,
                &MprisService::scheduleRefresh);
        // A file that followed the last with no gap: the Metadata is its.
        connect(&player->Player(), &TMediaPlayer::Advanced, this, &MprisService::scheduleRefresh);
        // A chained stream's next link is heard: the Metadata is its.
        connect(&player->Player(), &TMediaPlayer::TagsChanged, this,
                &MprisService::scheduleRefresh);
    }
    RemoveStaleCovers();
    // The snapshot the first Refresh compares with. No bus name is held yet, so coverUrlFor
    // neither writes a cover nor remembers the key, and a Compute after Register can still supply
    // it.
    state_ = Compute();
}

// The bus name is given up before the call handling ends, so no client finds the name with nothing
// behind it.
MprisService::~MprisService() {
    dropCover();
    if (!busName_.isEmpty()) {
        connection_.unregisterService(busName_);
    }
    turns_.Unregister();
}

// Call handling is set up before a name is taken, because clients may call as soon as they see the
// name appear. registerService fails when another program owns the name; a second player, for
// instance on another display, then gets the plain name with .instance and its process number
// added. If neither name can be had, the call handling is taken down again.
bool MprisService::Register() {
    if (!connection_.isConnected()) {
        return false;
    }
    // The calls are taken in turns, caller by caller: a flood from one does
    // not hold another's call, nor the windows.
    if (!turns_.Register(this)) {
        return false;
    }
    for (const QString& name :
         {QString::fromLatin1(mpris::kBusName), QStringLiteral("%1.instance%2")
                                                    .arg(QString::fromLatin1(mpris::kBusName))
                                                    .arg(getpid())}) {
        if (connection_.registerService(name)) {
            busName_ = name;
            return true;
        }
    }
    turns_.Unregister();
    return false;
}

// The number moves on whenever the key differs from that of the previous call, so playing files A,
// B and A again gives three ids, while repeated snapshots of one track keep theirs. CoverName uses
// the same number, so this must run before coverUrlFor for the same track.
QString MprisService::trackIdFor(const QString& key) {
    if (key != trackKey_) {
        trackKey_ = key;
        ++trackNumber_;
    }
    return QStringLiteral("/io/github/orvids_media_player/track/%1").arg(trackNumber_);
}

QString MprisService::coverUrlFor(const QString& key, const QByteArray& picture,
                                  const QString& mimeType) {
    if (busName_.isEmpty()) {
        return {};  // nobody to show it to
    }
    // The same track as last time: the earlier outcome is reused, failures included. A track
    // without a picture, or a folder that cannot be written, is therefore not tried again at each
    // Refresh.
    if (key == coverKey_) {
        return coverPath_.isEmpty() ? QString() : QUrl::fromLocalFile(coverPath_).toString();
    }
    // At most one cover is kept per player. The old file goes first, and the new key is noted
    // before the attempt, so that a failed attempt is remembered too.
    dropCover();
    coverKey_ = key;
    const QString folder = CoverFolder();
    if (picture.isEmpty() || !QDir().mkpath(folder)) {
        return {};
    }
    const QString path =
        folder + u'/' + CoverName(trackNumber_, platform::CoverFileExtension(mimeType));
    // QSaveFile writes to a temporary file and renames it in commit, so a client never loads half
    // a picture. On a failure coverPath_ stays empty, and dropCover has nothing to remove.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() ||
        !file.commit()) {
        return {};
    }
    coverPath_ = path;
    return QUrl::fromLocalFile(coverPath_).toString();
}

// The key is forgotten along with the file; otherwise the same track opened again would be taken
// as already handled and get no cover.
void MprisService::dropCover() {
    if (!coverPath_.isEmpty()) {
        QFile::remove(coverPath_);
        coverPath_.clear();
    }
    coverKey_.clear();
}

// Takes the whole snapshot afresh, but is not free of side effects: it can move the track number
// on and write or remove a cover file. Without a player service the result is a default State.
MprisService::State MprisService::Compute() {
    State s;
    const PlayerService* service = PlayerService::Instance();
    if (!service) {
        return s;
    }
    const TMediaPlayer& player = service->Player();
    const bool open = player.DeviceOpen();
    // What the buttons show, as the window shows it.
    switch (service->Playback()) {
        case PlayState::Playing:
            s.status = Status::Playing;
            break;
        case PlayState::Paused:
            s.status = Status::Paused;
            break;
        case PlayState::Stopped:
            break;
    }
    s.loop = service->Loop();
    s.shuffle = service->Shuffle();
    // As MPRIS means them: Play stays possible while playing (Pause is then
    // enabled), and Pause while paused (Play is then enabled).
    s.canPlay = open && (service->Enabled(TransportButton::Play) ||
                         service->Enabled(TransportButton::Pause));
    s.canPause = open && (service->Enabled(TransportButton::Pause) || s.status == Status::Paused);
    s.canGoPrevious = open && service->CanGoPrevious();
    s.canGoNext = open && service->CanGoNext();
    s.canSeek = open && !CdDevice(*service) && service->SeekBarEnabled();
    s.volume = player.Volume();
    if (open) {
        if (CdDevice(*service)) {
            // Only the track part of the packed position is used, so the metadata stays equal
            // within a track and changes when the disc moves on, for example from "Track 3" to
            // "Track 4".
            const uint32_t track = TMSFTrack(uint32_t(player.Position()));
            s.metadata.insert(QStringLiteral("mpris:trackid"),
                              QVariant::fromValue(
                                  QDBusObjectPath(trackIdFor(QStringLiteral("cd %1").arg(track)))));
            s.metadata.insert(QStringLiteral("xesam:trackNumber"), int(track));
            s.metadata.insert(QStringLiteral("xesam:title"), QStringLiteral("Track %1").arg(track));
        } else {
            const QString file = player.FileName;
            // The device's address is part of the key, so the same file name in another device
            // object counts as a new track.
            const quintptr device = quintptr(player.Device());
            const QString key = QStringLiteral("file %1 %2").arg(device).arg(file);
            s.metadata.insert(QStringLiteral("mpris:trackid"),
                              QVariant::fromValue(QDBusObjectPath(trackIdFor(key))));
            s.metadata.insert(QStringLiteral("xesam:url"),
                              QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
            // Must come before InsertTags, which replaces it when the file has a title tag.
            s.metadata.insert(QStringLiteral("xesam:title"), platform::ExtractFileName(file));
            const MediaTags tags = player.Device()->tags();
            InsertTags(s.metadata, tags);
            const QString art = coverUrlFor(key, tags.cover, tags.coverMimeType);
            if (!art.isEmpty()) {
                s.metadata.insert(QStringLiteral("mpris:artUrl"), art);
            }
            const qint64 lengthMs = player.Length();
            // MPRIS counts in microseconds: 215000 ms is sent as 215000000. A length that is zero
            // or negative is left out instead of being announced.
            if (lengthMs > 0) {
                s.metadata.insert(QStringLiteral("mpris:length"), qlonglong(lengthMs * 1000));
            }
        }
    }
    // Only an open file has a cover, so closing it or changing to a disc removes the one written
    // for it.
    if (!open || CdDevice(*service)) {
        dropCover();
    }
    return s;
}

qlonglong MprisService::PositionUs() const {
    const PlayerService* service = PlayerService::Instance();
    if (!service || !service->Player().DeviceOpen()) {
        return 0;
    }
    const TMediaPlayer& player = service->Player();
    if (CdDevice(*service)) {
        // Within the current track; a frame is 1/75 s.
        const auto p = uint32_t(player.Position());
        // At 1 min 2 s and 30 frames, 62 s give 62000000 and the frames 30 * 1000000 / 75 =
        // 400000, together 62400000 microseconds. Multiplying before dividing keeps the fraction
        // of a second.
        return (qlonglong(TMSFMinute(p)) * 60 + TMSFSecond(p)) * 1000000 +
               qlonglong(TMSFFrame(p)) * 1000000 / 75;
    }
    return qlonglong(player.Position()) * 1000;
}

void MprisService::Refresh() {
    // Cleared before the work, so a change reported while the snapshot is being taken schedules
    // another Refresh and is not lost.
    refreshPending_ = false;
    State next;
    // Set only when Compute has come to its end. If it did not, the last snapshot stays in place
    // and nothing is announced.
    bool computed = false;
    platform::Guard([&] {
        next = Compute();
        computed = true;
    });
    if (!computed) {
        return;
    }
    QVariantMap changed;
    for (const PlayerProperty& property : kPlayerProperties) {
        if (property.heard == Heard::Changed) {
            const QVariant value = property.read(next);
            if (value != property.read(state_)) {
                changed.insert(QLatin1String(property.name), value);
            }
        }
    }
    // Stored before the signal is sent and even when none will be, so each change is compared and
    // announced once.
    state_ = next;
    // A playing disc moves from track to track, which the buttons do not
    // show; a playing file changes nothing here until a button does.
    const PlayerService* service = PlayerService::Instance();
    if (state_.status == Status::Playing && service && CdDevice(*service)) {
        // Starting a running timer would begin its interval anew, and frequent refreshes could
        // then put the next look at the disc off again and again.
        if (!playingTimer_.isActive()) {
            playingTimer_.start();
        }
    } else {
        playingTimer_.stop();
    }
    if (changed.isEmpty() || busName_.isEmpty()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(mpris::kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The three arguments are the interface, the new values, and the names of properties changed
    // without a value. The last list is empty because the values are sent along.
    signal << QString::fromLatin1(mpris::kPlayerInterface) << changed << QStringList();
    connection_.send(signal);
}

// Several signals within one turn of the event loop lead to a single Refresh. It runs from the
// loop, after the operation that raised them has finished.
void MprisService::scheduleRefresh() {
    if (!refreshPending_) {
        refreshPending_ = true;
        QTimer::singleShot(0, this, &MprisService::Refresh);
    }
}

void MprisService::emitSeeked() {
    // Other changes go out before the position, for instance the Stopped status when a seek
    // reached the end.
    Refresh();
    if (busName_.isEmpty()) {
        return;
    }
    // Sent on the bus itself: the adaptors are registered where the turns
    // hand the calls on, not on the bus.
    QDBusMessage seeked = QDBusMessage::createSignal(QString::fromLatin1(mpris::kObjectPath),
                                                     QString::fromLatin1(mpris::kPlayerInterface),
                                                     QStringLiteral("Seeked"));
    seeked << qlonglong(PositionUs());
    connection_.send(seeked);
}

// OnRaise is optional; without it the request has no effect.
void MprisService::Raise() {
    if (OnRaise) {
        platform::Guard([this] { OnRaise(); });
    }
}

void MprisService::Quit() {
    // After the reply has gone: closing ends the program.
    turns_.AfterAnswers([] {
        // Looked up when the callback runs and not when it is made, since the service may have
        // gone in between.
        if (PlayerService* player = PlayerService::Instance()) {
            platform::Guard([player] { player->Close(); });
        }
    });
}

// Refreshes at once instead of waiting for the scheduled one. A press that did not run changes
// nothing, so nothing is announced for it.
void MprisService::Play() {
    Press(&PlayerService::Play);
    Refresh();
}

void MprisService::Pause() {
    Press(&PlayerService::Pause);
    Refresh();
}

// Play's false result leads to Pause, as with the Space key. Without an open device both presses
// are turned down.
void MprisService::PlayPause() {
    if (!Press(&PlayerService::Play)) {
        Press(&PlayerService::Pause);
    }
    Refresh();
}

void MprisService::Stop() {
    Press(&PlayerService::Stop);
    Refresh();
}

// Next and Previous step through the file list as well as the disc, only
// where there is something to step to.
void MprisService::Next() {
    // A scheduled refresh may still be waiting, so the snapshot is renewed before canGoNext is
    // trusted; the second Refresh announces the result of the step.
    Refresh();
    if (state_.canGoNext) {
        platform::Guard([] { Press(&PlayerService::GoNext); });
    }
    Refresh();
}

void MprisService::Previous() {
    Refresh();
    if (state_.canGoPrevious) {
        platform::Guard([] { Press(&PlayerService::GoPrevious); });
    }
    Refresh();
}

// Callers must have found canSeek true in a fresh snapshot: Compute sets it only with a service
// and an open device, which is why the pointer is not tested here. With a length of 200000 ms,
// 199999 seeks and 200000 stops.
void MprisService::seekToMs(qint64 positionMs) {
    PlayerService* player = PlayerService::Instance();
    if (positionMs >= player->Player().Length()) {
        // At or past the end: what the end of the medium does, a Stop.
        Press(&PlayerService::Stop);
    } else {
        player->SeekTo(positionMs);
    }
    emitSeeked();
}

void MprisService::Seek(qlonglong offsetUs) {
    Refresh();
    if (!state_.canSeek) {
        return;
    }
    const TMediaPlayer& player = PlayerService::Instance()->Player();
    const qint64 lengthMs = player.Length();
    // The offset is signed and in microseconds. At 195000 of 200000 ms, an offset of 10000000 asks
    // for 205000, is held at 200000 and so ends in a Stop; a large negative one goes to 0. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp does not
    // allow.
    const qint64 targetMs =
        std::clamp<qint64>(player.Position() + offsetUs / 1000, 0, std::max<qint64>(lengthMs, 0));
    seekToMs(targetMs);
}

void MprisService::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
    Refresh();
    // The id tells whether the client still means the track that is playing. If the track has
    // changed since, the request is dropped, so the new one does not jump to a position meant for
    // the old.
    if (!state_.canSeek || trackId.path() != state_.metadata.value(QStringLiteral("mpris:trackid"))
                                                 .value<QDBusObjectPath>()
                                                 .path()) {
        return;
    }
    const qint64 lengthMs = PlayerService::Instance()->Player().Length();
    // Out of range is ignored here, while Seek clamps it. The sign is tested before dividing,
    // because -1 / 1000 is 0 and would pass as the start. At a length of 200000 ms, 200001000 is
    // ignored and 200000000 is taken as the end.
    if (positionUs < 0 || positionUs / 1000 > lengthMs) {
        return;
    }
    seekToMs(positionUs / 1000);
}

void MprisService::SetVolume(double volume) {
    if (PlayerService* player = PlayerService::Instance()) {
        // A negative volume counts as silence instead of being refused. No upper limit is applied
        // here.
        player->SetVolume(volume < 0 ? 0.0 : volume);
    }
    Refresh();
}

// The action is dropped if the service is gone when its time comes. The adaptors' lambdas hold
// bare pointers to adaptors, which are children of the service, so this one check covers them as
// well.
void MprisService::Later(std::function<void()> f) {
    platform::WhenNotOpening([self = QPointer<MprisService>(this), f = std::move(f)] {
        if (self) {
            f();
        }
    });
}

void MprisService::SetLoop(LoopMode mode) {
    if (PlayerService* player = PlayerService::Instance()) {
        player->SetLoop(mode);
    }
    Refresh();
}

void MprisService::SetShuffle(bool shuffle) {
    if (PlayerService* player = PlayerService::Instance()) {
        player->SetShuffle(shuffle);
    }
    Refresh();
}

// Works in two stages: the URI is checked while the call is running, so a refusal is answered
// straight away, and the open itself follows from the event loop with the reply held back until
// its outcome is known.
void MprisService::OpenUri(const QString& uri) {
    const QUrl url(uri);
    // Anything but a local file gets an error reply only; the later refusals show the user a box
    // as well.
    if (!url.isValid() || !url.isLocalFile()) {
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("Only file:// URIs can be opened: %1").arg(uri));
        }
        return;
    }
    // A file URI names a file of this machine by its absolute path.
    const QString path = LocalPathOf(url);
    if (path.isEmpty()) {
        refuseOpen(QStringLiteral("Not an absolute path on this machine: %1").arg(uri),
                   [uri] { platform::ShowDefaultErrorBox(texts::kInvalidFileName.arg(uri)); });
        return;
    }
    if (!NameIsText(url)) {
        const QString reason = NotTextName(uri);
        refuseOpen(reason, [reason] { platform::ShowDefaultErrorBox(reason); });
        return;
    }
    // The stat runs away from the windows: a file system that doesn't
    // answer must not freeze them.
    const std::optional<bool> special =
        platform::AwayFromWindows<bool>(QDeadlineTimer(platform::kMediaCheckTimeoutMs), [path] {
            struct stat st {};
            // A failed stat counts as not special, so a missing file goes on to the open, which
            // reports it. Folders are let through as well.
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
                   !S_ISDIR(st.st_mode);
        });
    if (!special) {
        const QString reason = QStringLiteral("The file system did not answer: %1").arg(path);
        refuseOpen(reason,
                   [reason] { platform::MessageDlgError(texts::kErrorOpeningFile, reason); });
        return;
    }
    if (*special) {
        // A device or a pipe: opening it could wait for ever.
        const QString reason = QStringLiteral("Not a regular file: %1").arg(path);
        refuseOpen(reason,
                   [reason] { platform::MessageDlgError(texts::kErrorOpeningFile, reason); });
        return;
    }
    // The open runs from the loop; the caller hears how it went before any
    // box it raises waits for the user.
    std::optional<QDBusMessage> request;
    // The message and its connection can be asked for only during the call, so both are copied for
    // later. Without a D-Bus call request stays empty, and no reply is attempted.
    QDBusConnection replyOn = connection_;
    if (calledFromDBus()) {
        // Stops Qt from answering when this method returns. From here on openRequested owes the
        // caller exactly one reply.
        setDelayedReply(true);
        request = message();
        replyOn = connection();  // the one the call came on
    }
    QTimer::singleShot(0, this, [this, path, request, replyOn] {
        Later([this, path, request, replyOn] { openRequested(path, request, replyOn); });
    });
}

void MprisService::openRequested(const QString& path, const std::optional<QDBusMessage>& request,
                                 const QDBusConnection& replyOn) {
    {
        // Starts as true when there is no request, which switches off both places below that send
        // a reply.
        bool answered = !request;
        // The text of the first box raised during the open becomes the error reply. Later boxes do
        // not reply, since a call can be answered only once.
        platform::RemoteRequestScope scope([&](const platform::MessageBoxRecord& box) {
            if (!answered) {
                answered = true;
                replyOn.send(request->createErrorReply(kPlayerError, box.text));
            }
        });
        if (OnOpenFile) {
            platform::Guard([&] { OnOpenFile(path); });
        }
        if (!answered) {
            // Nothing said no, but the caller hears whether the file plays,
            // as a second launch does.
            const QString why = WhyNotPlaying(path);
            replyOn.send(why.isEmpty()
                             ? request->createReply()
                             : request->createErrorReply(kPlayerError,
                                                         QStringLiteral("%1: %2").arg(path, why)));
        }
        Refresh();
    }
}

// For URIs of local files that cannot be opened: the caller gets the reason as InvalidArgs and the
// user sees it in a box. When the call did not come from D-Bus, only the box appears.
void MprisService::refuseOpen(const QString& reason, std::function<void()> showBox) {
    if (calledFromDBus()) {
        sendErrorReply(QDBusError::InvalidArgs, reason);
    }
    // After the reply has gone.
    QTimer::singleShot(0, this, [showBox = std::move(showBox)] {
        platform::RemoteRequestScope scope;
        showBox();
    });
}

// Sends the error but does not end the calling method, which must return by itself. Whatever it
// returns is then not sent, as sendErrorReply has already answered.
void MprisService::refuse(QDBusError::ErrorType type, const QString& reason) {
    if (calledFromDBus()) {
        sendErrorReply(type, reason);
    }
}

// D-Bus lets a client leave the interface empty, which means any: both adaptors are then searched,
// root first. For an unknown interface the error has been sent by the time the empty list is
// returned, so callers must not refuse a second time.
QList<QDBusAbstractAdaptor*> MprisService::adaptorsOf(const QString& interface) {
    if (interface.isEmpty()) {
        return {root_, player_};
    }
    if (interface == QLatin1String(mpris::kRootInterface)) {
        return {root_};
    }
    if (interface == QLatin1String(mpris::kPlayerInterface)) {
        return {player_};
    }
    refuse(
        QDBusError::UnknownInterface,
        QStringLiteral("No interface %1 at %2").arg(interface, QLatin1String(mpris::kObjectPath)));
    return {};
}

QDBusAbstractAdaptor* MprisService::adaptorWith(const QString& interface, const QString& name,
                                                int* index) {
    const QList<QDBusAbstractAdaptor*> adaptors = adaptorsOf(interface);
    // adaptorsOf has already answered the call.
    if (adaptors.isEmpty()) {
        return nullptr;
    }
    for (QDBusAbstractAdaptor* adaptor : adaptors) {
        const int i = adaptor->metaObject()->indexOfProperty(name.toUtf8().constData());
        // indexOfProperty gives -1 for an unknown name and also finds inherited properties such as
        // QObject's objectName at index 0. Requiring at least the base class's property count
        // rejects both, leaving the adaptor's own.
        if (i >= QDBusAbstractAdaptor::staticMetaObject.propertyCount()) {
            *index = i;
            return adaptor;
        }
    }
    refuse(QDBusError::UnknownProperty,
           QStringLiteral("No property %1 in %2")
               .arg(name, interface.isEmpty() ? QStringLiteral("any interface") : interface));
    return nullptr;
}

QDBusVariant MprisService::GetProperty(const QString& interface, const QString& name) {
    int index = -1;
    QDBusAbstractAdaptor* adaptor = adaptorWith(interface, name, &index);
    if (!adaptor) {
        // The error has been sent by adaptorWith or adaptorsOf, so this empty value does not reach
        // the client.
        return {};
    }
    return QDBusVariant(adaptor->metaObject()->property(index).read(adaptor));
}

QVariantMap MprisService::GetAllProperties(const QString& interface) {
    QVariantMap all;
    for (QDBusAbstractAdaptor* adaptor : adaptorsOf(interface)) {
        const QMetaObject* meta = adaptor->metaObject();
        // Starts after the inherited properties, which keeps objectName off the bus. With an empty
        // interface, the properties of both adaptors end up in one map.
        for (int i = QDBusAbstractAdaptor::staticMetaObject.propertyCount();
             i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            all.insert(QString::fromLatin1(property.name()), property.read(adaptor));
        }
    }
    return all;
}

namespace {

// The D-Bus signature of a value as it came off the bus.
QString SignatureOf(const QVariant& value) {
    // Values that Qt D-Bus does not turn into a plain C++ type, structures for example, arrive as
    // a QDBusArgument, which knows the signature of its content.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        return value.value<QDBusArgument>().currentSignature();
    }
    return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
}

}  // namespace

// Checks in turn that the property exists, can be written, has the right type and gets an allowed
// value. Each failed check answers with its own error and returns, because the adaptor's setters
// have no way to report one.
void MprisService::SetProperty(const QString& interface, const QString& name,
                               const QVariant& value) {
    int index = -1;
    QDBusAbstractAdaptor* adaptor = adaptorWith(interface, name, &index);
    if (!adaptor) {
        return;
    }
    const QMetaProperty property = adaptor->metaObject()->property(index);
    if (!property.isWritable()) {
        refuse(QDBusError::PropertyReadOnly, QStringLiteral("%1 is read-only").arg(name));
        return;
    }
    // The type must match exactly. QMetaProperty::write would convert by itself, so an integer
    // sent for Volume, which is a double, would otherwise be accepted.
    if (value.metaType() != property.metaType()) {
        refuse(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 takes a value of type '%2', not '%3'")
                .arg(name, QString::fromLatin1(QDBusMetaType::typeToSignature(property.metaType())),
                     SignatureOf(value)));
        return;
    }
    // setLoopStatus drops an unknown name without a word, so the client has to be told here.
    if (name == QLatin1String("LoopStatus") && !LoopOf(value.toString())) {
        QStringList names;
        for (const LoopRow& row : kLoopNames) {
            names << QLatin1String(row.name);
        }
        refuse(QDBusError::InvalidArgs,
               QStringLiteral("LoopStatus is one of %1, not '%2'")
                   .arg(names.join(QStringLiteral(", ")), value.toString()));
        return;
    }
    // Every ordered comparison with NaN is false, so it would slip past the test for negative
    // values in SetVolume.
    if (value.metaType() == QMetaType::fromType<double>() && std::isnan(value.toDouble())) {
        refuse(QDBusError::InvalidArgs, QStringLiteral("%1 cannot be NaN").arg(name));
        return;
    }
    // The rate is writable, but 1.0 is its one accepted value.
    if (name == QLatin1String("Rate") && value.toDouble() != 1.0) {
        refuse(QDBusError::InvalidArgs,
               QStringLiteral("Rate can only be 1.0, not %1").arg(value.toDouble()));
        return;
    }
    // Runs the adaptor's setter. Those for LoopStatus, Shuffle and Volume pass the change to
    // Later, so a reply to Set does not prove that it has taken effect.
    property.write(adaptor, value);
}
