/*
 * Keeps requests off the player while an open waits. AwaitPainting() alternates short steps of
 * waiting with event processing, and holds an OpenWaitScope meanwhile; a request delivered by
 * those events finds gDepth above 0 and lands in gQueued. The end of the outermost scope schedules
 * the queue to run from the event loop.
 */
#include "openwait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Neither is guarded by a lock: only the GUI thread may touch them.
int gDepth = 0;
std::vector<std::function<void()>> gQueued;
// Inside AwaitPainting's processing of events on the GUI thread.
int gPainting = 0;

struct Painting {
    Painting() { ++gPainting; }
    ~Painting() { --gPainting; }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
};

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() &&
           QAbstractEventDispatcher::instance() != nullptr;
}

}  // namespace

OpenWaitScope::OpenWaitScope() {
    ++gDepth;
}

OpenWaitScope::~OpenWaitScope() {
    if (--gDepth > 0 || gQueued.empty()) {
        return;
    }
    // After the open's own caller has gone on: what waited comes next.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // The swap empties gQueued, or WhenNotOpening() would queue each again instead of running
        // it. If another open is under way by now, they do go back and wait for its end.
        std::vector<std::function<void()>> queued;
        queued.swap(gQueued);
        for (auto& f : queued) {
            WhenNotOpening(std::move(f));
        }
    });
}

void WhenNotOpening(std::function<void()> f) {
    // The second test covers the time between an open's end and the timer: a new request must not
    // overtake those waiting.
    if (gDepth > 0 || !gQueued.empty()) {
        gQueued.push_back(std::move(f));
        return;
    }
    f();
}

void CheckNotInsidePaintingWait(const char* operation) {
#ifndef NDEBUG
    if (gPainting > 0) {
        std::fprintf(stderr,
                     "orvids-media-player: the player's %s started inside an open's painting "
                     "wait; a request from outside the player goes through WhenNotOpening()\n",
                     operation);
        std::abort();
    }
#else
    (void)operation;
#endif
}

bool AwaitPainting(const QDeadlineTimer& deadline, const std::function<bool(int waitMs)>& step) {
    const bool gui = OnGuiThread();
    // Other threads take no scope, as the counter belongs to the GUI thread.
    std::optional<OpenWaitScope> waiting;
    if (gui) {
        waiting.emplace();
    }
    constexpr auto kFlags = QEventLoop::ExcludeUserInputEvents |
                            QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    QElapsedTimer sincePaint;
    sincePaint.start();
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            return false;
        }
        if (gui && sincePaint.elapsed() >= kRepaintEveryMs) {
            const Painting painting;
            QCoreApplication::processEvents(kFlags);
            sincePaint.start();
        }
        // A deadline that never passes reads -1.
        const qint64 slice = gui || left < 0 ? kRepaintEveryMs : left;
        // On the GUI thread, 1000 ms left gives a step of 15 and 6 left gives 6; another thread
        // waits the whole 1000 at once. Without a deadline both take 15.
        const int waitMs = int(left < 0 ? slice : std::min(left, slice));
        if (step(waitMs)) {
            return true;
        }
    }
}

}  // namespace platform
