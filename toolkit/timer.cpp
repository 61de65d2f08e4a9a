/*
 * Drives one QTimer in two modes: repeating and coarse at the interval, or single-shot and precise
 * for a tick asked for by tickIn. A changed interval or enabled state restarts it through
 * update(), which also drops a pending tickIn request.
 */
#include "timer.h"

#include <QPointer>
#include <algorithm>

#include "guard.h"

namespace platform {

TTimer::TTimer(QObject* owner, int intervalMs, bool enabled)
    : QObject(owner), intervalMs_(intervalMs), enabled_(enabled) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        // OnTimer may delete this timer, so members are read afterwards only while self is set.
        const QPointer<TTimer> self(this);
        if (OnTimer) {
            Guard([this] { OnTimer(this); });
        }
        // A tick asked for by tickIn runs once; then the interval again,
        // unless the tick asked for the next one.
        if (self && enabled_ && !waiting_ && !timer_.isActive()) {
            update();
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

void TTimer::tickIn(int ms) {
    if (!enabled_) {
        return;
    }
    timer_.stop();
    waiting_ = ms < 0;
    if (!waiting_) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        // With the floor of 10, tickIn(3) and tickIn(0) both wait 10 ms.
        timer_.start(std::max(ms, kMinimumIntervalMs));
    }
}

void TTimer::update() {
    timer_.stop();
    waiting_ = false;
    timer_.setSingleShot(false);
    timer_.setTimerType(Qt::CoarseTimer);
    if (enabled_ && intervalMs_ > 0) {
        timer_.start(std::max(intervalMs_, kMinimumIntervalMs));
    }
}

}  // namespace platform
