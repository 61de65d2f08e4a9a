#pragma once
// MPRIS 2.2 on the session bus: desktop shells, media keys and applets see
// and drive the player through org.mpris.MediaPlayer2 and its Player
// interface at /org/mpris/MediaPlayer2.
//
// Created by RunPlayer (or a test) after the windows exist; GUI thread only.
// Every method is the player service's operation for the matching button
// (its handler runs inside the guard, only while that button is enabled and
// a device is open), so the player's own rules decide what happens; Next
// and Previous step through the file list's files as well as a disc's
// tracks (PlayerService::GoNext), only while CanGoNext and CanGoPrevious
// say there is one. A method that does not apply answers quietly.
// PlaybackStatus is what the buttons show (PlayerService::Playback), so
// the bus and the window agree. The properties follow the
// transport buttons, the seek bar and the device: they are recomputed when
// a button's enabled state changes, after each method, and once a second
// while a disc plays (its track changes), and PropertiesChanged carries only
// what changed. Volume, LoopStatus and Shuffle are the player service's, written
// through it. Register() returns false when there is no bus or the name
// cannot be had; the player then runs without it. Raises nothing.
#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "app/busturns.h"
#include "media/mediaformats.h"
#include "player/playerservice.h"

class MprisService;

namespace mpris {
inline constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
inline constexpr const char* kBusName = "org.mpris.MediaPlayer2.orvids_media_player";
}  // namespace mpris

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_DISABLE_COPY(MprisRootAdaptor)
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService* service);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const;
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    // The media types of the formats table, as the desktop entry lists them.
    QStringList SupportedMimeTypes() const { return platform::MimeTypes(); }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    MprisService* service_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_DISABLE_COPY(MprisPlayerAdaptor)
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE setShuffle)
    Q_PROPERTY(double Rate READ Rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisPlayerAdaptor(MprisService* service);

    QString PlaybackStatus() const;
    // "None", "Track" or "Playlist" (the player service's loop mode).
    QString LoopStatus() const;
    void setLoopStatus(const QString& status);
    bool Shuffle() const;
    void setShuffle(bool shuffle);
    // One speed: Set refuses any other rate, so a write has nothing to do.
    double Rate() const { return 1.0; }
    void setRate(double) {}
    // The player's volume, 0 to 1; values outside are taken as the nearest.
    double Volume() const;
    void setVolume(double volume);
    QVariantMap Metadata() const;
    qlonglong Position() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    MprisService* service_;
};

// org.freedesktop.DBus.Properties of the object, in place of QtDBus's own,
// which writes a property without a way to refuse the value: a Set of the
// wrong type, or of a rate other than 1.0, is answered with InvalidArgs.
// Get and GetAll read the two interfaces' properties as QtDBus would. The
// empty introspection keeps the standard interface listed once.
class MprisPropertiesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_DISABLE_COPY(MprisPropertiesAdaptor)
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    Q_CLASSINFO("D-Bus Introspection", "")

public:
    explicit MprisPropertiesAdaptor(MprisService* service);

public Q_SLOTS:
    QDBusVariant Get(const QString& interface_name, const QString& property_name);
    QVariantMap GetAll(const QString& interface_name);
    void Set(const QString& interface_name, const QString& property_name,
             const QDBusVariant& value);

private:
    MprisService* service_;
};

class MprisService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_DISABLE_COPY(MprisService)

public:
    explicit MprisService(const QDBusConnection& connection, QObject* parent = nullptr);
    ~MprisService() override;

    // Publishes the object and takes the bus name (with ".instance<pid>" when
    // the plain name is taken). False: no bus, or nothing could be had.
    bool Register();
    QString BusName() const { return busName_; }

    // What Raise and OpenUri do; set by the start-up.
    std::function<void()> OnRaise;
    std::function<void(const QString& path)> OnOpenFile;

    enum class Status { Stopped, Playing, Paused };
    static QString StatusName(Status status);
    // The loop mode's name, and the mode of a name (none for another text).
    static QString LoopName(LoopMode mode);
    static std::optional<LoopMode> LoopOf(const QString& name);

    // What the properties are now.
    struct State {
        Status status = Status::Stopped;
        LoopMode loop = LoopMode::None;
        bool shuffle = false;
        QVariantMap metadata;
        bool canPlay = false;
        bool canPause = false;
        bool canSeek = false;
        bool canGoNext = false;
        bool canGoPrevious = false;
        double volume = 1.0;
        bool operator==(const State&) const = default;
    };
    const State& Current() const { return state_; }
    State Compute();
    qlonglong PositionUs() const;

    // Recomputes the properties and signals what changed.
    void Refresh();

    // The methods, as the adaptors call them.
    void Raise();
    void Quit();
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    void OpenUri(const QString& uri);
    void SetVolume(double volume);
    void SetLoop(LoopMode mode);
    void SetShuffle(bool shuffle);

    // Runs f now, or once the open under way has ended, while the service
    // lives (system/openwait.h): what every method and write goes through.
    void Later(std::function<void()> f);

    // Properties.Get, GetAll and Set on the two interfaces' adaptors.
    QDBusVariant GetProperty(const QString& interface, const QString& name);
    QVariantMap GetAllProperties(const QString& interface);
    void SetProperty(const QString& interface, const QString& name, const QVariant& value);

private:
    // Answers the caller with InvalidArgs and the reason, then shows the box.
    void refuseOpen(const QString& reason, std::function<void()> showBox);
    // The adaptors of interface (both, when empty); none after answering the
    // caller that there is no such interface.
    QList<QDBusAbstractAdaptor*> adaptorsOf(const QString& interface);
    // The adaptor of interface (any, when empty) that has property name, or
    // null after answering the caller why not.
    QDBusAbstractAdaptor* adaptorWith(const QString& interface, const QString& name, int* index);
    void refuse(QDBusError::ErrorType type, const QString& reason);
    // The open OpenUri asked for, answered to request when it came by the bus.
    void openRequested(const QString& path, const std::optional<QDBusMessage>& request,
                       const QDBusConnection& replyOn);
    void scheduleRefresh();
    void emitSeeked();
    // Moves the seek bar to positionMs and runs its change handler.
    void seekToMs(qint64 positionMs);
    QString trackIdFor(const QString& key);
    // The file:// URL of the cover picture of the open file, written once per
    // track into the user's cache folder; the last one is removed.
    QString coverUrlFor(const QString& key, const QByteArray& picture, const QString& mimeType);
    void dropCover();

    QDBusConnection connection_;
    BusTurns turns_;
    QString busName_;
    MprisRootAdaptor* root_;
    MprisPlayerAdaptor* player_;
    State state_;
    QTimer playingTimer_;
    bool refreshPending_ = false;
    QString trackKey_;
    quint64 trackNumber_ = 0;
    QString coverKey_;
    QString coverPath_;
};
