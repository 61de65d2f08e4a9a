#pragma once
// A disc event source for tests: the test reports the events a udev monitor
// would see.
#include "cd/cdevents.h"

class FakeDiscEventSource : public DiscEventSource {
public:
    void send(const QString& action, const QString& devnode, bool isCdrom, bool hasMedia) {
        report({action, devnode, isCdrom, hasMedia});
    }
    void insert(const QString& devnode = QStringLiteral("/dev/sr0")) {
        send(QStringLiteral("change"), devnode, true, true);
    }
    void remove(const QString& devnode = QStringLiteral("/dev/sr0")) {
        send(QStringLiteral("change"), devnode, true, false);
    }
};
