/*
 * Counts the opens under way and holds back requests until the outermost scope ends, whose
 * destructor has the message loop run the queue.
 */
#include "openwait.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

namespace platform {
namespace {

int gDepth = 0;
std::vector<std::function<void()>> gQueued;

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
        std::vector<std::function<void()>> queued;
        // Emptied first, or WhenNotOpening() would queue every request again.
        queued.swap(gQueued);
        for (auto& f : queued) {
            WhenNotOpening(std::move(f));
        }
    });
}

void WhenNotOpening(std::function<void()> f) {
    // A waiting queue also holds back new requests, which keeps their order.
    if (gDepth > 0 || !gQueued.empty()) {
        gQueued.push_back(std::move(f));
        return;
    }
    f();
}

}  // namespace platform
