#include "cdplayback.h"

#include <mpv/client.h>

#include <QDeadlineTimer>

namespace platform {

namespace {
constexpr int kLoadTimeoutMs = 20000;
constexpr int kSeekTimeoutMs = 10000;
constexpr uint64_t kEofReached = 1;
}  // namespace

CdPlayback::CdPlayback(const QString& drive)
    : mpv_(drive, {{"vid", "no"}, {"cdrom-device", drive.toLocal8Bit()}}) {
    mpv_.observeFlag(kEofReached, "eof-reached");
    mpv_.OnEvent = [this](const mpv_event& e) {
        if (e.event_id == MPV_EVENT_END_FILE) {
            ended_ = true;
        }
        if (e.event_id == MPV_EVENT_PROPERTY_CHANGE && e.reply_userdata == kEofReached) {
            const auto* p = static_cast<const mpv_event_property*>(e.data);
            if (p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0 && loaded_ &&
                OnEnd) {
                OnEnd();
            }
        }
    };
    mpv_.start();
}

bool CdPlayback::waitFor(int eventId, int timeoutMs) {
    bool dropped = false;
    const bool came = mpv_.await(QDeadlineTimer(timeoutMs), [&](const mpv_event& e) {
        dropped = e.event_id == MPV_EVENT_END_FILE;
        ended_ = ended_ || dropped;
        return dropped || e.event_id == eventId;
    });
    return came && (!dropped || eventId == MPV_EVENT_END_FILE);
}

bool CdPlayback::load() {
    mpv_.drain();
    ended_ = false;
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
    const QByteArray target = QByteArray::number(seconds, 'f', 6);
    const char* cmd[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (mpv_command(mpv_.handle(), cmd) < 0) {
        return false;
    }
    return waitFor(MPV_EVENT_PLAYBACK_RESTART, kSeekTimeoutMs);
}

std::optional<double> CdPlayback::timeSeconds() {
    if (!loaded_) {
        return std::nullopt;
    }
    mpv_.drain();
    return mpv_.number("time-pos");
}

bool CdPlayback::endReached() {
    if (!loaded_) {
        return false;
    }
    mpv_.drain();
    const QVariant eof = mpv_.property("eof-reached");
    return eof.toBool() || ended_;
}

}  // namespace platform
