#include "devices.h"

#include "platform/cd/cddevice.h"
#include "platform/media/mididevice.h"
#include "platform/media/mpvdevice.h"
#include "platform/media/soundengine.h"
#include "platform/mediaformats.h"
#include "platform/paths.h"

namespace platform {
namespace {

class SystemDevices : public MediaDeviceFactory {
public:
    std::unique_ptr<MediaDevice> open(TMPDeviceTypes type, const QString& fileName) override {
        if (type == TMPDeviceTypes::dtCDAudio) {
            return OpenCDAudioDevice();
        }
        const MediaFormat* format = FindMediaFormat(LowerFileExt(fileName));
        if (format && format->device == FormatDevice::Midi) {
            return OpenMidiDevice(fileName);
        }
        // Sound through the engine; video, and sound it cannot read, through libmpv.
        if (!format || !format->videoWindow) {
            if (auto device = OpenSoundEngineDevice(fileName)) {
                return device;
            }
        }
        return OpenMpvDevice(fileName);
    }
};

}  // namespace

std::unique_ptr<MediaDeviceFactory> CreateSystemDevices() {
    return std::make_unique<SystemDevices>();
}

}  // namespace platform
