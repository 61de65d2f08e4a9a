/*
 * Keeps a QTimer in step with two settings: each setter stores a changed value and has update()
 * stop the timer and start it again if it should run.
 */
#include "timer.h"

#include <algorithm>

#include "guard.h"

namespace platform {

TTimer::TTimer(QObject* owner, int intervalMs, bool enabled)
    : QObject(owner), intervalMs_(intervalMs), enabled_(enabled) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer) {
            Guard([this] { OnTimer(this); });
        }
    });
    update();
}

void TTimer::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        update();
    }
}

void TTimer::setInterval(int intervalMs) {
    if (intervalMs != intervalMs_) {
        intervalMs_ = intervalMs;
        update();
    }
}

void TTimer::update() {
    timer_.stop();
    // An interval of zero or less keeps the timer stopped even while enabled.
    if (enabled_ && intervalMs_ > 0) {
        timer_.start(std::max(intervalMs_, kMinimumIntervalMs));
    }
}

}  // namespace platform
