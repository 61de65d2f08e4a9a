#pragma once
// For a scope, the address-space limit `ulimit -v` sets: what the process
// maps now plus some headroom. Does nothing under AddressSanitizer, whose
// shadow memory needs far more address space than any such limit allows.
#include <sys/resource.h>

#include <QFile>
#include <QRegularExpression>

#if defined(__SANITIZE_ADDRESS__)
#define OMP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMP_TEST_ASAN 1
#endif
#endif

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(qint64 headroomBytes) {
#ifndef OMP_TEST_ASAN
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &saved_) != 0) {
            return;
        }
        const auto m = QRegularExpression(QStringLiteral("VmSize:\\s*(\\d+) kB"))
                           .match(QString::fromLatin1(status.readAll()));
        if (!m.hasMatch()) {
            return;
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(m.captured(1).toLongLong() * 1024 + headroomBytes);
        active_ = setrlimit(RLIMIT_AS, &lowered) == 0;
#else
        (void)headroomBytes;
#endif
    }
    ~AddressSpaceLimit() {
        if (active_) {
            setrlimit(RLIMIT_AS, &saved_);
        }
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool active() const {
        return active_;
    }

private:
    rlimit saved_{};
    bool active_ = false;
};
