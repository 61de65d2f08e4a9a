#include "devices.h"

#include "cd/cddevice.h"
#include "media/mediafile.h"
#include "media/mediaformats.h"
#include "media/midi/mididevice.h"
#include "media/mpv/mpvdevice.h"
#include "media/sound/soundengine.h"
#include "system/paths.h"

namespace platform {
namespace {

// The engine's sound, and a type the table doesn't know, go to the engine.
bool ForTheEngine(const MediaFormat* format) {
    return !format || format->device == FormatDevice::Engine;
}

// The files whose open is prepared ahead: the engine's and MIDI.
bool Prepared(const MediaFormat* format) {
    return ForTheEngine(format) || format->device == FormatDevice::Midi;
}

class SystemDevices : public MediaDeviceFactory {
public:
    std::unique_ptr<MediaDevice> open(TMPDeviceTypes type, const QString& fileName) override {
        // The first open takes the preparation or drops it, whatever it opens.
        hinted_ = true;
        std::shared_ptr<PreparedSoundOpen> prepared = std::move(prepared_);
        const MediaFormat* format =
            type == TMPDeviceTypes::dtCDAudio ? nullptr : FindMediaFormat(LowerFileExt(fileName));
        if (type == TMPDeviceTypes::dtCDAudio || !Prepared(format)) {
            prepared.reset();
        }
        if (type == TMPDeviceTypes::dtCDAudio) {
            return OpenCDAudioDevice();
        }
        // One deadline for the whole open, a fall-back to libmpv included.
        const QDeadlineTimer deadline(kMediaOpenTimeoutMs);
        if (format && format->device == FormatDevice::Midi) {
            return OpenMidiDevice(fileName, deadline, std::move(prepared));
        }
        // What the engine refuses, and the rest, through libmpv.
        if (ForTheEngine(format)) {
            if (auto device = OpenSoundEngineDevice(fileName, deadline, std::move(prepared))) {
                return device;
            }
        }
        return OpenMpvDevice(fileName, deadline);
    }

    // The engine's files and MIDI: libmpv is not prepared.
    void prepare(const QString& fileName) override {
        if (hinted_ || fileName.isEmpty()) {
            return;
        }
        hinted_ = true;
        const MediaFormat* format = FindMediaFormat(LowerFileExt(fileName));
        if (format && format->device == FormatDevice::Midi) {
            prepared_ = PrepareMidiOpen(fileName);
        } else if (ForTheEngine(format)) {
            prepared_ = PrepareSoundEngineOpen(fileName);
        }
    }

private:
    bool hinted_ = false;  // a hint, or an open, has come: no more hints count
    std::shared_ptr<PreparedSoundOpen> prepared_;
};

}  // namespace

std::unique_ptr<MediaDeviceFactory> CreateSystemDevices() {
    return std::make_unique<SystemDevices>();
}

}  // namespace platform
