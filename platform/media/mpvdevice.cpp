#include "mpvdevice.h"

#include <mpv/client.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>

#include "platform/errors.h"
#include "platform/media/audiooutput.h"
#include "platform/media/mediafile.h"
#include "platform/media/mpvvideo.h"

namespace platform {
namespace {

// How long Open may wait for mpv to load or refuse a file.
constexpr int kOpenTimeoutMs = 15000;

enum Observed : uint64_t { kEofReached = 2 };
// Replies to seek commands carry this plus the seek's number.
constexpr uint64_t kSeekReply = uint64_t(1) << 32;
// A seek whose restart never comes stops holding the position after this.
constexpr qint64 kSeekSettleMs = 5000;
// When a playing device sets its clock right from mpv: once soon after it
// starts (the output's own start-up delay), then now and then. Each asks
// mpv's core, which the player otherwise leaves alone while it plays.
constexpr qint64 kFirstTimePosMs = 1000;
constexpr qint64 kTimePosEveryMs = 10000;

// Receives mpv's wake-ups on the GUI thread.
class Pump : public QObject {
public:
    std::function<void()> OnWake;
    std::atomic<bool> pending{false};
    // mpv has queued events since they were last taken in.
    std::atomic<bool> events{true};
};

void OnMpvWakeup(void* pump) {
    auto* p = static_cast<Pump*>(pump);
    p->events = true;
    if (!p->pending.exchange(true)) {
        QMetaObject::invokeMethod(
            p,
            [p] {
                p->pending = false;
                if (p->OnWake) {
                    p->OnWake();
                }
            },
            Qt::QueuedConnection);
    }
}

// Whether this display can give OpenGL at all. Without it no GL widget is
// made: a window that cannot compose one would not survive its next paint.
bool OpenGLAvailable() {
    static const bool available = [] {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return false;
        }
        QOpenGLContext probe;
        return probe.create() && probe.isValid();
    }();
    return available;
}

QByteArray Seconds(int64_t ms) {
    return QByteArray::number(double(ms) / 1000.0, 'f', 3);
}

class MpvDevice : public FileMediaDevice {
public:
    MpvDevice() = default;
    MpvDevice(const MpvDevice&) = delete;
    MpvDevice& operator=(const MpvDevice&) = delete;

    ~MpvDevice() override {
        if (mpv_) {
            mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        }
        // The render context must go before the player.
        delete video_.data();
        delete panelWatch_;
        if (mpv_) {
            mpv_terminate_destroy(mpv_);
        }
    }

    // Creates the player and loads the file; raises on failure.
    void load(const QString& path) {
        std::setlocale(LC_NUMERIC, "C");  // mpv insists on it
        mpv_ = mpv_create();
        if (!mpv_) {
            throw EMCIDeviceError(texts::kMediaDriverFailed);
        }
        const bool silent = SilentAudioRequested();
        const std::pair<const char*, const char*> options[] = {
            {"config", "no"},
            {"idle", "yes"},
            {"keep-open", "yes"},
            {"pause", "yes"},
            {"hr-seek", "yes"},
            {"gapless-audio", "no"},
            {"hr-seek-demuxer-offset", "0.5"},
            {"terminal", "no"},
            {"msg-level", "all=no"},
            {"input-default-bindings", "no"},
            {"input-vo-keyboard", "no"},
            {"osc", "no"},
            {"ytdl", "no"},
            {"load-scripts", "no"},
            {"load-stats-overlay", "no"},
            {"load-osd-console", "no"},
            {"load-auto-profiles", "no"},
            {"osd-level", "0"},
            {"sid", "no"},
            {"audio-display", "no"},
            {"keepaspect", "no"},
            {"hwdec", "no"},
            {"gpu-hwdec-interop", "no"},
            {"vo", "null"},  // until a render context exists
            {"ao", silent ? "null" : ""},
            {"audio-fallback-to-null", "yes"},
        };
        for (const auto& [name, value] : options) {
            if (*value) {
                mpv_set_option_string(mpv_, name, value);
            }
        }
        if (mpv_initialize(mpv_) < 0) {
            throw EMCIDeviceError(texts::kMediaDriverFailed);
        }

        // An absolute path: never an option, never a protocol.
        const QByteArray file = path.toUtf8();
        const char* command[] = {"loadfile", file.constData(), "replace", nullptr};
        mpv_node result{};
        if (mpv_command_ret(mpv_, command, &result) < 0) {
            throw EMCIDeviceError(texts::kMediaFileInvalid);
        }
        int64_t entry = -1;
        if (result.format == MPV_FORMAT_NODE_MAP) {
            for (int i = 0; i < result.u.list->num; ++i) {
                if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                    result.u.list->values[i].format == MPV_FORMAT_INT64) {
                    entry = result.u.list->values[i].u.int64;
                }
            }
        }
        mpv_free_node_contents(&result);
        entry_ = entry;

        QDeadlineTimer deadline(kOpenTimeoutMs);
        for (;;) {
            const qint64 left = deadline.remainingTime();
            if (left == 0) {
                throw EMCIDeviceError(texts::kMediaOpenTimeout);
            }
            mpv_event* e = mpv_wait_event(mpv_, double(left) / 1000.0);
            if (e->event_id == MPV_EVENT_FILE_LOADED) {
                break;
            }
            if (e->event_id == MPV_EVENT_START_FILE && entry_ < 0) {
                entry_ = static_cast<mpv_event_start_file*>(e->data)->playlist_entry_id;
            }
            if (e->event_id == MPV_EVENT_END_FILE &&
                static_cast<mpv_event_end_file*>(e->data)->playlist_entry_id == entry_) {
                throw EMCIDeviceError(texts::kMediaFileInvalid);
            }
            if (e->event_id == MPV_EVENT_SHUTDOWN) {
                throw EMCIDeviceError(texts::kMediaDriverFailed);
            }
        }
        readTracks();
        if (!hasAudio_ && !hasVideo_) {
            throw EMCIDeviceError(texts::kMediaNoStreams);
        }
        double duration = 0;
        if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 &&
            std::isfinite(duration) && duration > 0) {
            lengthMs_ = uint32_t(std::min<int64_t>(std::llround(duration * 1000.0), UINT32_MAX));
        }
        // Only the end is observed: mpv would report every change of time-pos,
        // waking the player hundreds of times a second. Positions come from a
        // clock while playing, set right from mpv's time-pos now and then.
        mpv_observe_property(mpv_, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
        pump_.OnWake = [this] { drain(); };
        mpv_set_wakeup_callback(mpv_, &OnMpvWakeup, &pump_);
    }

    bool hasVideo() const override { return hasVideo_; }

    bool play() override {
        drain();
        if (ended_) {
            return false;
        }
        if (eof_) {
            mode_ = TMPModes::mpStopped;
            return true;  // at the end there is nothing left to play
        }
        if (!setPause(false)) {
            return false;
        }
        mode_ = TMPModes::mpPlaying;
        restartClock();
        return true;
    }

    bool playFrom(uint32_t position) override { return seek(position) && play(); }

    bool stop() override { return halt(TMPModes::mpStopped); }
    bool pause() override { return halt(TMPModes::mpPaused); }

    bool resume() override {
        drain();
        if (mode_ != TMPModes::mpPaused || ended_ || !setPause(false)) {
            return false;
        }
        mode_ = TMPModes::mpPlaying;
        restartClock();
        return true;
    }

    bool seek(int64_t position) override {
        drain();
        if (ended_ || position < 0 || position > int64_t(lengthMs_)) {
            return false;
        }
        setPause(true);
        const QByteArray to = Seconds(position);
        const char* command[] = {"seek", to.constData(), "absolute+exact", nullptr};
        // Asynchronous, so that its reply marks where in mpv's events the
        // seek begins: a restart before the reply belongs to an older seek.
        ++seekNumber_;
        if (mpv_command_async(mpv_, kSeekReply + seekNumber_, command) < 0) {
            return false;
        }
        posMs_ = uint32_t(position);
        shownMs_ = 0;
        eof_ = position >= int64_t(lengthMs_);
        seeking_ = true;
        seekReplied_ = false;
        seekClock_.start();
        mode_ = TMPModes::mpStopped;
        return true;
    }
    bool seekToStart() override { return seek(0); }
    bool seekToEnd() override { return seek(lengthMs_); }

    std::optional<uint32_t> position() override {
        drain();
        if (!eof_ && mode_ == TMPModes::mpPlaying && !seeking_) {
            followClock();
            if (!eof_) {
                // Playing on, the position never runs back: where mpv is a
                // little behind the clock, it waits for mpv to catch up.
                shownMs_ = std::max(shownMs_, posMs_);
                return std::min(shownMs_, lengthMs_);
            }
        }
        return eof_ ? lengthMs_ : std::min(posMs_, lengthMs_);
    }
    std::optional<uint32_t> length() override { return lengthMs_; }
    std::optional<TMPModes> mode() override {
        drain();
        return mode_;
    }

    void attachDisplay(QWidget* panel) override {
        if (video_ && video_->parentWidget() == panel) {
            return;
        }
        detachDisplay();
        if (!panel || !hasVideo_ || !OpenGLAvailable()) {
            return;  // the video plays on, unseen
        }
        panel_ = panel;
        auto* video = new MpvVideoWidget(mpv_, panel);
        video->OnRenderReady = [this](bool ready) {
            mpv_set_property_string(mpv_, "vo", ready ? "libmpv" : "null");
        };
        video_ = video;
        panelWatch_ = new PanelWatch(this);
        panel->installEventFilter(panelWatch_);
        ownSize_ = false;
        placeVideo();
        video->show();
    }

    bool setDisplayRect(const QRect& rect) override {
        if (!video_) {
            return false;
        }
        ownSize_ = rect.width() <= 0 && rect.height() <= 0;
        rect_ = rect;
        placeVideo();
        return true;
    }

private:
    // Keeps the picture centred when the panel resizes at the video's own size.
    class PanelWatch : public QObject {
    public:
        explicit PanelWatch(MpvDevice* device) : device_(device) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                device_->placeVideo();
            }
            return false;
        }

    private:
        MpvDevice* device_;
    };

    void detachDisplay() {
        delete video_.data();
        video_ = nullptr;
        delete panelWatch_;
        panelWatch_ = nullptr;
        panel_ = nullptr;
    }

    void placeVideo() {
        if (!video_ || !panel_) {
            return;
        }
        if (!ownSize_) {
            video_->setGeometry(rect_.isValid() ? rect_ : panel_->rect());
            return;
        }
        int64_t w = 0;
        int64_t h = 0;
        mpv_get_property(mpv_, "dwidth", MPV_FORMAT_INT64, &w);
        mpv_get_property(mpv_, "dheight", MPV_FORMAT_INT64, &h);
        if (w <= 0 || h <= 0) {
            w = panel_->width();
            h = panel_->height();
        }
        const QSize size{int(w), int(h)};
        const QPoint at((panel_->width() - size.width()) / 2,
                        (panel_->height() - size.height()) / 2);
        video_->setGeometry(QRect(at, size));
    }

    void readTracks() {
        mpv_node tracks{};
        if (mpv_get_property(mpv_, "track-list", MPV_FORMAT_NODE, &tracks) < 0) {
            return;
        }
        if (tracks.format == MPV_FORMAT_NODE_ARRAY) {
            for (int i = 0; i < tracks.u.list->num; ++i) {
                const mpv_node& t = tracks.u.list->values[i];
                if (t.format != MPV_FORMAT_NODE_MAP) {
                    continue;
                }
                QByteArray type;
                bool albumArt = false;
                for (int k = 0; k < t.u.list->num; ++k) {
                    const char* key = t.u.list->keys[k];
                    const mpv_node& v = t.u.list->values[k];
                    if (std::strcmp(key, "type") == 0 && v.format == MPV_FORMAT_STRING) {
                        type = v.u.string;
                    } else if (std::strcmp(key, "albumart") == 0 && v.format == MPV_FORMAT_FLAG) {
                        albumArt = v.u.flag != 0;
                    }
                }
                hasAudio_ = hasAudio_ || type == "audio";
                hasVideo_ = hasVideo_ || (type == "video" && !albumArt);
            }
        }
        mpv_free_node_contents(&tracks);
    }

    bool setPause(bool paused) {
        int flag = paused ? 1 : 0;
        return mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag) >= 0;
    }

    bool halt(TMPModes mode) {
        drain();
        if (ended_) {
            return false;
        }
        setPause(true);
        if (!seeking_ && !eof_ && mode_ == TMPModes::mpPlaying) {
            double seconds = 0;
            if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &seconds) >= 0 &&
                seconds >= 0) {
                posMs_ = uint32_t(std::llround(seconds * 1000.0));
            }
        }
        if (mode_ == TMPModes::mpPlaying || mode == TMPModes::mpStopped) {
            mode_ = mode;
        }
        return true;
    }

    // Takes in what mpv has said since the last look; never waits.
    void drain() {
        if (seeking_ && seekClock_.isValid() && seekClock_.elapsed() > kSeekSettleMs) {
            seeking_ = false;
            restartClock();
        }
        // Nothing queued: the position tick costs no call into mpv.
        if (!pump_.events.exchange(false)) {
            return;
        }
        while (mpv_) {
            mpv_event* e = mpv_wait_event(mpv_, 0);
            switch (e->event_id) {
                case MPV_EVENT_NONE:
                    return;
                case MPV_EVENT_PROPERTY_CHANGE: {
                    const auto* p = static_cast<mpv_event_property*>(e->data);
                    if (e->reply_userdata == kEofReached && p->format == MPV_FORMAT_FLAG) {
                        if (!seeking_ && *static_cast<int*>(p->data)) {
                            reachedEnd();
                        }
                    }
                    break;
                }
                case MPV_EVENT_COMMAND_REPLY:
                    if (e->reply_userdata == kSeekReply + seekNumber_) {
                        seekReplied_ = true;
                    }
                    break;
                case MPV_EVENT_PLAYBACK_RESTART:
                    if (seekReplied_ && seeking_) {
                        seeking_ = false;
                        restartClock();
                    }
                    break;
                case MPV_EVENT_VIDEO_RECONFIG:
                    placeVideo();
                    break;
                case MPV_EVENT_END_FILE:
                    if (static_cast<mpv_event_end_file*>(e->data)->playlist_entry_id == entry_) {
                        ended_ = true;
                        reachedEnd();
                    }
                    break;
                case MPV_EVENT_SHUTDOWN:
                    ended_ = true;
                    reachedEnd();
                    break;
                default:
                    break;
            }
        }
    }

    // Playing: the position runs on from where the clock was last set.
    void restartClock() {
        clockSet_ = false;
        clockBaseMs_ = posMs_;
        clock_.start();
        sinceTimePos_.start();
    }

    // The time-pos mpv reports, in ms; nullopt when it has none.
    std::optional<uint32_t> timePos() {
        double seconds = 0;
        if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0 ||
            !(seconds >= 0)) {
            return std::nullopt;
        }
        return uint32_t(std::min<int64_t>(std::llround(seconds * 1000.0), UINT32_MAX));
    }

    void followClock() {
        if (!clock_.isValid()) {
            restartClock();
        }
        const int64_t estimate = int64_t(clockBaseMs_) + clock_.elapsed();
        const bool nearEnd = estimate >= int64_t(lengthMs_);
        const qint64 every = clockSet_ ? kTimePosEveryMs : kFirstTimePosMs;
        if (nearEnd || sinceTimePos_.elapsed() >= every) {
            if (const auto reported = timePos()) {
                posMs_ = *reported;
                restartClock();
                clockSet_ = true;
                if (posMs_ >= lengthMs_) {
                    // The medium ends at its length, even where the stream
                    // runs a little longer.
                    setPause(true);
                    reachedEnd();
                }
                return;
            }
        }
        posMs_ = uint32_t(std::clamp<int64_t>(estimate, 0, lengthMs_ > 0 ? lengthMs_ - 1 : 0));
    }

    void reachedEnd() {
        const bool wasPlaying = mode_ == TMPModes::mpPlaying;
        eof_ = true;
        posMs_ = lengthMs_;
        mode_ = TMPModes::mpStopped;
        if (wasPlaying) {
            notifyEnd();
        }
    }

    mpv_handle* mpv_ = nullptr;
    int64_t entry_ = -1;
    Pump pump_;
    bool hasAudio_ = false;
    bool hasVideo_ = false;
    uint32_t lengthMs_ = 0;
    uint32_t posMs_ = 0;
    uint32_t shownMs_ = 0;  // the last position read while playing on
    TMPModes mode_ = TMPModes::mpStopped;
    bool eof_ = false;      // standing at the end
    bool ended_ = false;    // mpv dropped the file
    bool seeking_ = false;  // a seek mpv has not finished
    uint64_t seekNumber_ = 0;
    bool seekReplied_ = false;
    QElapsedTimer seekClock_;
    QElapsedTimer clock_;         // since the position was last set while playing
    QElapsedTimer sinceTimePos_;  // since time-pos was last asked
    uint32_t clockBaseMs_ = 0;
    bool clockSet_ = false;  // set right from mpv since the clock last started

    QPointer<QWidget> panel_;
    QPointer<MpvVideoWidget> video_;
    PanelWatch* panelWatch_ = nullptr;
    bool ownSize_ = false;
    QRect rect_;
};

}  // namespace

std::unique_ptr<MediaDevice> OpenMpvDevice(const QString& fileName) {
    const QString path = CheckMediaFile(fileName);
    auto device = std::make_unique<MpvDevice>();
    device->load(path);
    return device;
}

}  // namespace platform
