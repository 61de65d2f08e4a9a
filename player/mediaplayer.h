#pragma once
// TMediaPlayer: the media player component of the main window. It holds at
// most one open MediaDevice, made by the factory it is handed, and keeps
// these rules on the operations: an operation that needs a device raises
// EMCIDeviceError "No MCI device open" without one and sends nothing; Open
// closes first and raises the device's own text; refused status queries read
// 0; Play at the end rewinds; Pause toggles; other refusals are ignored.
// GUI thread only. It does not own the factory. Qt Core only: the panel that
// video is drawn into is a handle the window layer gives it.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <cstddef>
#include <memory>

#include "media/mediadevice.h"
#include "media/mediafile.h"

// A panel of the window layer that a video device draws into, held without
// knowing the widget: made where the panel's type is complete, it reads
// null once the panel is destroyed.
class DisplayHandle {
public:
    DisplayHandle() = default;
    DisplayHandle(std::nullptr_t) {}
    template <class Panel>
    DisplayHandle(Panel* panel) : panel_(panel), alive_(panel) {}

    QWidget* panel() const { return alive_ ? panel_ : nullptr; }

private:
    QWidget* panel_ = nullptr;
    QPointer<QObject> alive_;
};

class TMediaPlayer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TMediaPlayer)

public:
    TMediaPlayer(MediaDeviceFactory& factory, QObject* owner, const QString& name = {});
    ~TMediaPlayer() override;

    // Stored for the next Open.
    QString FileName;
    TMPDeviceTypes DeviceType = TMPDeviceTypes::dtAutoSelect;
    bool AutoRewind = true;

    QWidget* Display() const { return display_.panel(); }
    void setDisplay(DisplayHandle panel);

    bool DeviceOpen() const { return device_ != nullptr; }
    // The open device, for the platform layers that need more of it.
    MediaDevice* Device() const { return device_.get(); }
    // True while a file's device is open and the file on disk is no longer
    // the one opened (another identity: replaced, written, truncated, gone,
    // or a file system that does not answer). Looks at the disk away from
    // the windows. False without a device and for the CD.
    bool FileChangedSinceOpen() const;

    void Open();
    void Close();
    void Play();
    void Stop();
    void Pause();
    void Next();
    void Previous();
    void Rewind();
    void Eject();

    int64_t Position() const;  // does not need a device
    void setPosition(int64_t position);
    int64_t Length() const;
    TMPModes Mode() const;  // does not need a device
    int64_t Tracks() const;
    // Start of track n; does not check for a device (0 without one).
    int64_t TrackPosition(uint32_t track) const;
    // Milliseconds to the end of the current track; nullopt without a
    // device or where it cannot tell.
    std::optional<int64_t> TrackRemainingMs() const;
    int TimeFormat() const;
    void setTimeFormat(int format);  // ignored with no device open
    void setDisplayRect(const QRect& rect);

    // The file to follow QueueTail() with no gap between, where the device
    // can (MediaDevice::queueNext); empty: nothing follows the open one, and
    // what it took ahead is dropped. Asked again with the same file for the
    // same tail, nothing changes. False when the device does not take it,
    // or without a device: the end then comes as before.
    bool QueueNext(const QString& fileName);
    // The file that what is queued follows: the last file the device took
    // ahead (read before its sound is heard), else the open one.
    QString QueueTail() const { return ahead_.empty() ? FileName : ahead_.back(); }
    // Changes with each device opened and each file it takes ahead: what
    // follows the tail is decided once for each.
    uint64_t TailId() const { return tailId_; }

    // The output volume, 0 to 1, kept for the session: each device opened
    // gets it, and a change made to the device's output in the desktop's
    // mixer becomes it (0 while muted there). Does not need a device.
    double Volume() const { return volume_; }
    void setVolume(double volume);

signals:
    void VolumeChanged(double volume);  // set here or in the mixer
    // The open device turned by itself to the file queued, whose sound is
    // heard now: FileName, the position, the length and the tags are its.
    void Advanced();
    // The open device took the file queued ahead, before its sound: the
    // tail (QueueTail) is that file now, and what follows it may be queued.
    void TakenAhead();
    // The open device's tags turned to those of the part of its medium now
    // heard (the next link of a chained Ogg stream).
    void TagsChanged();
    // The open device reached the end of its medium by itself.
    void Ended();
    // An operation may have changed what the device does or where it stands.
    void Changed();

private:
    MediaDevice& requireDevice() const;
    // Next and Previous in TMSF: play from target when playing, else seek.
    void goTo(uint32_t target);

    MediaDeviceFactory& factory_;
    std::unique_ptr<MediaDevice> device_;
    // The file the open device was made for, as it was when it opened.
    QString openedFile_;
    std::optional<platform::MediaFileIdentity> openedIdentity_;
    DisplayHandle display_;
    double volume_ = 1.0;
    QString queued_;         // asked of the device to follow the tail
    QStringList ahead_;      // taken by the device ahead, in order, not yet heard
    uint64_t mediumId_ = 0;  // each device opened and each turn to a file that followed
    uint64_t tailId_ = 0;
};
