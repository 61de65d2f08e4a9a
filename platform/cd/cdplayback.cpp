#include "cdplayback.h"

#include <mpv/client.h>

#include <QDeadlineTimer>
#include <QMetaObject>
#include <clocale>

#include "platform/freedmemory.h"

namespace platform {

namespace {
constexpr double kLoadTimeoutSeconds = 20.0;
constexpr double kSeekTimeoutSeconds = 10.0;
constexpr uint64_t kEofReached = 1;
}  // namespace

CdPlayback::CdPlayback(const QString& drive) {
    // mpv refuses to start under a locale that prints numbers differently.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (!mpv_) {
        return;
    }
    auto option = [this](const char* name, const QByteArray& value) {
        mpv_set_option_string(mpv_, name, value.constData());
    };
    option("config", "no");
    option("idle", "yes");
    option("keep-open", "yes");
    option("pause", "yes");
    option("hr-seek", "yes");
    option("gapless-audio", "no");
    option("vid", "no");
    option("terminal", "no");
    option("input-default-bindings", "no");
    option("cdrom-device", drive.toLocal8Bit());
    // The same switch as the file devices' (platform/media/audiooutput.h).
    if (qEnvironmentVariable("ORVIDS_AUDIO_OUTPUT")
            .compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        option("ao", "null");
    }
    // Without a sound device the disc still plays, silently, in real time.
    option("audio-fallback-to-null", "yes");
    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_observe_property(mpv_, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(mpv_, &CdPlayback::onWakeup, this);
}

CdPlayback::~CdPlayback() {
    if (mpv_) {
        mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv_terminate_destroy(mpv_);
        platform::ReturnFreedMemory();
    }
}

void CdPlayback::onWakeup(void* self) {
    auto* p = static_cast<CdPlayback*>(self);
    if (!p->pending_.exchange(true)) {
        QMetaObject::invokeMethod(
            &p->pump_,
            [p] {
                p->pending_ = false;
                p->drain();
            },
            Qt::QueuedConnection);
    }
}

void CdPlayback::drain() {
    bool end = false;
    while (mpv_) {
        mpv_event* e = mpv_wait_event(mpv_, 0);
        if (e->event_id == MPV_EVENT_NONE) {
            break;
        }
        if (e->event_id == MPV_EVENT_END_FILE) {
            ended_ = true;
        }
        if (e->event_id == MPV_EVENT_PROPERTY_CHANGE && e->reply_userdata == kEofReached) {
            const auto* p = static_cast<mpv_event_property*>(e->data);
            end = end || (p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0);
        }
    }
    if (end && loaded_ && OnEnd) {
        OnEnd();
    }
}

bool CdPlayback::waitFor(int eventId, double timeoutSeconds) {
    if (!mpv_) {
        return false;
    }
    QDeadlineTimer deadline(qint64(timeoutSeconds * 1000));
    while (!deadline.hasExpired()) {
        mpv_event* e = mpv_wait_event(mpv_, double(deadline.remainingTime()) / 1000.0);
        if (e->event_id == MPV_EVENT_END_FILE) {
            ended_ = true;
            if (eventId != MPV_EVENT_END_FILE) {
                return false;
            }
        }
        if (e->event_id == eventId) {
            return true;
        }
    }
    return false;
}

bool CdPlayback::load() {
    if (!mpv_) {
        return false;
    }
    drain();
    ended_ = false;
    const char* cmd[] = {"loadfile", "cdda://", nullptr};
    if (mpv_command(mpv_, cmd) < 0) {
        return false;
    }
    loaded_ = waitFor(MPV_EVENT_FILE_LOADED, kLoadTimeoutSeconds);
    return loaded_;
}

void CdPlayback::unload() {
    if (!mpv_ || !loaded_) {
        return;
    }
    const char* cmd[] = {"stop", nullptr};
    mpv_command(mpv_, cmd);
    waitFor(MPV_EVENT_END_FILE, kSeekTimeoutSeconds);
    loaded_ = false;
}

bool CdPlayback::setPaused(bool paused) {
    if (!loaded_) {
        return false;
    }
    int flag = paused ? 1 : 0;
    return mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag) >= 0;
}

bool CdPlayback::seekSeconds(double seconds) {
    if (!loaded_) {
        return false;
    }
    drain();
    const QByteArray target = QByteArray::number(seconds, 'f', 6);
    const char* cmd[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (mpv_command(mpv_, cmd) < 0) {
        return false;
    }
    return waitFor(MPV_EVENT_PLAYBACK_RESTART, kSeekTimeoutSeconds);
}

std::optional<double> CdPlayback::timeSeconds() {
    if (!loaded_) {
        return std::nullopt;
    }
    drain();
    double t = 0;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &t) < 0) {
        return std::nullopt;
    }
    return t;
}

bool CdPlayback::endReached() {
    if (!loaded_) {
        return false;
    }
    drain();
    int flag = 0;
    mpv_get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &flag);
    return flag != 0 || ended_;
}

}  // namespace platform
