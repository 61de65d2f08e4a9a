// The silent output: frames are "heard" at the wall clock's pace, so
// positions, lengths and the end of a medium behave as they do with sound.
// It holds a fifth of a second ahead, as a sound server's buffer would.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "media/sound/audiooutput.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

class NullOutput : public AudioOutput {
public:
    NullOutput(int rate, int channels) : rate_(rate), ahead_(uint64_t(rate) / 5) { (void)channels; }

    // Room comes back as the clock runs: the wait ends when a quarter of
    // the buffer is free, so the writer wakes a few times a second. A
    // wake() ends it at once, also one that came before it began.
    size_t writable(int waitMs) override {
        std::unique_lock<std::mutex> hold(lock_);
        const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const uint64_t room = roomLocked();
            if (std::exchange(woken_, false) || room >= ahead_ / 4 || written_ == 0) {
                return size_t(room);
            }
            auto next = until;
            if (!paused_) {
                const uint64_t missing = ahead_ / 4 - room;
                next = std::min(
                    until, Clock::now() +
                               std::chrono::microseconds(missing * 1000000u / uint64_t(rate_) + 1));
            }
            // Until the clock has made the room, a wake(), or a cork, an
            // uncork or a flush changes what the clock gives.
            const uint64_t seen = changes_;
            changed_.wait_until(hold, next, [&] { return woken_ || changes_ != seen; });
            if (!woken_ && changes_ == seen && Clock::now() >= until) {
                return size_t(roomLocked());
            }
        }
    }

    void write(const float*, size_t frames) override {
        const std::lock_guard<std::mutex> hold(lock_);
        // After an underrun the clock starts again from what was written.
        if (!paused_ && playedLocked() >= written_) {
            base_ = written_;
            since_ = Clock::now();
        }
        written_ += frames;
    }

    void setPaused(bool paused) override {
        const std::lock_guard<std::mutex> hold(lock_);
        if (paused == paused_) {
            return;
        }
        base_ = playedLocked();
        since_ = Clock::now();
        paused_ = paused;
        ++changes_;
        changed_.notify_all();
    }

    void flush() override {
        const std::lock_guard<std::mutex> hold(lock_);
        written_ = 0;
        base_ = 0;
        since_ = Clock::now();
        ++changes_;
        changed_.notify_all();
    }

    void drain() override {}

    uint64_t played() override {
        const std::lock_guard<std::mutex> hold(lock_);
        return playedLocked();
    }

    bool drained() override {
        const std::lock_guard<std::mutex> hold(lock_);
        return playedLocked() >= written_;
    }

    bool lost() override { return false; }
    bool reconnect(int) override { return true; }

    void setVolume(double volume) override {
        const std::lock_guard<std::mutex> hold(lock_);
        volume_ = volume;
    }
    double volume() const override {
        const std::lock_guard<std::mutex> hold(lock_);
        return volume_;
    }

    void wake() override {
        const std::lock_guard<std::mutex> hold(lock_);
        woken_ = true;
        changed_.notify_all();
    }

private:
    uint64_t roomLocked() const {
        const uint64_t heard = playedLocked();
        return heard + ahead_ > written_ ? heard + ahead_ - written_ : 0;
    }

    uint64_t playedLocked() const {
        if (paused_) {
            return std::min(base_, written_);
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since_).count();
        return std::min(written_, base_ + uint64_t(elapsed) * uint64_t(rate_) / 1000000u);
    }

    const int rate_;
    const uint64_t ahead_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    uint64_t changes_ = 0;  // corks, uncorks and flushes: a waiting writer looks again
    uint64_t written_ = 0;
    uint64_t base_ = 0;
    Clock::time_point since_ = Clock::now();
    bool paused_ = true;
    bool woken_ = false;  // a wake() not yet seen by writable()
    double volume_ = 1.0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenNullOutput(int rate, int channels) {
    return std::make_unique<NullOutput>(rate, channels);
}

}  // namespace platform
