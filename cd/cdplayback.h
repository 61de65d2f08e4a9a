#pragma once
// CdPlayback: the CD audio device's player of cdda:// (media/mpv/mpvclient.h).
//
// Owned by the CD audio device (cddevice.cpp); GUI thread only. Times are
// seconds from the start of the first audio track, as mpv counts them.
// A load and a seek wait for mpv to finish them, bounded by a deadline, the
// windows painting and answering meanwhile; a drive that is slow to read is
// waited for, a core held up by a sound server that has stopped answering
// is not: the seek then goes on in mpv, and until mpv stands there its
// target is the time. Every other request is queued to mpv, and the time is
// what mpv last said it has played. Raises EMCIDeviceError from the
// constructor only (libmpv missing or refusing to start); otherwise failures
// return false or nullopt.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "media/mpv/mpvclient.h"

namespace platform {

class CdPlayback {
public:
    // drive is a device node or a .cue image; the player starts paused.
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
    // Seeks exactly; waits until mpv stands there unless its core is held up.
    bool seekSeconds(double seconds);
    std::optional<double> timeSeconds();
    bool endReached();

    // Queued; 0 (silent) to 1.
    bool setVolume(double volume);
    std::optional<double> volume();

    // Called on the GUI thread when mpv reports the end of the disc.
    std::function<void()> OnEnd;

private:
    // Waits until done() says so, or mpv drops the disc; false when it
    // dropped it or the deadline passed. *heldUp tells a core held up by
    // the sound server, which is not waited for.
    bool waitFor(int timeoutMs, const std::function<bool()>& done, bool* heldUp);
    // One event of mpv's; quiet, the end of the disc is not reported.
    void take(const mpv_event& e, bool quiet);
    // mpv's answer to a question of its time.
    void heard(uint64_t question, std::optional<double> seconds);

    MpvClient mpv_;
    bool loaded_ = false;
    bool loadReplied_ = false;  // mpv has taken the load
    bool fileLoaded_ = false;   // and loaded the disc
    bool ended_ = false;        // mpv dropped the disc
    bool eof_ = false;          // as mpv last said
    // A seek mpv has not finished: its number, whether mpv has taken it
    // (its reply), and its target.
    bool seeking_ = false;
    uint64_t seekNumber_ = 0;
    bool seekReplied_ = false;
    bool seekFailed_ = false;
    double target_ = 0;
    std::optional<double> heard_;   // the time mpv last said
    uint64_t currentQuestion_ = 0;  // answers to earlier questions are stale
    std::optional<double> volume_;  // 0..1, as last set or read
    uint64_t volumeQuestion_ = 0;   // its answer is no time
};

}  // namespace platform
