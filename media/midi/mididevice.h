#pragma once
// The MIDI sequencer device: a Standard MIDI File (or a RIFF RMID file)
// rendered by libfluidsynth with the General MIDI sound font into the sound
// engine's output, so one volume, one pause and one way of losing and
// finding the sound server serve MIDI and sound files alike. Lengths and
// positions are milliseconds from the file's own tempo map; the end is the
// file's last tick. Made by the system device factory on the GUI thread;
// owns its synthesizer and player through its sound stream. Raises
// EMCIDeviceError from OpenMidiDevice only.
#include <QString>
#include <memory>

#include "media/mediadevice.h"

namespace platform {

std::unique_ptr<MediaDevice> OpenMidiDevice(const QString& fileName);

}  // namespace platform
