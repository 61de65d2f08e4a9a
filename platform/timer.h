#pragma once
// A message-loop timer in the manner of the design's TTimer: Enabled,
// Interval and OnTimer. Intervals below 10 ms run at 10 ms, as on the
// original platform, so a 1 ms timer ticks about 100 times a second and
// never becomes a busy loop. Ticks run on the GUI thread inside the guard.
#include <QObject>
#include <QTimer>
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
    int effectiveIntervalMs() const { return timer_.interval(); }

    std::function<void(QObject*)> OnTimer;

private:
    void update();

    QTimer timer_;
    int intervalMs_;
    bool enabled_;
};

}  // namespace platform
