#pragma once
// CdPlayback: the CD audio device's player of cdda:// (platform/mpv/mpvclient.h).
//
// Owned by the CD audio device (cddevice.cpp); GUI thread only. Times are
// seconds from the start of the first audio track, as mpv counts them.
// A load and a seek wait for mpv to finish them, bounded by a deadline, the
// windows painting and answering meanwhile. Raises EMCIDeviceError from the
// constructor only (libmpv missing or refusing to start); otherwise failures
// return false or nullopt.
#include <QString>
#include <functional>
#include <optional>

#include "platform/mpv/mpvclient.h"

namespace platform {

class CdPlayback {
public:
    // drive is a device node or a .cue image; the player starts paused.
    explicit CdPlayback(const QString& drive);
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
    // Waits for the event eventId; false when mpv dropped the disc first or
    // the deadline passed.
    bool waitFor(int eventId, int timeoutMs);

    MpvClient mpv_;
    bool loaded_ = false;
    bool ended_ = false;
    bool eof_ = false;  // as mpv last said
};

}  // namespace platform
