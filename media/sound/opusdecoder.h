#pragma once
// Ogg Opus decoded by libopusfile at 48 kHz, every link of a chained
// stream with its own channels, played as one (partedsource.h): the length
// is the links' lengths together. A stretch lost to damage is played as
// the silence it leaves, so the position keeps the stream's own time, and
// said once on standard error. Made on any thread, then read by one
// thread at a time; owns the file. Raises nothing: OpenOpusDecoder says
// why it refuses a file.
#include <QString>
#include <memory>

#include "media/sound/audiooutput.h"

namespace platform {

std::unique_ptr<PcmSource> OpenOpusDecoder(const QString& path, QString* failure);

}  // namespace platform
