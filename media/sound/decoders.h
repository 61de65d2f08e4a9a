#pragma once
// The sound engine's decoders and the choice among them. The file's first
// bytes (mediacontent.h) say what it holds, whatever its name: MPEG audio
// goes to libmpg123, FLAC (native or in Ogg) to libFLAC, Ogg Vorbis to
// libvorbisfile and Opus to libopusfile (which read every link of a
// chained stream); WAV, AIFF and AU to libsndfile; a WAV that libsndfile refuses, and content that
// nothing recognises, is tried by libsndfile and libmpg123 in turn. Any thread; raises nothing.
#include <QString>
#include <memory>

#include "media/mediacontent.h"
#include "media/sound/audiooutput.h"

namespace platform {

struct DecoderChoice {
    std::unique_ptr<PcmSource> source;  // null when no decoder of the engine reads the file
    MediaContent content = MediaContent::Unknown;
    // Why each decoder tried refused the file, for the log.
    QString failure;
};

DecoderChoice OpenDecoder(const QString& path);

// A decoder of the engine is made for content (for Unknown, none is,
// though the open tries them).
bool EngineDecodes(MediaContent content);

}  // namespace platform
