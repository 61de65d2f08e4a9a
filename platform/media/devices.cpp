#include "devices.h"

#include "platform/cd/cddevice.h"
#include "platform/media/mididevice.h"
#include "platform/media/mpvdevice.h"
#include "platform/paths.h"

namespace platform {
namespace {

class SystemDevices : public MediaDeviceFactory {
public:
    std::unique_ptr<MediaDevice> open(TMPDeviceTypes type, const QString& fileName) override {
        if (type == TMPDeviceTypes::dtCDAudio) {
            return OpenCDAudioDevice();
        }
        const QString ext = LowerFileExt(fileName);
        if (ext == QLatin1String(".mid") || ext == QLatin1String(".rmi")) {
            return OpenMidiDevice(fileName);
        }
        return OpenMpvDevice(fileName);
    }
};

}  // namespace

std::unique_ptr<MediaDeviceFactory> CreateSystemDevices() {
    return std::make_unique<SystemDevices>();
}

}  // namespace platform
