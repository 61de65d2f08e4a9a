#pragma once
// The MIDI sequencer device: a Standard MIDI File (or a RIFF RMID file)
// played by libfluidsynth with the General MIDI sound font. Lengths and
// positions are milliseconds from the file's own tempo map; the end is the
// file's last tick. Made by the system device factory on the GUI thread;
// owns its synthesizer, player and audio driver. Raises EMCIDeviceError
// from OpenMidiDevice only.
#include <QString>
#include <memory>

#include "platform/mediadevice.h"

namespace platform {

std::unique_ptr<MediaDevice> OpenMidiDevice(const QString& fileName);

}  // namespace platform
