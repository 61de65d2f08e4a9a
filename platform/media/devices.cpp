#include "devices.h"

#include "platform/errors.h"

namespace platform {
namespace {

class SystemDevices : public MediaDeviceFactory {
public:
    std::unique_ptr<MediaDevice> open(TMPDeviceTypes, const QString&) override {
        throw EMCIDeviceError(
            QStringLiteral("The specified device is not open or is not recognized by MCI"));
    }
};

}  // namespace

std::unique_ptr<MediaDeviceFactory> CreateSystemDevices() {
    return std::make_unique<SystemDevices>();
}

}  // namespace platform
