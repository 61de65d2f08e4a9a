#include "mpris.h"

#include <unistd.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEvent>
#include <QUrl>
#include <algorithm>

#include "app/forms.h"
#include "app/globals.h"
#include "platform/errors.h"
#include "platform/guard.h"
#include "platform/paths.h"
#include "player/seekbar.h"

namespace {

constexpr int kPlayingRefreshMs = 1000;

bool Enabled(const QWidget* widget) {
    return widget && widget->isEnabled();
}

bool CdDevice() {
    return mainform->MediaPlayer1->DeviceType == TMPDeviceTypes::dtCDAudio;
}

// A click on a main-window button: its own handler runs, inside the guard,
// when the button is enabled and a device is open (every transport handler
// needs one: without it a click could only end in an error box, which a
// remote caller must never pile up); false when it does not run.
bool Press(platform::TToolbarButton97* button) {
    if (!mainform || !Enabled(button) || !mainform->MediaPlayer1->DeviceOpen()) {
        return false;
    }
    button->click();
    return true;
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
    if (mainform) {
        for (QWidget* w : {static_cast<QWidget*>(mainform->ToolbarButton975),
                           static_cast<QWidget*>(mainform->ToolbarButton976),
                           static_cast<QWidget*>(mainform->ToolbarButton977),
                           static_cast<QWidget*>(mainform->ToolbarButton978),
                           static_cast<QWidget*>(mainform->ToolbarButton979),
                           static_cast<QWidget*>(mainform->TrackBar1)}) {
            w->installEventFilter(this);
        }
        // Back, Step and the user's own moves of the seek bar jump.
        connect(mainform->ToolbarButton9710, &QAbstractButton::clicked, this,
                &MprisService::emitSeeked);
        connect(mainform->ToolbarButton9711, &QAbstractButton::clicked, this,
                &MprisService::emitSeeked);
        connect(mainform->TrackBar1, &QAbstractSlider::sliderReleased, this,
                &MprisService::emitSeeked);
        // A click beside the handle or a key: the bar moves after the action.
        connect(mainform->TrackBar1, &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (action != QAbstractSlider::SliderMove) {
                QTimer::singleShot(0, this, &MprisService::emitSeeked);
            }
        });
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
    if (!mainform) {
        return s;
    }
    TMediaPlayer& player = *mainform->MediaPlayer1;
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
    s.canPlay =
        open && (Enabled(mainform->ToolbarButton975) || Enabled(mainform->ToolbarButton976));
    s.canPause =
        open && (Enabled(mainform->ToolbarButton976) || s.status == QLatin1String("Paused"));
    s.canGoPrevious = open && Enabled(mainform->ToolbarButton978);
    s.canGoNext = open && Enabled(mainform->ToolbarButton979);
    s.canSeek = open && !CdDevice() && Enabled(mainform->TrackBar1);
    if (open) {
        if (CdDevice()) {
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
    if (!mainform || !mainform->MediaPlayer1->DeviceOpen()) {
        return 0;
    }
    const TMediaPlayer& player = *mainform->MediaPlayer1;
    if (CdDevice()) {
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

bool MprisService::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        scheduleRefresh();
    }
    return QObject::eventFilter(watched, event);
}

void MprisService::Raise() {
    if (OnRaise) {
        platform::Guard([this] { OnRaise(); });
    }
}

void MprisService::Quit() {
    // After the reply has gone: closing ends the program.
    QTimer::singleShot(0, this, [] {
        if (mainform) {
            platform::Guard([] { mainform->close(); });
        }
    });
}

void MprisService::Play() {
    Press(mainform->ToolbarButton975);
    Refresh();
}

void MprisService::Pause() {
    Press(mainform->ToolbarButton976);
    Refresh();
}

void MprisService::PlayPause() {
    if (!Press(mainform->ToolbarButton975)) {
        Press(mainform->ToolbarButton976);
    }
    Refresh();
}

void MprisService::Stop() {
    Press(mainform->ToolbarButton977);
    Refresh();
}

void MprisService::Next() {
    Press(mainform->ToolbarButton979);
    Refresh();
}

void MprisService::Previous() {
    Press(mainform->ToolbarButton978);
    Refresh();
}

void MprisService::seekToMs(qint64 positionMs) {
    if (positionMs >= mainform->MediaPlayer1->Length()) {
        // At or past the end: what the end of the medium does, a Stop.
        Press(mainform->ToolbarButton977);
    } else {
        TTrackbar2* bar = mainform->TrackBar1;
        bar->setPosition(int(positionMs / 5));
        platform::Guard([bar] { mainform->TrackBar1Change(bar); });
    }
    emitSeeked();
}

void MprisService::Seek(qlonglong offsetUs) {
    Refresh();
    if (!state_.canSeek) {
        return;
    }
    const qint64 lengthMs = mainform->MediaPlayer1->Length();
    const qint64 targetMs = std::clamp<qint64>(mainform->MediaPlayer1->Position() + offsetUs / 1000,
                                               0, std::max<qint64>(lengthMs, 0));
    seekToMs(targetMs);
}

void MprisService::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
    Refresh();
    if (!state_.canSeek || trackId.path() != state_.metadata.value(QStringLiteral("mpris:trackid"))
                                                 .value<QDBusObjectPath>()
                                                 .path()) {
        return;
    }
    const qint64 lengthMs = mainform->MediaPlayer1->Length();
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
