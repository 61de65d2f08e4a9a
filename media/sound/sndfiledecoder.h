#pragma once
// WAV (PCM, float, ADPCM, A-law, µ-law, GSM), AIFF and AIFF-C and AU/SND
// decoded by libsndfile, which seeks them sample-exactly. Made on any
// thread, then read by one thread at a time; owns the file. Raises
// nothing: OpenSndfileDecoder says why it refuses a file.
#include <QString>
#include <memory>

#include "media/sound/audiooutput.h"

namespace platform {

std::unique_ptr<PcmSource> OpenSndfileDecoder(const QString& path, QString* failure);

}  // namespace platform
