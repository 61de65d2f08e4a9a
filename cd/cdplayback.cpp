#include "cdplayback.h"

#include <mpv/client.h>

#include <QDeadlineTimer>
#include <algorithm>

namespace platform {

namespace {
constexpr int kLoadTimeoutMs = 20000;
constexpr int kSeekTimeoutMs = 10000;
constexpr uint64_t kEofReached = 1;
// Replies to commands carry these; a seek's, this plus its number.
constexpr uint64_t kLoadReply = 2;
constexpr uint64_t kStopReply = 3;
constexpr uint64_t kSeekReply = uint64_t(1) << 32;
// How long a question to mpv may take: a core held up by a sound server
// that has stopped answering is not waited for.
constexpr int kAskMs = 300;
}  // namespace

CdPlayback::CdPlayback(const QString& drive)
    : mpv_(drive, {{"vid", "no"}, {"cdrom-device", drive.toLocal8Bit()}}) {
    mpv_.observeFlag(kEofReached, "eof-reached");
    mpv_.OnEvent = [this](const mpv_event& e) { take(e, false); };
    mpv_.OnAnswer = [this](uint64_t question, std::optional<double> seconds) {
        heard(question, seconds);
    };
    mpv_.start();
}

CdPlayback::~CdPlayback() {
    OnEnd = nullptr;
    // A core held up by the sound server would hold up its own teardown
    // too: it is left to end by itself.
    if (!mpv_.answering("time-pos", kAskMs)) {
        mpv_.abandon();
    }
}

void CdPlayback::take(const mpv_event& e, bool quiet) {
    switch (e.event_id) {
        case MPV_EVENT_PROPERTY_CHANGE:
            if (e.reply_userdata == kEofReached) {
                const auto* p = static_cast<const mpv_event_property*>(e.data);
                eof_ = p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0;
                if (!quiet && eof_ && loaded_ && !seeking_ && OnEnd) {
                    OnEnd();
                }
            }
            break;
        case MPV_EVENT_COMMAND_REPLY:
            if (e.reply_userdata == kLoadReply) {
                loadReplied_ = e.error >= 0;
                ended_ = ended_ || e.error < 0;
            } else if (e.reply_userdata == kSeekReply + seekNumber_) {
                seekReplied_ = true;
                seekFailed_ = e.error < 0;
                seeking_ = seeking_ && !seekFailed_;
            }
            break;
        case MPV_EVENT_FILE_LOADED:
            fileLoaded_ = fileLoaded_ || loadReplied_;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            // Standing where it was sent, mpv is no longer at the end; it
            // says so again if it is.
            if (seeking_ && seekReplied_) {
                seeking_ = false;
                eof_ = false;
            }
            break;
        case MPV_EVENT_END_FILE:
            // One that ends a disc unloaded before this load began is not
            // this load's.
            ended_ = ended_ || loadReplied_;
            break;
        default:
            break;
    }
}

void CdPlayback::heard(uint64_t question, std::optional<double> seconds) {
    if (question < currentQuestion_ || question == volumeQuestion_ || !seconds || seeking_) {
        return;
    }
    heard_ = std::max(0.0, *seconds);
}

bool CdPlayback::waitFor(int timeoutMs, const std::function<bool()>& done, bool* heldUp) {
    const bool endedBefore = ended_;
    const auto awaited =
        mpv_.awaitAnswering(QDeadlineTimer(timeoutMs), kAskMs, "time-pos", [&](const mpv_event& e) {
            take(e, true);
            return (ended_ && !endedBefore) || done();
        });
    if (heldUp) {
        *heldUp = awaited == MpvClient::Awaited::HeldUp;
    }
    return awaited == MpvClient::Awaited::Done && (endedBefore || !ended_);
}

bool CdPlayback::load() {
    mpv_.drain();
    ended_ = false;
    eof_ = false;
    seeking_ = false;
    loadReplied_ = false;
    fileLoaded_ = false;
    heard_ = 0.0;
    currentQuestion_ = mpv_.nextQuestion();
    const char* cmd[] = {"loadfile", "cdda://", nullptr};
    if (mpv_command_async(mpv_.handle(), kLoadReply, cmd) < 0) {
        return false;
    }
    // A core held up by the sound server goes on loading: should it drop
    // the disc after all, the disc ends there.
    bool heldUp = false;
    loaded_ = waitFor(
                  kLoadTimeoutMs, [this] { return fileLoaded_; }, &heldUp) ||
              heldUp;
    return loaded_;
}

void CdPlayback::unload() {
    if (!loaded_) {
        return;
    }
    mpv_.drain();
    seeking_ = false;
    const char* cmd[] = {"stop", nullptr};
    if (mpv_command_async(mpv_.handle(), kStopReply, cmd) >= 0 && !ended_) {
        waitFor(
            kSeekTimeoutMs, [this] { return ended_; }, nullptr);
    }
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
    // Asynchronous, so that its reply marks where in mpv's events the seek
    // begins: a restart before the reply belongs to an older seek.
    ++seekNumber_;
    if (mpv_command_async(mpv_.handle(), kSeekReply + seekNumber_, cmd) < 0) {
        return false;
    }
    seeking_ = true;
    seekReplied_ = false;
    seekFailed_ = false;
    target_ = seconds;
    heard_ = seconds;
    // What mpv answers from before the seek is not where it stands.
    currentQuestion_ = mpv_.nextQuestion();
    bool heldUp = false;
    const bool done = waitFor(
        kSeekTimeoutMs, [this] { return !seeking_; }, &heldUp);
    if (heldUp) {
        return true;  // mpv seeks once its core is free; target_ stands in
    }
    if (!done || seekFailed_) {
        seeking_ = false;
        return false;
    }
    return true;
}

std::optional<double> CdPlayback::timeSeconds() {
    if (!loaded_) {
        return std::nullopt;
    }
    mpv_.drain();
    if (!seeking_) {
        const uint64_t question = mpv_.nextQuestion();
        if (const auto now = mpv_.askNumber("time-pos", kAskMs)) {
            heard(question, now);
        }
    }
    if (seeking_) {
        return target_;
    }
    return heard_;
}

bool CdPlayback::endReached() {
    if (!loaded_) {
        return false;
    }
    mpv_.drain();
    return (eof_ && !seeking_) || ended_;
}

bool CdPlayback::setVolume(double volume) {
    const double level = std::clamp(volume, 0.0, 1.0);
    if (!mpv_.setNumber("volume", level * 100.0)) {
        return false;
    }
    volume_ = level;
    return true;
}

std::optional<double> CdPlayback::volume() {
    if (!volume_) {
        volumeQuestion_ = mpv_.nextQuestion();
        if (const auto percent = mpv_.askNumber("volume", kAskMs)) {
            volume_ = *percent / 100.0;
        }
    }
    return volume_;
}

}  // namespace platform
