#include "cdplayback.h"

#include <mpv/client.h>

#include <QDeadlineTimer>

namespace platform {

namespace {
constexpr int kLoadTimeoutMs = 20000;
constexpr int kSeekTimeoutMs = 10000;
constexpr uint64_t kEofReached = 1;
// How long a question to mpv may take: a core held up by a sound server
// that has stopped answering is not waited for.
constexpr int kAskMs = 300;
}  // namespace

CdPlayback::CdPlayback(const QString& drive)
    : mpv_(drive, {{"vid", "no"}, {"cdrom-device", drive.toLocal8Bit()}}) {
    // The number comes back as reply_userdata, which is how the handlers recognise this property
    // among the changes.
    mpv_.observeFlag(kEofReached, "eof-reached");
    mpv_.OnEvent = [this](const mpv_event& e) {
        if (e.event_id == MPV_EVENT_END_FILE) {
            ended_ = true;
        }
        if (e.event_id == MPV_EVENT_PROPERTY_CHANGE && e.reply_userdata == kEofReached) {
            const auto* p = static_cast<const mpv_event_property*>(e.data);
            eof_ = p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0;
            // OnEnd needs loaded_, so a flag that arrives before the first load has finished is
            // recorded but not announced.
            if (eof_ && loaded_ && OnEnd) {
                OnEnd();
            }
        }
    };
    mpv_.start();
}

bool CdPlayback::waitFor(int eventId, int timeoutMs) {
    bool dropped = false;
    const bool came = mpv_.await(QDeadlineTimer(timeoutMs), [&](const mpv_event& e) {
        if (e.event_id == MPV_EVENT_PROPERTY_CHANGE && e.reply_userdata == kEofReached) {
            const auto* p = static_cast<const mpv_event_property*>(e.data);
            eof_ = p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0;
        }
        // An end of file ends the wait whichever event was asked for, so a disc that fails to load
        // is reported at once and not after the whole timeout.
        dropped = e.event_id == MPV_EVENT_END_FILE;
        ended_ = ended_ || dropped;
        return dropped || e.event_id == eventId;
    });
    return came && (!dropped || eventId == MPV_EVENT_END_FILE);
}

bool CdPlayback::load() {
    // Events still queued are taken before the flags are cleared, so that an old end of file does
    // not mark the new disc as ended.
    mpv_.drain();
    ended_ = false;
    eof_ = false;
    const char* cmd[] = {"loadfile", "cdda://", nullptr};
    if (mpv_command(mpv_.handle(), cmd) < 0) {
        return false;
    }
    loaded_ = waitFor(MPV_EVENT_FILE_LOADED, kLoadTimeoutMs);
    return loaded_;
}

void CdPlayback::unload() {
    if (!loaded_) {
        return;
    }
    const char* cmd[] = {"stop", nullptr};
    mpv_command(mpv_.handle(), cmd);
    waitFor(MPV_EVENT_END_FILE, kSeekTimeoutMs);
    // Cleared even when the wait above times out, so later calls treat the disc as gone.
    loaded_ = false;
}

bool CdPlayback::setPaused(bool paused) {
    return loaded_ && mpv_.setFlag("pause", paused);
}

bool CdPlayback::seekSeconds(double seconds) {
    if (!loaded_) {
        return false;
    }
    mpv_.drain();
    // Fixed notation with a point in every locale: 12.5 becomes 12.500000, never an exponent.
    const QByteArray target = QByteArray::number(seconds, 'f', 6);
    const char* cmd[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (mpv_command(mpv_.handle(), cmd) < 0) {
        return false;
    }
    // Standing where it was sent, mpv is no longer at the end; it says so
    // again if it is.
    if (!waitFor(MPV_EVENT_PLAYBACK_RESTART, kSeekTimeoutMs)) {
        return false;
    }
    eof_ = false;
    return true;
}

std::optional<double> CdPlayback::timeSeconds() {
    if (!loaded_) {
        return std::nullopt;
    }
    mpv_.drain();
    return mpv_.askNumber("time-pos", kAskMs);
}

bool CdPlayback::endReached() {
    if (!loaded_) {
        return false;
    }
    mpv_.drain();
    return eof_ || ended_;
}

}  // namespace platform
