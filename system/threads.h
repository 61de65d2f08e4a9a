#pragma once
// The program's threads: each is joined by its owner, or left to end by
// itself (a read stuck on a file system that doesn't answer, a preparation
// nobody takes, a libmpv handle being destroyed). A thread left is handed
// to one list here, which counts it until it ends and joins it then; no
// thread is ever detached.
//
// At the end of the program, after the settings are written, EndProgram()
// waits a bounded time for the threads left. When one still runs, the
// program ends at once (its streams flushed) without running the static
// destructors that the thread may still use.
//
// Any thread may start, wait for, join or leave a Thread; one Thread object
// is used by one thread at a time. A thread may leave its own Thread (a
// stream its thread frees when it is the last to hold it), never join it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// How long the program's end waits for the threads left.
constexpr std::chrono::milliseconds kLeftThreadsWait{500};

class Thread {
public:
    Thread() = default;
    // Runs body on a thread of its own; body and what it holds are gone
    // before the thread counts as ended.
    template <class F>
    explicit Thread(F body) : end_(std::make_shared<End>()) {
        thread_ = std::thread([end = end_, body = std::move(body)]() mutable {
            {
                F run = std::move(body);
                run();
            }
            end->markEnded();
        });
    }
    // Leaves a thread still joinable.
    ~Thread() { leave(); }
    Thread(Thread&& other) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool joinable() const { return thread_.joinable(); }
    // True once the body has ended, waiting up to timeout for it.
    bool awaitEnd(std::chrono::milliseconds timeout) const;
    // Waits for the end, however long it takes, and joins.
    void join();
    // Joins when the body ends within timeout, else leaves the thread;
    // true when joined.
    bool joinWithin(std::chrono::milliseconds timeout);
    // Hands the thread to the list of threads left to end by themselves.
    void leave();

    // The body's end, shared with the list once the thread is left.
    struct End {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        void markEnded();
    };

private:
    std::shared_ptr<End> end_;
    std::thread thread_;
};

// Starts body on a thread left from the start to end by itself.
template <class F>
void StartLeftThread(F body) {
    Thread(std::move(body)).leave();
}

// How many threads left are still running.
int LeftThreadsRunning();

// Waits up to timeout for every thread left to end, joining those that
// have; true when none runs any more.
bool AwaitLeftThreads(std::chrono::milliseconds timeout);

// The program's end, once its windows are gone and its settings written:
// returns status when every thread left has ended within kLeftThreadsWait;
// else flushes the C streams and ends the process with status, running no
// destructor.
int EndProgram(int status);

}  // namespace platform
