#include "media/mpv/mpvclient.h"

#include <mpv/client.h>

#include <QMetaObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "media/mpv/libmpv.h"
#include "system/errors.h"
#include "system/freedmemory.h"
#include "system/openwait.h"
#include "system/silentaudio.h"
#include "system/threads.h"

namespace platform {
namespace {

// How long going away waits for mpv's threads to end before leaving them.
constexpr auto kTeardownWait = std::chrono::milliseconds(300);
// The player's id, as its desktop entry and icon are named.
constexpr const char* kAppId = "orvids-media-player";
// Questions' reply numbers, apart from those the devices use.
constexpr uint64_t kAskReply = uint64_t(1) << 48;
// The observed audio output, apart from the devices' observers.
constexpr uint64_t kCurrentOutput = kAskReply - 1;
// How often a lost sound server is looked for again.
constexpr qint64 kFindOutputEveryMs = 2000;
// How often a wait asks mpv's core whether it still answers.
constexpr qint64 kProbeEveryMs = 100;

// What every device sets: paused until played, nothing of mpv's own
// configuration, input, scripts or screen, local media only.
constexpr std::pair<const char*, const char*> kSharedOptions[] = {
    {"config", "no"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"pause", "yes"},
    {"hr-seek", "yes"},
    {"gapless-audio", "no"},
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
    // Without a sound server the medium still plays, silently, in real time.
    {"audio-fallback-to-null", "yes"},
    // The sound server's stream is the player's, not mpv's: named and shown
    // with the player's icon (mpv gives the stream the client name as its
    // icon), its saved volume the player's own (see kPlayerStreamIdentity),
    // and titled by what plays.
    {"audio-client-name", kAppId},
    {"title", "${media-title}"},
};

// The player's name, id and icon for the sound server's connections mpv
// makes, in the variables libpulse reads when a connection is made: mpv
// names its connection after the client name (the id, which is also its
// icon), and nothing else. Set before main, while no other thread can read
// the environment; a value the user set is kept.
[[maybe_unused]] const bool kPlayerStreamIdentity = [] {
    ::setenv("PULSE_PROP_OVERRIDE_application.name", texts::kAppTitle.toUtf8().constData(), 0);
    ::setenv("PULSE_PROP_application.id", kAppId, 0);
    ::setenv("PULSE_PROP_application.icon_name", kAppId, 0);
    return true;
}();

// The events the client answers itself: answers and the audio output.
bool Own(const mpv_event& e) {
    return (e.event_id == MPV_EVENT_GET_PROPERTY_REPLY && e.reply_userdata >= kAskReply) ||
           (e.event_id == MPV_EVENT_PROPERTY_CHANGE && e.reply_userdata == kCurrentOutput);
}

}  // namespace

MpvClient::MpvClient(const QString& what, const std::vector<Option>& options) {
    if (const std::string& failure = LibmpvFailure(); !failure.empty()) {
        throw EMCIDeviceError(texts::kMediaDriverFailed, QString::fromStdString(failure));
    }
    mpv_ = mpv_create();
    if (!mpv_) {
        // The one refusal mpv_create has besides a lack of memory.
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        throw EMCIDeviceError(texts::kMediaDriverFailed,
                              numeric && std::strcmp(numeric, "C") != 0
                                  ? QStringLiteral("mpv_create failed: the numeric locale is %1, "
                                                   "not C")
                                        .arg(QString::fromUtf8(numeric))
                                  : QStringLiteral("mpv_create failed"));
    }
    for (const auto& [name, value] : kSharedOptions) {
        mpv_set_option_string(mpv_, name, value);
    }
    silent_ = SilentAudioRequested();
    if (silent_) {
        mpv_set_option_string(mpv_, "ao", "null");
    }
    for (const auto& [name, value] : options) {
        mpv_set_option_string(mpv_, name, value.constData());
    }
    if (const int error = mpv_initialize(mpv_); error < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        throw EMCIDeviceError(
            texts::kMediaDriverFailed,
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(mpv_error_string(error))));
    }
    mpv_observe_property(mpv_, kCurrentOutput, "current-ao", MPV_FORMAT_STRING);
    mpv_set_wakeup_callback(mpv_, &MpvClient::onWakeup, this);
}

MpvClient::~MpvClient() {
    if (!mpv_) {
        return;
    }
    // No wake-up reaches this client once this returns.
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    if (leaked_) {
        const char* stop[] = {"stop", nullptr};
        mpv_command_async(mpv_, 0, stop);
        static std::vector<std::shared_ptr<void>> left;
        left.insert(left.end(), kept_.begin(), kept_.end());
        return;
    }
    Thread teardown(
        [mpv = mpv_, kept = std::move(kept_), before = std::move(beforeDestroy_)]() mutable {
            for (const auto& free : before) {
                free();
            }
            mpv_terminate_destroy(mpv);
            kept.clear();
            ReturnFreedMemory();
        });
    if (!abandoned_) {
        teardown.joinWithin(kTeardownWait);
    }
}

void MpvClient::onWakeup(void* self) {
    auto* client = static_cast<MpvClient*>(self);
    client->queued_ = true;
    if (!client->pending_.exchange(true)) {
        QMetaObject::invokeMethod(
            &client->pump_,
            [client] {
                client->pending_ = false;
                client->drain();
            },
            Qt::QueuedConnection);
    }
}

void MpvClient::start() {
    started_ = true;
    queued_ = true;
    drain();
}

void MpvClient::drain() {
    // An await under way takes the events itself.
    if (!started_ || awaiting_ > 0) {
        return;
    }
    findOutputAgain();
    if (!queued_.exchange(false)) {
        return;
    }
    for (;;) {
        mpv_event* e = mpv_wait_event(mpv_, 0);
        if (e->event_id == MPV_EVENT_NONE) {
            return;
        }
        take(*e);
    }
}

namespace {

// One more wait in progress for as long as it lives.
class AwaitDepth {
public:
    explicit AwaitDepth(int& depth) : depth_(depth) { ++depth_; }
    ~AwaitDepth() { --depth_; }
    AwaitDepth(const AwaitDepth&) = delete;
    AwaitDepth& operator=(const AwaitDepth&) = delete;

private:
    int& depth_;
};

}  // namespace

bool MpvClient::await(const QDeadlineTimer& deadline,
                      const std::function<bool(const mpv_event&)>& done) {
    const AwaitDepth awaiting(awaiting_);
    const bool ended = AwaitPainting(deadline, [&](int waitMs) {
        const mpv_event* e = waitEvent(waitMs);
        return e && done(*e);
    });
    // What came in meanwhile and was not taken is looked at next.
    queued_ = true;
    return ended;
}

MpvClient::Awaited MpvClient::awaitAnswering(const QDeadlineTimer& deadline, int heldUpMs,
                                             const char* probe,
                                             const std::function<bool(const mpv_event&)>& done) {
    const AwaitDepth awaiting(awaiting_);
    bool heldUpNow = false;
    QElapsedTimer sinceProbe;
    const bool ended = AwaitPainting(deadline, [&](int waitMs) {
        if (heldUp(heldUpMs)) {
            heldUpNow = true;
            return true;
        }
        if (!unanswered_ && (!sinceProbe.isValid() || sinceProbe.elapsed() >= kProbeEveryMs)) {
            ask(probe);
            sinceProbe.start();
        }
        const mpv_event* e = waitEvent(waitMs);
        return e && done(*e);
    });
    queued_ = true;
    if (heldUpNow) {
        return Awaited::HeldUp;
    }
    return ended ? Awaited::Done : Awaited::Deadline;
}

const mpv_event* MpvClient::waitEvent(int waitMs) {
    mpv_event* e = mpv_wait_event(mpv_, double(waitMs) / 1000.0);
    if (e->event_id == MPV_EVENT_NONE) {
        return nullptr;
    }
    if (Own(*e)) {
        take(*e);
        return nullptr;
    }
    return e;
}

void MpvClient::observeFlag(uint64_t id, const char* name) {
    mpv_observe_property(mpv_, id, name, MPV_FORMAT_FLAG);
}

QVariant MpvClient::property(const char* name) const {
    mpv_node node{};
    if (mpv_get_property(mpv_, name, MPV_FORMAT_NODE, &node) < 0) {
        return {};
    }
    QVariant value = ToVariant(node);
    mpv_free_node_contents(&node);
    return value;
}

bool MpvClient::take(const mpv_event& e, uint64_t question) {
    if (e.event_id == MPV_EVENT_GET_PROPERTY_REPLY && e.reply_userdata >= kAskReply) {
        const uint64_t number = e.reply_userdata - kAskReply;
        unanswered_ = unanswered_ && number != asked_;
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        std::optional<double> value;
        if (e.error >= 0 && p->format == MPV_FORMAT_DOUBLE) {
            value = *static_cast<const double*>(p->data);
        }
        if (question != 0 && number == question) {
            answer_ = value;
            return true;
        }
        if (OnAnswer) {
            OnAnswer(number, value);
        }
        return false;
    }
    if (e.event_id == MPV_EVENT_PROPERTY_CHANGE && e.reply_userdata == kCurrentOutput) {
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        const bool silentNow = p->format == MPV_FORMAT_STRING &&
                               std::strcmp(*static_cast<const char* const*>(p->data), "null") == 0;
        outputLost_ = silentNow && !silent_;
        return false;
    }
    if (started_ && OnEvent) {
        OnEvent(e);
    }
    return false;
}

void MpvClient::findOutputAgain() {
    if (!outputLost_ || (sinceReload_.isValid() && sinceReload_.elapsed() < kFindOutputEveryMs)) {
        return;
    }
    sinceReload_.start();
    const char* command[] = {"ao-reload", nullptr};
    mpv_command_async(mpv_, 0, command);
}

uint64_t MpvClient::ask(const char* name) {
    if (unanswered_ ||
        mpv_get_property_async(mpv_, kAskReply + asked_ + 1, name, MPV_FORMAT_DOUBLE) < 0) {
        return 0;
    }
    unanswered_ = true;
    askedAt_.start();
    return ++asked_;
}

std::optional<double> MpvClient::askNumber(const char* name, int timeoutMs) {
    // Has the core come back since an earlier question? One still
    // unanswered is waited for first, within the same time.
    drain();
    const QDeadlineTimer deadline(timeoutMs);
    while (unanswered_ && !deadline.hasExpired()) {
        mpv_event* e = mpv_wait_event(mpv_, double(deadline.remainingTime()) / 1000.0);
        if (e->event_id != MPV_EVENT_NONE) {
            take(*e);
        }
    }
    const uint64_t question = ask(name);
    if (question == 0) {
        return std::nullopt;
    }
    while (!deadline.hasExpired()) {
        mpv_event* e = mpv_wait_event(mpv_, double(deadline.remainingTime()) / 1000.0);
        if (e->event_id != MPV_EVENT_NONE && take(*e, question)) {
            return answer_;
        }
    }
    return std::nullopt;
}

bool MpvClient::answering(const char* probe, int heldUpMs) {
    drain();
    if (!unanswered_) {
        ask(probe);
    }
    while (unanswered_ && !heldUp(heldUpMs)) {
        const qint64 left = std::max<qint64>(1, heldUpMs - askedAt_.elapsed());
        mpv_event* e = mpv_wait_event(mpv_, double(left) / 1000.0);
        if (e->event_id != MPV_EVENT_NONE) {
            take(*e);
        }
    }
    return !unanswered_;
}

bool MpvClient::setFlag(const char* name, bool value) {
    int flag = value ? 1 : 0;
    return mpv_set_property_async(mpv_, 0, name, MPV_FORMAT_FLAG, &flag) >= 0;
}

bool MpvClient::setNumber(const char* name, double value) {
    return mpv_set_property_async(mpv_, 0, name, MPV_FORMAT_DOUBLE, &value) >= 0;
}

QVariant MpvClient::ToVariant(const mpv_node& node) {
    switch (node.format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
            return QString::fromUtf8(node.u.string);
        case MPV_FORMAT_FLAG:
            return node.u.flag != 0;
        case MPV_FORMAT_INT64:
            return qlonglong(node.u.int64);
        case MPV_FORMAT_DOUBLE:
            return node.u.double_;
        case MPV_FORMAT_BYTE_ARRAY:
            return QByteArray(static_cast<const char*>(node.u.ba->data),
                              qsizetype(node.u.ba->size));
        case MPV_FORMAT_NODE_ARRAY: {
            QVariantList list;
            for (int i = 0; i < node.u.list->num; ++i) {
                list.append(ToVariant(node.u.list->values[i]));
            }
            return list;
        }
        case MPV_FORMAT_NODE_MAP: {
            QVariantMap map;
            for (int i = 0; i < node.u.list->num; ++i) {
                map.insert(QString::fromUtf8(node.u.list->keys[i]),
                           ToVariant(node.u.list->values[i]));
            }
            return map;
        }
        default:
            return {};
    }
}

}  // namespace platform
