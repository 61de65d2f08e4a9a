#pragma once
// The sound engine's two ends for tests of the stream alone. FakeSource is
// a medium whose every sample is its frame's number, so what reaches the
// output says where the source was read; its reads can be held, as a read
// of a file system that does not answer is. FakeOutput is a sound server
// whose clock the test moves: a frame is heard only when the test says so,
// and the server can go away and come back. Each keeps its state in a
// shared part the test holds, which outlives the fake (a stream left to
// end by itself frees its ends later).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/sound/audiooutput.h"

namespace fakes {

using std::chrono::milliseconds;

struct SourceState {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t at = 0;         // the next frame a read gives
    bool readToEnd = false;  // a read has found the end
    bool holdReads = false;  // reads block until released
    bool readHeld = false;   // a read is blocked now
    bool freed = false;      // the source has been destroyed

    // Waits until pred holds, up to a time no test should reach; false if it never did.
    template <class Pred>
    bool await(std::unique_lock<std::mutex>& hold, Pred pred) {
        return changed.wait_for(hold, std::chrono::seconds(5), pred);
    }
};

class FakeSource : public platform::PcmSource {
public:
    FakeSource(std::shared_ptr<SourceState> state, int rate, uint64_t frames)
        : state_(std::move(state)), rate_(rate), frames_(frames) {}
    ~FakeSource() override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->freed = true;
        state_->changed.notify_all();
    }
    FakeSource(const FakeSource&) = delete;
    FakeSource& operator=(const FakeSource&) = delete;

    int rate() const override { return rate_; }
    int channels() const override { return 1; }
    uint64_t frames() const override { return frames_; }

    size_t read(float* out, size_t count) override {
        std::unique_lock<std::mutex> hold(state_->lock);
        if (state_->holdReads) {
            state_->readHeld = true;
            state_->changed.notify_all();
            state_->changed.wait(hold, [this] { return !state_->holdReads; });
            state_->readHeld = false;
        }
        const uint64_t n = std::min<uint64_t>(count, frames_ - state_->at);
        for (uint64_t i = 0; i < n; ++i) {
            out[i] = float(state_->at + i);
        }
        state_->at += n;
        if (n == 0) {
            state_->readToEnd = true;
        }
        state_->changed.notify_all();
        return size_t(n);
    }

    bool seek(uint64_t frame) override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        if (frame > frames_) {
            return false;
        }
        state_->at = frame;
        state_->readToEnd = false;
        state_->changed.notify_all();
        return true;
    }

private:
    std::shared_ptr<SourceState> state_;
    const int rate_;
    const uint64_t frames_;
};

struct OutputState {
    std::mutex lock;
    std::condition_variable changed;
    size_t capacity = 400;       // frames the server holds ahead of what is heard
    std::vector<float> written;  // every sample since the last flush (or new stream)
    uint64_t heard = 0;          // of written
    bool corked = true;
    bool woken = false;
    bool drainAsked = false;
    bool lost = false;
    bool serverUp = true;  // a reconnect finds the server
    int flushes = 0;
    int reconnects = 0;
    int writableWaits = 0;  // writable() calls that found no room and waited

    size_t held() const { return written.size() - size_t(heard); }

    // The server's clock: up to frames of what it holds are heard, unless it
    // is corked or gone.
    void hear(uint64_t frames) {
        if (corked || lost) {
            return;
        }
        heard += std::min<uint64_t>(frames, held());
        changed.notify_all();
    }

    template <class Pred>
    bool await(std::unique_lock<std::mutex>& hold, Pred pred) {
        return changed.wait_for(hold, std::chrono::seconds(5), pred);
    }
};

class FakeOutput : public platform::AudioOutput {
public:
    explicit FakeOutput(std::shared_ptr<OutputState> state) : state_(std::move(state)) {}

    // Room comes back only as the test moves the clock; waits as a real
    // server's output does, ended by wake(), a loss or room.
    size_t writable(int waitMs) override {
        std::unique_lock<std::mutex> hold(state_->lock);
        OutputState& s = *state_;
        if (!s.woken && !s.lost && s.held() >= s.capacity) {
            ++s.writableWaits;
            s.changed.notify_all();
            s.changed.wait_for(hold, milliseconds(waitMs),
                               [&s] { return s.woken || s.lost || s.held() < s.capacity; });
        }
        if (s.woken || s.lost) {
            s.woken = false;
            return 0;
        }
        return s.capacity - std::min(s.capacity, s.held());
    }

    void write(const float* pcm, size_t frames) override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->lost) {
            return;
        }
        state_->written.insert(state_->written.end(), pcm, pcm + frames);
        state_->changed.notify_all();
    }

    void setPaused(bool paused) override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->corked = paused;
        state_->changed.notify_all();
    }

    void flush() override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->written.clear();
        state_->heard = 0;
        state_->drainAsked = false;
        ++state_->flushes;
        state_->changed.notify_all();
    }

    void drain() override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->drainAsked = true;
    }

    uint64_t played() override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        return state_->heard;
    }

    bool drained() override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        return state_->held() == 0;
    }

    bool lost() override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        return state_->lost;
    }

    // Waits up to waitMs for the server; found, a new stream: corked and empty.
    bool reconnect(int waitMs) override {
        std::unique_lock<std::mutex> hold(state_->lock);
        OutputState& s = *state_;
        if (!s.changed.wait_for(hold, milliseconds(waitMs), [&s] { return s.serverUp; })) {
            return false;
        }
        s.lost = false;
        s.written.clear();
        s.heard = 0;
        s.corked = true;
        s.drainAsked = false;
        ++s.reconnects;
        s.changed.notify_all();
        return true;
    }

    void setVolume(double volume) override { volume_ = volume; }
    double volume() const override { return volume_; }

    void wake() override {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->woken = true;
        state_->changed.notify_all();
    }

private:
    std::shared_ptr<OutputState> state_;
    double volume_ = 1.0;
};

}  // namespace fakes
