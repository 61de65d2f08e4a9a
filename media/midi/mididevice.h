#pragma once
// The MIDI sequencer device: a Standard MIDI File (or a RIFF RMID file)
// rendered by libfluidsynth with the General MIDI sound font into the sound
// engine's output, so one volume, one pause and one way of losing and
// finding the sound server serve MIDI and sound files alike. Lengths and
// positions are milliseconds from the file's own tempo map; the end is the
// file's last tick. Made by the system device factory on the GUI thread;
// owns its synthesizer and player through its sound stream. FluidSynth
// holds only the presets of the programs the song selects, and reads their
// samples when a channel selects them (songsoundfont.h). The file's read
// and the synthesizer's making run away from the windows, or ahead of the
// open as the engine's files are (soundengine.h). Raises EMCIDeviceError
// from OpenMidiDevice only.
#include <QDeadlineTimer>
#include <QString>
#include <memory>

#include "media/mediadevice.h"
#include "media/mediafile.h"

namespace platform {

class PreparedSoundOpen;  // soundengine.h

// Starts making the synthesizer for fileName ahead of its open, and plays
// it as soon as it is ready (the file given at launch). Returns at once.
std::shared_ptr<PreparedSoundOpen> PrepareMidiOpen(const QString& fileName);

// With a preparation of the same, unchanged file, takes what it made.
std::unique_ptr<MediaDevice> OpenMidiDevice(
    const QString& fileName, const QDeadlineTimer& deadline = QDeadlineTimer(kMediaOpenTimeoutMs),
    std::shared_ptr<PreparedSoundOpen> prepared = nullptr);

}  // namespace platform
