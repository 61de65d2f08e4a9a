#pragma once
// The real media devices of the system, chosen by device type and
// extension: libmpv for files, libfluidsynth for MIDI, the CD audio device.
#include <memory>

#include "platform/mediainterface/mediadevice.h"

namespace platform {

std::unique_ptr<MediaDeviceFactory> CreateSystemDevices();

}  // namespace platform
