#pragma once
// While a device's open waits with the windows painting (the user's input
// held back), requests that other threads post to the GUI thread, D-Bus
// calls among them, are still delivered. Those that would act on the player
// go through WhenNotOpening(): run at once, or queued and run in order
// once the open is over.
//
// AwaitPainting() is that wait; AwayFromWindows() runs a call that may
// block (a read of a user's file, a decoder's scan) on a thread of its own
// under it. Both may be called from any thread: away from the GUI thread
// they only wait.
#include <QDeadlineTimer>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "system/threads.h"

namespace platform {

// How often the windows repaint while an open waits.
constexpr int kRepaintEveryMs = 15;

// Marks an open under way for its lifetime; scopes nest. GUI thread only.
class OpenWaitScope {
public:
    OpenWaitScope();
    ~OpenWaitScope();
    OpenWaitScope(const OpenWaitScope&) = delete;
    OpenWaitScope& operator=(const OpenWaitScope&) = delete;
};

// Runs f now, or after the open under way has ended (from the message loop).
// GUI thread only.
void WhenNotOpening(std::function<void()> f);

// Called as each of the player's operations starts. In debug builds, one
// that starts inside a painting wait (from an event the wait delivered,
// not through WhenNotOpening) aborts, naming operation. Nothing in
// release builds.
void CheckNotInsidePaintingWait(const char* operation);

// Calls step(waitMs) until it returns true or the deadline passes; step
// blocks for at most waitMs waiting for what it waits on. On the GUI
// thread, between steps, the windows repaint: its events are processed
// except user input, socket notifiers (the hand-over socket's requests
// wait in the socket) and timers, and an OpenWaitScope is held. Returns
// false when the deadline passed first. What step raises passes through.
bool AwaitPainting(const QDeadlineTimer& deadline, const std::function<bool(int waitMs)>& step);

// Runs work on a thread of its own and awaits its end as AwaitPainting
// does. Returns work's result, or nullopt when the deadline passed first:
// the thread is then left to end by itself (a read stuck in a file system
// that doesn't answer; threads.h counts it) and its result is dropped. What work
// raises is raised here. work must own what it uses.
template <class T>
std::optional<T> AwayFromWindows(const QDeadlineTimer& deadline, std::function<T()> work) {
    struct Shared {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::optional<T> result;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    StartLeftThread([shared, work = std::move(work)]() mutable {
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->result = std::move(result);
        shared->error = error;
        shared->done = true;
        shared->ended.notify_all();
    });
    const bool ended = AwaitPainting(deadline, [&shared](int waitMs) {
        std::unique_lock<std::mutex> hold(shared->lock);
        return shared->ended.wait_for(hold, std::chrono::milliseconds(waitMs),
                                      [&shared] { return shared->done; });
    });
    if (!ended) {
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> hold(shared->lock);
    if (shared->error) {
        std::rethrow_exception(shared->error);
    }
    return std::move(shared->result);
}

}  // namespace platform
