#pragma once
// CdPlayback: one libmpv player on cdda:// for the CD audio device.
//
// Owned by the CD audio device (cddevice.cpp); GUI thread only. Times are
// seconds from the start of the first audio track, as mpv counts them.
// Every call waits for mpv to finish it (load, seek), bounded by a deadline;
// nothing here raises: failures return false or nullopt. mpv's own threads
// only post wake-ups to the GUI thread.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

struct mpv_handle;

namespace platform {

class CdPlayback {
public:
    // drive is a device node or a .cue image; the player is created paused
    // and silent when ORVIDS_AUDIO_OUTPUT is "null".
    explicit CdPlayback(const QString& drive);
    ~CdPlayback();
    CdPlayback(const CdPlayback&) = delete;
    CdPlayback& operator=(const CdPlayback&) = delete;

    // Loads cdda:// and waits until it plays or fails.
    bool load();
    // Unloads the disc so the drive is free (before an eject).
    void unload();
    bool loaded() const { return loaded_; }

    bool setPaused(bool paused);
    // Seeks exactly and waits until mpv stands there.
    bool seekSeconds(double seconds);
    std::optional<double> timeSeconds();
    bool endReached();

    // Called on the GUI thread when mpv reports the end of the disc.
    std::function<void()> OnEnd;

private:
    static void onWakeup(void* self);
    void drain();
    bool waitFor(int eventId, double timeoutSeconds);

    mpv_handle* mpv_ = nullptr;
    bool loaded_ = false;
    bool ended_ = false;
    // mpv's wake-ups reach the GUI thread through this.
    QObject pump_;
    std::atomic<bool> pending_{false};
};

}  // namespace platform
