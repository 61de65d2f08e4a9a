#pragma once
// TCDEvents: the disc arrival and removal notifier of the main window.
//
// A DiscEventSource reports block-device events of the system; the real one
// is a libudev monitor of disks read through a QSocketNotifier on the GUI
// thread, and tests hand in their own. TCDEvents turns a "change" of an
// optical drive with media into AfterArrival and one without media into
// AfterRemove, passing the drive's device node ("/dev/sr0") where a drive
// letter once went; every other event is ignored. The handlers run
// inside the handler guard, so an error they raise goes to the default
// error box. Options.AutoRun switches the desktop's autorun of media on
// while the program runs; with Options.AutoReset the state recorded at
// creation is restored when the component is destroyed. GUI thread only;
// the component owns its source and its autorun switch.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AutorunSwitch;

struct DiscEvent {
    QString action;   // udev action: "change", "add", "remove", ...
    QString devnode;  // "/dev/sr0"
    bool isCdrom = false;
    bool hasMedia = false;
};

class DiscEventSource {
public:
    virtual ~DiscEventSource() = default;
    // Set by TCDEvents; called on the GUI thread for every event.
    std::function<void(const DiscEvent&)> OnEvent;

protected:
    void report(const DiscEvent& event) {
        if (OnEvent) {
            OnEvent(event);
        }
    }
};

// The udev monitor of the system's disks ("block"/"disk"). Without udev it
// is a source that never reports.
std::unique_ptr<DiscEventSource> CreateUdevDiscEventSource();

using TDeviceChangeEvent = std::function<void(QObject* Sender, const QString& FirstDriveLetter)>;

struct TCDEventsOptions {
    bool AutoRun = false;
    bool AutoReset = true;
};

class TCDEvents : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TCDEvents)

public:
    // Records the autorun state and listens to the udev source.
    explicit TCDEvents(QObject* owner, const QString& name = {});
    ~TCDEvents() override;

    TDeviceChangeEvent AfterArrival;
    TDeviceChangeEvent AfterRemove;

    const TCDEventsOptions& Options() const { return options_; }
    // Assigning AutoRun writes the desktop's switch at once.
    void setOptions(const TCDEventsOptions& options);

    // Replaces the source of events (tests).
    void setSource(std::unique_ptr<DiscEventSource> source);
    // Handles one event of the source.
    void deviceEvent(const DiscEvent& event);

private:
    std::unique_ptr<DiscEventSource> source_;
    std::unique_ptr<AutorunSwitch> autorun_;
    TCDEventsOptions options_;
};
