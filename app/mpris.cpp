#include "mpris.h"

#include <unistd.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>
#include <algorithm>

#include "platform/errors.h"
#include "platform/guard.h"
#include "platform/paths.h"
#include "player/mediaplayer.h"
#include "player/playerservice.h"

namespace {

constexpr int kPlayingRefreshMs = 1000;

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

}  // namespace

// ---- org.mpris.MediaPlayer2

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::Identity() const {
    return texts::kAppTitle;
}

QString MprisRootAdaptor::DesktopEntry() const {
    return QStringLiteral("orvids-media-player");
}

void MprisRootAdaptor::Raise() {
    service_->Raise();
}

void MprisRootAdaptor::Quit() {
    service_->Quit();
}

// ---- org.mpris.MediaPlayer2.Player

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
    return service_->Current().status;
}
QVariantMap MprisPlayerAdaptor::Metadata() const {
    return service_->Current().metadata;
}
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
    service_->Next();
}
void MprisPlayerAdaptor::Previous() {
    service_->Previous();
}
void MprisPlayerAdaptor::Pause() {
    service_->Pause();
}
void MprisPlayerAdaptor::PlayPause() {
    service_->PlayPause();
}
void MprisPlayerAdaptor::Stop() {
    service_->Stop();
}
void MprisPlayerAdaptor::Play() {
    service_->Play();
}
void MprisPlayerAdaptor::Seek(qlonglong Offset) {
    service_->Seek(Offset);
}
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    service_->SetPosition(TrackId, Position);
}
void MprisPlayerAdaptor::OpenUri(const QString& Uri) {
    service_->OpenUri(Uri);
}

// ---- the service

MprisService::MprisService(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), connection_(connection) {
    new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
    playingTimer_.setInterval(kPlayingRefreshMs);
    connect(&playingTimer_, &QTimer::timeout, this, &MprisService::Refresh);
    if (PlayerService* player = PlayerService::Instance()) {
        connect(player, &PlayerService::TransportChanged, this, &MprisService::scheduleRefresh);
        connect(player, &PlayerService::Jumped, this, &MprisService::emitSeeked);
    }
    state_ = Compute();
}

MprisService::~MprisService() {
    if (!busName_.isEmpty()) {
        connection_.unregisterService(busName_);
        connection_.unregisterObject(QString::fromLatin1(mpris::kObjectPath));
    }
}

bool MprisService::Register() {
    if (!connection_.isConnected()) {
        return false;
    }
    if (!connection_.registerObject(QString::fromLatin1(mpris::kObjectPath), this)) {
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
    connection_.unregisterObject(QString::fromLatin1(mpris::kObjectPath));
    return false;
}

QString MprisService::trackIdFor(const QString& key) {
    if (key != trackKey_) {
        trackKey_ = key;
        ++trackNumber_;
    }
    return QStringLiteral("/io/github/orvids_media_player/track/%1").arg(trackNumber_);
}

MprisService::State MprisService::Compute() {
    State s;
    const PlayerService* service = PlayerService::Instance();
    if (!service) {
        return s;
    }
    const TMediaPlayer& player = service->Player();
    const bool open = player.DeviceOpen();
    if (open) {
        switch (player.Mode()) {
            case TMPModes::mpPlaying:
                s.status = QStringLiteral("Playing");
                break;
            case TMPModes::mpPaused:
                s.status = QStringLiteral("Paused");
                break;
            default:
                break;
        }
    }
    // As MPRIS means them: Play stays possible while playing (Pause is then
    // enabled), and Pause while paused (Play is then enabled).
    s.canPlay = open && (service->Enabled(TransportButton::Play) ||
                         service->Enabled(TransportButton::Pause));
    s.canPause =
        open && (service->Enabled(TransportButton::Pause) || s.status == QLatin1String("Paused"));
    s.canGoPrevious = open && service->Enabled(TransportButton::Prev);
    s.canGoNext = open && service->Enabled(TransportButton::Next);
    s.canSeek = open && !CdDevice(*service) && service->SeekBarEnabled();
    if (open) {
        if (CdDevice(*service)) {
            const uint32_t track = TMSFTrack(uint32_t(player.Position()));
            s.metadata.insert(QStringLiteral("mpris:trackid"),
                              QVariant::fromValue(
                                  QDBusObjectPath(trackIdFor(QStringLiteral("cd %1").arg(track)))));
            s.metadata.insert(QStringLiteral("xesam:trackNumber"), int(track));
            s.metadata.insert(QStringLiteral("xesam:title"), QStringLiteral("Track %1").arg(track));
        } else {
            const QString file = player.FileName;
            const quintptr device = quintptr(player.Device());
            s.metadata.insert(QStringLiteral("mpris:trackid"),
                              QVariant::fromValue(QDBusObjectPath(
                                  trackIdFor(QStringLiteral("file %1 %2").arg(device).arg(file)))));
            s.metadata.insert(QStringLiteral("xesam:url"),
                              QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
            s.metadata.insert(QStringLiteral("xesam:title"), platform::ExtractFileName(file));
            const qint64 lengthMs = player.Length();
            if (lengthMs > 0) {
                s.metadata.insert(QStringLiteral("mpris:length"), qlonglong(lengthMs * 1000));
            }
        }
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
        return (qlonglong(TMSFMinute(p)) * 60 + TMSFSecond(p)) * 1000000 +
               qlonglong(TMSFFrame(p)) * 1000000 / 75;
    }
    return qlonglong(player.Position()) * 1000;
}

void MprisService::Refresh() {
    refreshPending_ = false;
    State next;
    bool computed = false;
    platform::Guard([&] {
        next = Compute();
        computed = true;
    });
    if (!computed) {
        return;
    }
    QVariantMap changed;
    if (next.status != state_.status) {
        changed.insert(QStringLiteral("PlaybackStatus"), next.status);
    }
    if (next.metadata != state_.metadata) {
        changed.insert(QStringLiteral("Metadata"), next.metadata);
    }
    if (next.canPlay != state_.canPlay) {
        changed.insert(QStringLiteral("CanPlay"), next.canPlay);
    }
    if (next.canPause != state_.canPause) {
        changed.insert(QStringLiteral("CanPause"), next.canPause);
    }
    if (next.canSeek != state_.canSeek) {
        changed.insert(QStringLiteral("CanSeek"), next.canSeek);
    }
    if (next.canGoNext != state_.canGoNext) {
        changed.insert(QStringLiteral("CanGoNext"), next.canGoNext);
    }
    if (next.canGoPrevious != state_.canGoPrevious) {
        changed.insert(QStringLiteral("CanGoPrevious"), next.canGoPrevious);
    }
    state_ = next;
    if (state_.status == QLatin1String("Playing")) {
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
    signal << QString::fromLatin1(mpris::kPlayerInterface) << changed << QStringList();
    connection_.send(signal);
}

void MprisService::scheduleRefresh() {
    if (!refreshPending_) {
        refreshPending_ = true;
        QTimer::singleShot(0, this, &MprisService::Refresh);
    }
}

void MprisService::emitSeeked() {
    Refresh();
    Q_EMIT player_->Seeked(PositionUs());
}

void MprisService::Raise() {
    if (OnRaise) {
        platform::Guard([this] { OnRaise(); });
    }
}

void MprisService::Quit() {
    // After the reply has gone: closing ends the program.
    QTimer::singleShot(0, this, [] {
        if (PlayerService* player = PlayerService::Instance()) {
            platform::Guard([player] { player->Close(); });
        }
    });
}

void MprisService::Play() {
    Press(&PlayerService::Play);
    Refresh();
}

void MprisService::Pause() {
    Press(&PlayerService::Pause);
    Refresh();
}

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

void MprisService::Next() {
    Press(&PlayerService::Next);
    Refresh();
}

void MprisService::Previous() {
    Press(&PlayerService::Previous);
    Refresh();
}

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
    const qint64 targetMs =
        std::clamp<qint64>(player.Position() + offsetUs / 1000, 0, std::max<qint64>(lengthMs, 0));
    seekToMs(targetMs);
}

void MprisService::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
    Refresh();
    if (!state_.canSeek || trackId.path() != state_.metadata.value(QStringLiteral("mpris:trackid"))
                                                 .value<QDBusObjectPath>()
                                                 .path()) {
        return;
    }
    const qint64 lengthMs = PlayerService::Instance()->Player().Length();
    if (positionUs < 0 || positionUs / 1000 > lengthMs) {
        return;
    }
    seekToMs(positionUs / 1000);
}

void MprisService::OpenUri(const QString& uri) {
    const QUrl url(uri);
    if (!url.isValid() || !url.isLocalFile()) {
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("Only file:// URIs can be opened: %1").arg(uri));
        }
        return;
    }
    if (OnOpenFile) {
        const QString path = url.toLocalFile();
        platform::Guard([&] { OnOpenFile(path); });
    }
    Refresh();
}
