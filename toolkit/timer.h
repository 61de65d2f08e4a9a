#pragma once
// A message-loop timer with Enabled, Interval and OnTimer. Intervals below
// 10 ms run at 10 ms, so a 1 ms timer ticks about 100 times a second and
// never becomes a busy loop. Ticks run on the GUI thread inside the guard.
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace platform {

class TTimer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TTimer)

public:
    static constexpr int kMinimumIntervalMs = 10;

    explicit TTimer(QObject* owner, int intervalMs = 1000, bool enabled = true);

    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int Interval() const { return intervalMs_; }
    void setInterval(int intervalMs);
    // The interval the timer really runs at.
    int effectiveIntervalMs() const {
        return intervalMs_ > 0 ? std::max(intervalMs_, kMinimumIntervalMs) : 0;
    }

    // For a timer that knows when its next tick matters: while enabled, the
    // next tick comes in ms (never sooner than the floor, never early)
    // instead of at the interval; negative: no tick until the next call or
    // until the timer is enabled again. The ticks after it go back to the
    // interval unless the tick asks again. Does nothing while disabled.
    void tickIn(int ms);
    // The delay the pending tick was set with; -1 when none is due.
    int scheduledMs() const { return timer_.isActive() ? timer_.interval() : -1; }

    std::function<void(QObject*)> OnTimer;

private:
    void update();

    QTimer timer_;
    int intervalMs_;
    bool enabled_;
    bool waiting_ = false;  // tickIn(-1): no tick until asked
};

}  // namespace platform
