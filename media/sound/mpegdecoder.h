#pragma once
// MPEG audio (layers 1 to 3: .mp3, .mp2, and MPEG frames inside a WAV
// file) decoded by libmpg123, gapless (the encoder's delay and padding
// trimmed). The open scans the whole file, so the length is exact whatever
// the headers claim and a far seek needs no reading; it takes a few ms a
// minute of audio, so the sound engine runs it away from the windows. A
// stream whose rate or channels change midway is played in parts, one
// format each, converted to one (partedsource.h); damage between frames
// is skipped (mpegframes.h), and said once on standard error. Made
// on any thread, then read by one thread at a time; owns the file and the
// decoder. Raises nothing: OpenMpegDecoder says why it refuses a file.
#include <QString>
#include <memory>

#include "media/sound/audiooutput.h"

namespace platform {

std::unique_ptr<PcmSource> OpenMpegDecoder(const QString& path, QString* failure);

}  // namespace platform
