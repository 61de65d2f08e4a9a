/*
 * Puts one player interface over whichever device the factory makes, forwarding the transport
 * calls to it and reporting back through signals. Open prepares the device in a local variable,
 * wires its callbacks and only then stores it, so the other operations meet either no device or a
 * ready one. The device's callbacks keep the file name, the queue and the volume in step. Notices
 * about files and tags are posted to the event loop and dropped if what they speak of has been
 * replaced. Volume and panel outlive each device and are handed to the next.
 */
#include "mediaplayer.h"

#include <algorithm>
#include <cmath>

#include "system/errors.h"

namespace {

// How long a look at an open file's identity may wait on its file system.
constexpr int kIdentityAnswerMs = 2000;

}  // namespace

TMediaPlayer::TMediaPlayer(MediaDeviceFactory& factory, QObject* owner, const QString& name)
    : QObject(owner), factory_(factory) {
    setObjectName(name);
}

TMediaPlayer::~TMediaPlayer() {
    // The device goes first, while the queue and the other members its callbacks touch still
    // exist; left to member order it would outlive several of them.
    device_.reset();
}

// The reference lasts only until the next Close or Open.
MediaDevice& TMediaPlayer::requireDevice() const {
    if (!device_) {
        throw EMCIDeviceError(texts::kNoMciDeviceOpen);
    }
    return *device_;
}

void TMediaPlayer::setDisplay(DisplayHandle panel) {
    display_ = std::move(panel);
    if (device_ && device_->hasVideo()) {
        device_->attachDisplay(display_.panel());
    }
}

void TMediaPlayer::Open() {
    // The old device is released before the new one is asked for, so an open that fails leaves
    // none.
    Close();
    std::unique_ptr<MediaDevice> device = factory_.open(DeviceType, FileName);
    if (!device) {
        throw EMCIDeviceError(texts::kUnknownErrorCode);
    }
    // Next and Previous step by track only in this format; in others they seek to the end or the
    // start.
    if (DeviceType == TMPDeviceTypes::dtCDAudio) {
        device->setTimeFormat(tfTMSF);
    }
    if (QWidget* panel = display_.panel(); panel && device->hasVideo()) {
        device->attachDisplay(panel);
    }
    if (volume_ != 1.0) {
        device->setVolume(volume_);
    }
    device->setOnEnd([this] { emit Ended(); });
    // The device may be inside one of its own calls: FileName changes now,
    // the announcement comes from the event loop.
    device->setOnAdvance([this, opened = device.get()](const QString& fileName) {
        // False until Open stores the device, and again once it is being released, so a late
        // callback changes nothing.
        if (device_.get() != opened) {
            return;
        }
        FileName = fileName;
        // Those taken before it and dropped go with it; what follows the
        // tail stays queued.
        const qsizetype at = ahead_.indexOf(fileName);
        // With b, c and d taken ahead, a turn to c removes b and c and leaves d; a name not in the
        // list empties it.
        ahead_.erase(ahead_.begin(), ahead_.begin() + (at < 0 ? ahead_.size() : at + 1));
        ++mediumId_;
        const uint64_t medium = mediumId_;
        QMetaObject::invokeMethod(
            this,
            [this, medium] {
                // If the device turns twice before the event loop runs, the first notice finds a
                // newer number and stays silent; only the last file is announced.
                if (mediumId_ == medium) {
                    // The file that followed, as it stands now.
                    openedIdentity_ =
                        platform::IdentifyMediaFile(FileName, QDeadlineTimer(kIdentityAnswerMs));
                    openedFile_ = FileName;
                    Q_EMIT Advanced();
                    Q_EMIT Changed();
                }
            },
            Qt::QueuedConnection);
    });
    device->setOnTaken([this, opened = device.get()](const QString& fileName) {
        if (device_.get() != opened) {
            return;
        }
        ahead_.push_back(fileName);
        // Cleared so that the same name can be asked for again behind the new tail, as when one
        // file repeats.
        queued_.clear();
        ++tailId_;
        QMetaObject::invokeMethod(
            this,
            [this, opened] {
                // The captured pointer is only compared, never followed, since its device may be
                // gone by now.
                if (device_.get() == opened) {
                    Q_EMIT TakenAhead();
                }
            },
            Qt::QueuedConnection);
    });
    device->setOnTagsChanged([this, opened = device.get()] {
        QMetaObject::invokeMethod(
            this,
            [this, opened] {
                if (device_.get() == opened) {
                    Q_EMIT TagsChanged();
                }
            },
            Qt::QueuedConnection);
    });
    // The mixer is a second owner of the volume: what it sets is the player's.
    device->setOnVolumeChanged([this](double volume) {
        if (volume != volume_) {
            volume_ = volume;
            Q_EMIT VolumeChanged(volume_);
        }
    });
    // The file as it stands now that it opened (the open has just read it,
    // so the file system answers).
    const bool file = DeviceType != TMPDeviceTypes::dtCDAudio;
    openedIdentity_ = file
                          ? platform::IdentifyMediaFile(FileName, QDeadlineTimer(kIdentityAnswerMs))
                          : std::nullopt;
    openedFile_ = file ? FileName : QString();
    device_ = std::move(device);
    queued_.clear();
    ahead_.clear();
    ++mediumId_;
    ++tailId_;
    emit Changed();
}

bool TMediaPlayer::FileChangedSinceOpen() const {
    if (!device_ || openedFile_.isEmpty()) {
        return false;
    }
    const std::optional<platform::MediaFileIdentity> now =
        platform::IdentifyMediaFile(openedFile_, QDeadlineTimer(kIdentityAnswerMs));
    // An identity that could not be read, now or at the opening, counts as a change.
    return !now || !openedIdentity_ || *now != *openedIdentity_;
}

bool TMediaPlayer::QueueNext(const QString& fileName) {
    if (!device_) {
        return false;
    }
    // A repeated empty name still goes through while files are taken ahead, because those have to
    // be dropped.
    if (fileName == queued_ && (!fileName.isEmpty() || ahead_.empty())) {
        return !fileName.isEmpty();
    }
    queued_ = fileName;
    if (fileName.isEmpty()) {
        ahead_.clear();
    }
    return device_->queueNext(fileName);
}

void TMediaPlayer::setVolume(double volume) {
    // NaN needs its own case: clamp would let it through, and as it differs even from itself, each
    // call would signal a change.
    volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    if (device_) {
        device_->setVolume(volume);
    }
    // If the device reports the new volume from within the call above, its callback has already
    // stored and announced it, and this test prevents a second signal.
    if (volume != volume_) {
        volume_ = volume;
        Q_EMIT VolumeChanged(volume_);
    }
}

void TMediaPlayer::Close() {
    if (device_) {
        device_.reset();
        emit Changed();
    }
}

void TMediaPlayer::Play() {
    MediaDevice& d = requireDevice();
    // Both read 0 when the device refuses them, which also rewinds.
    if (AutoRewind && Position() == Length()) {
        d.seekToStart();
    }
    d.play();
    emit Changed();
}

void TMediaPlayer::Stop() {
    requireDevice().stop();
    emit Changed();
}

void TMediaPlayer::Pause() {
    MediaDevice& d = requireDevice();
    switch (Mode()) {
        case TMPModes::mpPlaying:
            d.pause();
            break;
        case TMPModes::mpPaused:
            // A device that cannot resume is played instead, with Play's rewind at the end.
            if (!d.resume()) {
                Play();
            }
            break;
        default:
            return;
    }
    emit Changed();
}

// Uses the device unchecked; callers go through requireDevice first.
void TMediaPlayer::goTo(uint32_t target) {
    if (Mode() == TMPModes::mpPlaying) {
        device_->playFrom(target);
    } else {
        device_->seek(target);
    }
    emit Changed();
}

void TMediaPlayer::Next() {
    MediaDevice& d = requireDevice();
    if (d.timeFormat() != tfTMSF) {
        d.seekToEnd();
        emit Changed();
        return;
    }
    const uint32_t track = TMSFTrack(uint32_t(Position()));
    const int64_t tracks = d.tracks().value_or(0);
    // Of 12 tracks, 5 leads to 6, while 12 leads to its own start; a refused count reads 0 and
    // also keeps the track.
    const uint32_t target = int64_t(track) >= tracks ? track : track + 1;
    goTo(uint32_t(TrackPosition(target)));
}

void TMediaPlayer::Previous() {
    MediaDevice& d = requireDevice();
    if (d.timeFormat() != tfTMSF) {
        d.seekToStart();
        emit Changed();
        return;
    }
    const auto position = uint32_t(Position());
    const uint32_t track = TMSFTrack(position);
    const auto start = uint32_t(TrackPosition(track));
    uint32_t target = track;
    // Frames are ignored: within the opening second of track 4 this goes to track 3, later to the
    // start of 4. Track 1 has none before it.
    if (track != 1 && TMSFMinute(position) == TMSFMinute(start) &&
        TMSFSecond(position) == TMSFSecond(start)) {
        target = track - 1;
    }
    goTo(uint32_t(TrackPosition(target)));
}

void TMediaPlayer::Rewind() {
    requireDevice().seekToStart();
    emit Changed();
}

void TMediaPlayer::Eject() {
    MediaDevice& d = requireDevice();
    if (d.canEject()) {
        d.eject();
        emit Changed();
    }
}

int64_t TMediaPlayer::Position() const {
    return device_ ? int64_t(device_->position().value_or(0)) : 0;
}

// The position is in the device's current time format and is passed on without a range check.
void TMediaPlayer::setPosition(int64_t position) {
    requireDevice().seek(position);
    emit Changed();
}

int64_t TMediaPlayer::Length() const {
    return int64_t(requireDevice().length().value_or(0));
}

TMPModes TMediaPlayer::Mode() const {
    return device_ ? device_->mode().value_or(TMPModes::mpNotReady) : TMPModes::mpNotReady;
}

int64_t TMediaPlayer::Tracks() const {
    return int64_t(requireDevice().tracks().value_or(0));
}

int64_t TMediaPlayer::TrackPosition(uint32_t track) const {
    return device_ ? int64_t(device_->trackStart(track).value_or(0)) : 0;
}

std::optional<int64_t> TMediaPlayer::TrackRemainingMs() const {
    if (!device_) {
        return std::nullopt;
    }
    const auto left = device_->trackRemainingMs();
    return left ? std::optional<int64_t>(*left) : std::nullopt;
}

int TMediaPlayer::TimeFormat() const {
    return device_ ? device_->timeFormat() : tfMilliseconds;
}

void TMediaPlayer::setTimeFormat(int format) {
    if (device_) {
        device_->setTimeFormat(format);
        emit Changed();
    }
}

// The rectangle is not kept, so it has to be given again after each Open.
void TMediaPlayer::setDisplayRect(const QRect& rect) {
    if (device_ && device_->hasVideo()) {
        device_->setDisplayRect(rect);
    }
}
