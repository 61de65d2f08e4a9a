#pragma once
// The real media devices of the system, chosen by device type and
// extension: the sound engine for sound files, libmpv for video and what
// the engine refuses, libfluidsynth for MIDI, the CD audio device. A sound
// or MIDI file hinted with prepare() starts opening ahead, and playing as
// soon as it is ready (soundengine.h).
#include <memory>

#include "media/mediadevice.h"

namespace platform {

std::unique_ptr<MediaDeviceFactory> CreateSystemDevices();

}  // namespace platform
