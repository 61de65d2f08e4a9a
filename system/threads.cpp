#include "threads.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// The threads left to end by themselves. The list is never destroyed: a
// thread left may mark its end while the program ends.
struct LeftThreads {
    // Guards threads. Taken alone, or before a thread's End::lock (never
    // after it).
    std::mutex lock;
    // Notified, under lock, when a thread left ends.
    std::condition_variable oneEnded;
    struct Left {
        std::shared_ptr<Thread::End> end;
        std::thread thread;
    };
    std::vector<Left> threads;

    static LeftThreads& instance() {
        static auto* const left = new LeftThreads;
        return *left;
    }

    // Those of threads that have ended, taken out of the list to be joined
    // outside the lock. lock held.
    std::vector<Left> takeEnded() {
        std::vector<Left> ended;
        for (auto it = threads.begin(); it != threads.end();) {
            if (hasEnded(*it->end)) {
                ended.push_back(std::move(*it));
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
        return ended;
    }

    bool allEnded() {
        for (const Left& left : threads) {
            if (!hasEnded(*left.end)) {
                return false;
            }
        }
        return true;
    }

    static bool hasEnded(Thread::End& end) {
        const std::lock_guard<std::mutex> hold(end.lock);
        return end.done;
    }

    static void join(std::vector<Left>& ended) {
        for (Left& left : ended) {
            left.thread.join();
        }
    }
};

}  // namespace

void Thread::End::markEnded() {
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
        ended.notify_all();
    }
    // After the End's lock is let go: the list's lock is never taken after it.
    LeftThreads& left = LeftThreads::instance();
    const std::lock_guard<std::mutex> hold(left.lock);
    left.oneEnded.notify_all();
}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        leave();
        end_ = std::move(other.end_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

bool Thread::awaitEnd(std::chrono::milliseconds timeout) const {
    if (!end_) {
        return true;
    }
    std::unique_lock<std::mutex> hold(end_->lock);
    return end_->ended.wait_for(hold, timeout, [this] { return end_->done; });
}

void Thread::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
    end_.reset();
}

bool Thread::joinWithin(std::chrono::milliseconds timeout) {
    if (!thread_.joinable()) {
        return true;
    }
    if (awaitEnd(timeout)) {
        join();
        return true;
    }
    leave();
    return false;
}

void Thread::leave() {
    if (!thread_.joinable()) {
        end_.reset();
        return;
    }
    LeftThreads& left = LeftThreads::instance();
    std::vector<LeftThreads::Left> ended;
    {
        const std::lock_guard<std::mutex> hold(left.lock);
        ended = left.takeEnded();
        left.threads.push_back({std::move(end_), std::move(thread_)});
    }
    LeftThreads::join(ended);
}

int LeftThreadsRunning() {
    LeftThreads& left = LeftThreads::instance();
    const std::lock_guard<std::mutex> hold(left.lock);
    int running = 0;
    for (const LeftThreads::Left& one : left.threads) {
        running += LeftThreads::hasEnded(*one.end) ? 0 : 1;
    }
    return running;
}

bool AwaitLeftThreads(std::chrono::milliseconds timeout) {
    LeftThreads& left = LeftThreads::instance();
    std::vector<LeftThreads::Left> ended;
    bool none;
    {
        std::unique_lock<std::mutex> hold(left.lock);
        left.oneEnded.wait_for(hold, timeout, [&left] { return left.allEnded(); });
        ended = left.takeEnded();
        none = left.threads.empty();
    }
    LeftThreads::join(ended);
    return none;
}

int EndProgram(int status) {
    if (AwaitLeftThreads(kLeftThreadsWait)) {
        return status;
    }
    std::fprintf(stderr,
                 "orvids-media-player: %d thread(s) left to end by themselves still run; the "
                 "program ends without them\n",
                 LeftThreadsRunning());
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace platform
