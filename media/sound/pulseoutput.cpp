#include "pulseoutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// How much the stream holds ahead of what is heard.
constexpr pa_usec_t kTargetLatencyUs = 200000;
// How much is decoded ahead of the stream, in seconds' worth of frames.
// The writer fills it in one burst and sleeps until half of it has gone,
// so it wakes about twice a second; the main loop's thread hands it to
// the server as the server asks, and wakes only for those requests.
constexpr int kAheadDivisor = 1;
// The least time between two attempts to reach a server that refused.
constexpr int kRetryMs = 500;

// The main loop's lock for a scope.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void Drop(pa_operation* op) {
    if (op) {
        pa_operation_unref(op);
    }
}

class PulseOutput : public AudioOutput {
public:
    PulseOutput(int rate, int channels, StreamLabel label)
        : rate_(rate),
          channels_(channels),
          label_(std::move(label)),
          aheadFrames_(std::max<size_t>(size_t(rate) / kAheadDivisor, 1)),
          ahead_(aheadFrames_ * size_t(channels)) {
        loop_ = pa_threaded_mainloop_new();
    }

    ~PulseOutput() override {
        if (!loop_) {
            return;
        }
        {
            const Locked hold(loop_);
            close();
        }
        // Stopping the loop only wakes its own thread: no word from the server is awaited.
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    bool start(int waitMs, std::string* failure) {
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
            *failure = "the main loop does not start";
            return false;
        }
        connect(waitMs, failure);
        return true;
    }

    // Room in the frames held ahead. Once full, the writer waits until half
    // of it has gone to the server, then fills it again.
    size_t writable(int waitMs) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            {
                const Locked hold(loop_);
                if (lost_) {
                    return 0;
                }
                const size_t room = aheadFrames_ - held_;
                if (room >= aheadFrames_ / 2) {
                    filling_ = true;
                }
                if (filling_ && room > 0) {
                    return room;
                }
                filling_ = false;
            }
            std::unique_lock<std::mutex> hold(wakeLock_);
            if (!signalled_.wait_until(hold, until, [this] { return pending_ || woken_; })) {
                return 0;
            }
            pending_ = false;
            if (woken_) {
                woken_ = false;
                return 0;
            }
        }
    }

    void write(const float* pcm, size_t frames) override {
        const Locked hold(loop_);
        if (lost_) {
            return;
        }
        frames = std::min(frames, aheadFrames_ - held_);
        const size_t floats = frames * size_t(channels_);
        const size_t end = (first_ + held_ * size_t(channels_)) % ahead_.size();
        const size_t part = std::min(floats, ahead_.size() - end);
        std::copy(pcm, pcm + part, ahead_.begin() + std::ptrdiff_t(end));
        std::copy(pcm + part, pcm + floats, ahead_.begin());
        held_ += frames;
        drainDone_ = false;
        // What the server asked for while nothing was held goes now.
        feed();
    }

    void setPaused(bool paused) override {
        const Locked hold(loop_);
        paused_ = paused;
        if (ready()) {
            Drop(pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr));
        }
    }

    void flush() override {
        const Locked hold(loop_);
        if (ready()) {
            Drop(pa_stream_flush(stream_, nullptr, nullptr));
        }
        stopDraining();
        forget();
    }

    // The server is told to play out once everything held has gone to it.
    void drain() override {
        const Locked hold(loop_);
        stopDraining();
        drainAsked_ = true;
        feed();
    }

    uint64_t played() override {
        const Locked hold(loop_);
        return playedLocked();
    }

    bool drained() override {
        const Locked hold(loop_);
        return held_ == 0 && (drainDone_ || playedLocked() >= written_);
    }

    // No stream to play into: the server went, or the connection is not made yet.
    bool lost() override {
        const Locked hold(loop_);
        return !ready();
    }

    // An attempt that is under way when the wait ends goes on in the main
    // loop, and the next call takes it up; one that failed is made again,
    // no sooner than kRetryMs after the one before began.
    bool reconnect(int waitMs) override {
        std::string failure;
        return connect(waitMs, &failure);
    }

    void setVolume(double volume) override {
        const Locked hold(loop_);
        level_ = pa_volume_t(std::lround(std::clamp(volume, 0.0, 1.0) * PA_VOLUME_NORM));
        if (ready()) {
            pa_cvolume levels = channelVolumes();
            const uint32_t input = pa_stream_get_index(stream_);
            Drop(pa_context_set_sink_input_volume(context_, input, &levels, nullptr, nullptr));
            if (muted_) {
                Drop(pa_context_set_sink_input_mute(context_, input, 0, nullptr, nullptr));
            }
        }
        muted_ = false;
    }

    double volume() const override {
        const Locked hold(loop_);
        return volumeLocked();
    }

    void setOnVolumeChanged(std::function<void(double)> handler) override {
        const Locked hold(loop_);
        onVolume_ = std::move(handler);
    }

    void wake() override {
        const std::lock_guard<std::mutex> hold(wakeLock_);
        woken_ = true;
        signalled_.notify_all();
    }

private:
    size_t frameBytes() const { return sizeof(float) * size_t(channels_); }

    bool ready() const {
        return stream_ && !lost_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
    }

    pa_cvolume channelVolumes() const {
        pa_cvolume levels;
        pa_cvolume_set(&levels, unsigned(channels_), level_);
        return levels;
    }

    // As the server holds it, in steps of 1/PA_VOLUME_NORM; above 100 %
    // (which the mixer allows) reads as 1.
    double volumeLocked() const {
        return muted_ ? 0.0 : std::min(1.0, double(level_) / PA_VOLUME_NORM);
    }

    // What has been heard: what was written less what the stream still
    // holds. When the server is gone it stands where it was.
    uint64_t playedLocked() {
        if (!ready()) {
            return heard_;
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &latency, &negative) == 0) {
            const uint64_t queued = negative ? 0 : latency * uint64_t(rate_) / 1000000u;
            const uint64_t heard = written_ > queued ? written_ - queued : 0;
            heard_ = std::max(heard_, heard);
        }
        return heard_;
    }

    // Under the loop's lock: nothing held, nothing written, nothing heard.
    void forget() {
        first_ = 0;
        held_ = 0;
        filling_ = true;
        drainAsked_ = false;
        drainDone_ = false;
        written_ = 0;
        heard_ = 0;
    }

    // Under the loop's lock: hands the server what it has asked for, as
    // far as frames are held; once they are all gone, a drain asked for
    // is sent. The writer is woken when half of what is held has gone.
    void feed() {
        if (!ready()) {
            return;
        }
        const size_t asked = pa_stream_writable_size(stream_);
        size_t frames = asked == size_t(-1) ? 0 : std::min(asked / frameBytes(), held_);
        while (frames > 0) {
            const size_t floats = std::min(frames * size_t(channels_), ahead_.size() - first_);
            if (pa_stream_write(stream_, ahead_.data() + first_, floats * sizeof(float), nullptr, 0,
                                PA_SEEK_RELATIVE) != 0) {
                break;
            }
            const size_t sent = floats / size_t(channels_);
            first_ = (first_ + floats) % ahead_.size();
            held_ -= sent;
            written_ += sent;
            frames -= sent;
        }
        if (held_ == 0) {
            first_ = 0;
            if (drainAsked_ && !draining_) {
                drainAsked_ = false;
                draining_ = pa_stream_drain(stream_, &PulseOutput::OnDrained, this);
            }
        }
        if (!filling_ && aheadFrames_ - held_ >= aheadFrames_ / 2) {
            signal();
        }
    }

    // A corked stream, connected within waitMs, or (false, with why in
    // *failure) an attempt that goes on by itself in the main loop: the
    // context's callback makes the stream once the server answers.
    bool connect(int waitMs, std::string* failure) {
        const auto now = std::chrono::steady_clock::now();
        const auto until = now + std::chrono::milliseconds(waitMs);
        {
            const Locked hold(loop_);
            if (ready()) {
                return true;
            }
            const bool underWay = context_ && !lost_;
            if (!underWay) {
                if (attempted_ && now - *attempted_ < std::chrono::milliseconds(kRetryMs)) {
                    *failure = why_;
                    return false;
                }
                close();
                attempted_ = now;
                if (!begin()) {
                    *failure = why_;
                    return false;
                }
            }
        }
        await(until, [this] { return ready() || lost_; });
        const Locked hold(loop_);
        if (ready()) {
            return true;
        }
        *failure = lost_ ? why_ : std::string("the sound server does not answer");
        return false;
    }

    // Under the loop's lock: a new context, connecting; nothing held.
    bool begin() {
        lost_ = false;
        forget();
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvid's Media Player");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "orvids-media-player");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "orvids-media-player");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_),
                                                "Orvid's Media Player", props);
        pa_proplist_free(props);
        if (!context_) {
            fail("no context");
            return false;
        }
        pa_context_set_state_callback(context_, &PulseOutput::OnContextState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            fail(pa_strerror(pa_context_errno(context_)));
            return false;
        }
        return true;
    }

    // Under the loop's lock, the context ready: the playback stream, corked.
    void makeStream() {
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(rate_), uint8_t(channels_)};
        pa_channel_map map;
        pa_channel_map_init_auto(&map, unsigned(channels_), PA_CHANNEL_MAP_DEFAULT);
        pa_proplist* props = pa_proplist_new();
        const std::string& name = label_.name.empty() ? std::string("Playback") : label_.name;
        pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name.c_str());
        if (!label_.title.empty()) {
            pa_proplist_sets(props, PA_PROP_MEDIA_TITLE, label_.title.c_str());
        }
        if (!label_.artist.empty()) {
            pa_proplist_sets(props, PA_PROP_MEDIA_ARTIST, label_.artist.c_str());
        }
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        stream_ = pa_stream_new_with_proplist(context_, name.c_str(), &format,
                                              pa_channel_map_valid(&map) ? &map : nullptr, props);
        pa_proplist_free(props);
        if (!stream_) {
            fail(pa_strerror(pa_context_errno(context_)));
            return;
        }
        pa_stream_set_state_callback(stream_, &PulseOutput::OnStreamState, this);
        pa_stream_set_write_callback(stream_, &PulseOutput::OnWritable, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUs, &format));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(
            PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
            PA_STREAM_ADJUST_LATENCY | (muted_ ? PA_STREAM_START_MUTED : 0));
        pa_cvolume levels = channelVolumes();
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, &levels, nullptr) < 0) {
            fail(pa_strerror(pa_context_errno(context_)));
        }
    }

    // Under the loop's lock: the attempt has failed, for why.
    void fail(const char* why) {
        why_ = why;
        lost_ = true;
        signal();
    }

    // Waits until done() holds (asked under the loop's lock) or until passes.
    template <class Done>
    bool await(std::chrono::steady_clock::time_point until, Done done) {
        for (;;) {
            {
                const Locked hold(loop_);
                if (done()) {
                    return true;
                }
            }
            bool late = false;
            {
                std::unique_lock<std::mutex> hold(wakeLock_);
                late = !signalled_.wait_until(hold, until, [this] { return pending_; });
                pending_ = false;
            }
            if (late) {
                const Locked again(loop_);
                return done();
            }
        }
    }

    // Under the loop's lock: a drain asked before a flush never answers after it.
    void stopDraining() {
        if (draining_) {
            pa_operation_cancel(draining_);
            pa_operation_unref(draining_);
            draining_ = nullptr;
        }
    }

    // Under the loop's lock.
    void close() {
        stopDraining();
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }

    void signal() {
        const std::lock_guard<std::mutex> hold(wakeLock_);
        pending_ = true;
        signalled_.notify_all();
    }

    // The callbacks run on the main loop's thread, under its lock.
    static void OnContextState(pa_context* context, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(state)) {
            out->fail(pa_strerror(pa_context_errno(context)));
            return;
        }
        if (state == PA_CONTEXT_READY && !out->stream_) {
            // The mixer's changes to the stream are read back (OnSinkInput).
            pa_context_set_subscribe_callback(context, &PulseOutput::OnEvent, self);
            Drop(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
            out->makeStream();
        }
        out->signal();
    }
    static void OnStreamState(pa_stream* stream, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (!PA_STREAM_IS_GOOD(state)) {
            out->fail(pa_strerror(pa_context_errno(out->context_)));
            return;
        }
        if (state == PA_STREAM_READY && !out->paused_) {
            Drop(pa_stream_cork(stream, 0, nullptr, nullptr));
        }
        out->signal();
    }
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                        void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT ||
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE ||
            !out->ready() || index != pa_stream_get_index(out->stream_)) {
            return;
        }
        Drop(pa_context_get_sink_input_info(context, index, &PulseOutput::OnSinkInput, self));
    }
    // What the server holds now: it has done every change this output asked
    // for before the event, so only another's change differs from it.
    static void OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        if (eol != 0 || !info || !out->ready() ||
            info->index != pa_stream_get_index(out->stream_)) {
            return;
        }
        const pa_volume_t level = pa_cvolume_avg(&info->volume);
        const bool muted = info->mute != 0;
        if (level == out->level_ && muted == out->muted_) {
            return;
        }
        out->level_ = level;
        out->muted_ = muted;
        if (out->onVolume_) {
            out->onVolume_(out->volumeLocked());
        }
    }
    static void OnWritable(pa_stream*, size_t, void* self) {
        static_cast<PulseOutput*>(self)->feed();
    }
    static void OnDrained(pa_stream*, int success, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        if (success) {
            out->drainDone_ = true;
        }
        out->signal();
    }

    const int rate_;
    const int channels_;
    const StreamLabel label_;
    const size_t aheadFrames_;
    // Frames decoded ahead of the stream, a ring of aheadFrames_ frames:
    // held_ of them from the float at first_. Under the loop's lock.
    std::vector<float> ahead_;
    size_t first_ = 0;
    size_t held_ = 0;
    bool filling_ = true;  // the writer fills until full, then waits for half
    bool drainAsked_ = false;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // Under the loop's lock:
    bool lost_ = false;
    bool paused_ = true;
    bool drainDone_ = false;
    uint64_t written_ = 0;  // frames the server has been given
    uint64_t heard_ = 0;
    pa_volume_t level_ = PA_VOLUME_NORM;
    bool muted_ = false;  // in the mixer
    std::function<void(double)> onVolume_;

    std::mutex wakeLock_;
    std::condition_variable signalled_;
    bool woken_ = false;
    bool pending_ = false;  // a callback came since the last wait
    pa_operation* draining_ = nullptr;
    // The last attempt to connect: when it began and, once failed, why.
    std::optional<std::chrono::steady_clock::time_point> attempted_;
    std::string why_;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenPulseOutput(int rate, int channels, const StreamLabel& label,
                                             int waitMs, std::string* failure) {
    auto output = std::make_unique<PulseOutput>(rate, channels, label);
    if (!output->start(waitMs, failure)) {
        return nullptr;
    }
    return output;  // lost when the server did not answer: reconnect() goes on
}

}  // namespace platform
