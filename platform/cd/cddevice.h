#pragma once
// The CD audio device: the default optical drive (or the drive or disc
// image named by ORVIDS_CD_DEVICE), its table of contents through libcdio,
// playback through libmpv cdda://, positions in TMSF.
#include <memory>

#include "player/mediadevice.h"

namespace platform {

// Raises EMCIDeviceError with a clear text ("no CD drive", "no disc").
std::unique_ptr<MediaDevice> OpenCDAudioDevice();

}  // namespace platform
