#pragma once
// The media-device interface under TMediaPlayer.
//
// A MediaDevice is one open medium (a file, or an audio CD), made by a
// MediaDeviceFactory. TMediaPlayer (player/mediaplayer.h) holds at most one and
// keeps the player's rules on top of it ("No MCI device open", Play at the
// end rewinds, Pause toggles); a device only answers for itself. All calls
// come from the GUI thread. Positions and lengths are in the device's
// current time format: milliseconds for files, packed TMSF for audio CDs.
// A request the device refuses returns false (or nullopt for a query);
// nothing here raises except MediaDeviceFactory::open.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Device types, in their fixed order (dtCDAudio is 2).
enum class TMPDeviceTypes {
    dtAutoSelect,
    dtAVIVideo,
    dtCDAudio,
    dtDAT,
    dtDigitalVideo,
    dtMMMovie,
    dtOther,
    dtOverlay,
    dtScanner,
    dtSequencer,
    dtVCR,
    dtVideodisc,
    dtWaveAudio
};

// Modes, numbered as TMediaPlayer::Mode reports them.
enum class TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

// Time formats in MCI numbering.
enum TMPTimeFormats : int { tfMilliseconds = 0, tfMSF = 2, tfTMSF = 10 };

// Packs and unpacks a TMSF position: track in byte 0, then minutes,
// seconds, and frames in byte 3.
constexpr uint32_t MakeTMSF(uint32_t track, uint32_t minutes, uint32_t seconds, uint32_t frames) {
    return (track & 0xff) | (minutes & 0xff) << 8 | (seconds & 0xff) << 16 | (frames & 0xff) << 24;
}
constexpr uint8_t TMSFTrack(uint32_t tmsf) {
    return tmsf & 0xff;
}
constexpr uint8_t TMSFMinute(uint32_t tmsf) {
    return (tmsf >> 8) & 0xff;
}
constexpr uint8_t TMSFSecond(uint32_t tmsf) {
    return (tmsf >> 16) & 0xff;
}
constexpr uint8_t TMSFFrame(uint32_t tmsf) {
    return (tmsf >> 24) & 0xff;
}

// What a file's tags say about it; empty fields are not known.
struct MediaTags {
    QString title;
    QString artist;
    QString album;
    QString albumArtist;
    QString genre;
    int trackNumber = 0;
    QByteArray cover;       // embedded cover picture, as stored
    QString coverMimeType;  // of cover, e.g. "image/jpeg"
    bool operator==(const MediaTags&) const = default;
};

class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // Capabilities, read at open.
    virtual bool canEject() const = 0;
    virtual bool hasVideo() const = 0;

    virtual bool play() = 0;                       // from the current position; returns at once
    virtual bool playFrom(uint32_t position) = 0;  // play starting at position
    virtual bool stop() = 0;                       // stops; the position stays
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    virtual bool seek(int64_t position) = 0;  // stops and stands at position; refused outside
    virtual bool seekToStart() = 0;
    virtual bool seekToEnd() = 0;

    virtual std::optional<uint32_t> position() = 0;
    virtual std::optional<uint32_t> length() = 0;
    virtual std::optional<TMPModes> mode() = 0;
    virtual std::optional<uint32_t> tracks() = 0;
    // The position of the start of track n.
    virtual std::optional<uint32_t> trackStart(uint32_t track) = 0;
    // Milliseconds from the position to the end of the track it lies in,
    // for media of several tracks; nullopt where the device cannot tell.
    virtual std::optional<uint32_t> trackRemainingMs() { return std::nullopt; }

    virtual int timeFormat() const = 0;
    virtual bool setTimeFormat(int format) = 0;

    virtual bool eject() = 0;  // opens the door

    // A video device draws into panel (nullptr detaches).
    virtual void attachDisplay(QWidget* panel) = 0;
    // The destination rectangle; right and bottom 0 mean the video's own size.
    virtual bool setDisplayRect(const QRect& rect) = 0;

    // The medium's tags, read at open; a device without tags has none.
    // Where they change within the medium (the links of a chained Ogg
    // stream), those of the part heard now.
    virtual MediaTags tags() const { return {}; }
    // The file to play right after this medium, with no gap between: a
    // device that can opens it ahead and, once its first sound is heard,
    // turns to it by itself (position, length and tags are then its) and
    // calls the advance handler instead of the end's. True when the device
    // took it; false (and the end comes as before) when it cannot. A file
    // it took but cannot open when it comes is left to the end as well.
    // Once the device has begun to read a queued file ahead (the taken
    // handler), the file asked for follows that one instead, so that files
    // shorter than what is read ahead follow on too. Empty: nothing follows
    // this medium, and what was taken ahead is dropped. Asked again, the
    // last one asked counts.
    virtual bool queueNext(const QString& fileName) {
        (void)fileName;
        return false;
    }
    // The output's volume, 0 (silent) to 1 (as decoded). False when the
    // device has no volume of its own.
    virtual bool setVolume(double volume) {
        (void)volume;
        return false;
    }
    // The volume the output has now, as the device reads it back.
    virtual std::optional<double> volume() { return std::nullopt; }

    // Called when a playing medium reaches its end by itself, so that the
    // owner need not poll for it. On the GUI thread, possibly from inside one
    // of the device's own calls: the handler must not call back into it.
    void setOnEnd(std::function<void()> handler) { onEnd_ = std::move(handler); }
    // Called with the queued file's name when the device has taken it and
    // begun to read it ahead, before its sound is heard: the next queueNext
    // names the file to follow it. On the GUI thread; the handler must not
    // call back into the device.
    void setOnTaken(std::function<void(const QString&)> handler) { onTaken_ = std::move(handler); }
    // Called with the volume the output now has (0 when muted) when it was
    // changed from outside the player, in the desktop's mixer. On the GUI
    // thread; the handler must not call back into the device.
    void setOnVolumeChanged(std::function<void(double)> handler) {
        onVolumeChanged_ = std::move(handler);
    }
    // Called with the file's name when the device has turned to the file
    // queued (queueNext), as its first sound is heard. On the GUI thread,
    // possibly from inside one of the device's own calls: the handler must
    // not call back into it.
    void setOnAdvance(std::function<void(const QString&)> handler) {
        onAdvance_ = std::move(handler);
    }

    // Called when tags() turned to those of the part of the medium now
    // heard. On the GUI thread, possibly from inside one of the device's
    // own calls: the handler must not call back into it.
    void setOnTagsChanged(std::function<void()> handler) { onTagsChanged_ = std::move(handler); }

protected:
    void notifyTagsChanged() const {
        if (onTagsChanged_) {
            onTagsChanged_();
        }
    }
    void notifyEnd() const {
        if (onEnd_) {
            onEnd_();
        }
    }
    void notifyVolumeChanged(double volume) const {
        if (onVolumeChanged_) {
            onVolumeChanged_(volume);
        }
    }
    void notifyTaken(const QString& fileName) const {
        if (onTaken_) {
            onTaken_(fileName);
        }
    }
    void notifyAdvance(const QString& fileName) const {
        if (onAdvance_) {
            onAdvance_(fileName);
        }
    }

private:
    std::function<void()> onEnd_;
    std::function<void(double)> onVolumeChanged_;
    std::function<void(const QString&)> onAdvance_;
    std::function<void()> onTagsChanged_;
    std::function<void(const QString&)> onTaken_;
};

class MediaDeviceFactory {
public:
    virtual ~MediaDeviceFactory() = default;
    // Opens a device. dtAutoSelect picks it by the file's extension;
    // dtCDAudio opens the CD audio device (fileName empty). Raises
    // EMCIDeviceError with the device's own text when it cannot open.
    virtual std::unique_ptr<MediaDevice> open(TMPDeviceTypes type, const QString& fileName) = 0;
    // A hint that fileName is the first file this factory will open and
    // play (the file given at launch): the factory may start that open
    // ahead, away from the GUI thread, while the windows are made, and
    // start it playing as soon as it is ready. Only the first hint before
    // the first open counts; that open takes what was prepared, playing as
    // far as it has been heard, when it opens the same, unchanged file, and
    // drops it (silencing it) otherwise. Raises nothing; by default it does
    // nothing.
    virtual void prepare(const QString& fileName) { (void)fileName; }
};
