/*
 * Turns udev netlink messages about disks into calls of the disc handlers. The socket notifier
 * wakes receive(), which copies one device's data into a DiscEvent and reports it through OnEvent
 * to deviceEvent(), where the handler is chosen. The autorun switch is apart from this path:
 * setOptions() writes it, and the destructor may restore it.
 */
#include "cdevents.h"

#include <libudev.h>

#include <QSocketNotifier>

#include "autorun.h"
#include "toolkit/guard.h"

namespace {

class UdevDiscEventSource : public DiscEventSource {
public:
    UdevDiscEventSource() {
        udev_ = udev_new();
        if (!udev_) {
            return;
        }
        // The "udev" group delivers events after the udev rules have run, so the ID_CDROM
        // properties read in receive() are already set.
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_) {
            return;
        }
        // Set before receiving is enabled, because that call installs the filter on the socket.
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", "disk");
        if (udev_monitor_enable_receiving(monitor_) < 0) {
            return;
        }
        const int fd = udev_monitor_get_fd(monitor_);
        if (fd < 0) {
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { receive(); });
    }

    ~UdevDiscEventSource() override {
        // The notifier watches a descriptor the monitor owns, so it goes before the monitor.
        notifier_.reset();
        if (monitor_) {
            udev_monitor_unref(monitor_);
        }
        if (udev_) {
            udev_unref(udev_);
        }
    }

private:
    static bool property(udev_device* device, const char* name) {
        const char* value = udev_device_get_property_value(device, name);
        // An absent property counts as false, as does any value but "1".
        return value && QByteArray(value) == "1";
    }

    void receive() {
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) {
            return;
        }
        DiscEvent event;
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        event.action = QString::fromLatin1(action ? action : "");
        event.devnode = QString::fromLocal8Bit(node ? node : "");
        event.isCdrom = property(device, "ID_CDROM");
        event.hasMedia = property(device, "ID_CDROM_MEDIA");
        // The action and node strings belong to the device, so it is released only after they are
        // copied.
        udev_device_unref(device);
        report(event);
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<DiscEventSource> CreateUdevDiscEventSource() {
    return std::make_unique<UdevDiscEventSource>();
}

TCDEvents::TCDEvents(QObject* owner, const QString& name)
    : QObject(owner), autorun_(std::make_unique<AutorunSwitch>()) {
    setObjectName(name);
    setSource(CreateUdevDiscEventSource());
}

TCDEvents::~TCDEvents() {
    // The source's callback holds this object, so it goes first.
    source_.reset();
    if (options_.AutoReset) {
        autorun_->restore();
    }
}

void TCDEvents::setOptions(const TCDEventsOptions& options) {
    // Compared before the overwrite; AutoRun starts false, so assigning false at first writes
    // nothing.
    const bool autoRunChanged = options.AutoRun != options_.AutoRun;
    options_ = options;
    if (autoRunChanged) {
        autorun_->setAutoRun(options_.AutoRun);
    }
}

void TCDEvents::setSource(std::unique_ptr<DiscEventSource> source) {
    source_ = std::move(source);
    if (source_) {
        source_->OnEvent = [this](const DiscEvent& event) { deviceEvent(event); };
    }
}

void TCDEvents::deviceEvent(const DiscEvent& event) {
    if (!event.isCdrom || event.action != QStringLiteral("change")) {
        return;
    }
    // A "change" with ID_CDROM=1 but no ID_CDROM_MEDIA, as from an emptied drive, picks
    // AfterRemove.
    const TDeviceChangeEvent& handler = event.hasMedia ? AfterArrival : AfterRemove;
    if (handler) {
        platform::Guard([&] { handler(this, event.devnode); });
    }
}
