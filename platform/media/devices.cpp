#include "devices.h"

#include "platform/cd/cddevice.h"
#include "platform/media/mediafile.h"
#include "platform/media/mididevice.h"
#include "platform/media/mpvdevice.h"
#include "platform/media/soundengine.h"
#include "platform/mediainterface/mediaformats.h"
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
        // The engine's sound, and a type the table doesn't know, through the
        // engine; what it refuses, and the rest, through libmpv.
        // One deadline for the whole open, a fall-back to libmpv included.
        const QDeadlineTimer deadline(kMediaOpenTimeoutMs);
        if (!format || format->device == FormatDevice::Engine) {
            if (auto device = OpenSoundEngineDevice(fileName, deadline)) {
                return device;
            }
        }
        return OpenMpvDevice(fileName, deadline);
    }
};

}  // namespace

std::unique_ptr<MediaDeviceFactory> CreateSystemDevices() {
    return std::make_unique<SystemDevices>();
}

}  // namespace platform
