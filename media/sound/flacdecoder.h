#pragma once
// FLAC, native and in Ogg, decoded by libFLAC, past damage: a frame that
// fails its check plays as silence, a stretch where the decoder lost its
// way is found again at the next frame and played as the silence it
// leaves (each frame says where in the stream it belongs), so the length
// is the stream's own and the position keeps its time; the damage is said
// once on standard error. Made on any thread, then read by one thread at a
// time; owns the file. Raises nothing: OpenFlacDecoder says why it refuses
// a file.
#include <QString>
#include <memory>

#include "media/sound/audiooutput.h"

namespace platform {

// ogg: the FLAC stream is inside Ogg.
std::unique_ptr<PcmSource> OpenFlacDecoder(const QString& path, bool ogg, QString* failure);

}  // namespace platform
