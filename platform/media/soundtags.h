#pragma once
// The tags of a sound file the engine plays, as libsndfile reads them
// (ID3 of MPEG audio, RIFF INFO, FLAC and Vorbis comments, AIFF names),
// and the cover of an ID3v2 tag. Any thread (the engine reads them away
// from the windows); reads with bounds; raises nothing.
#include <QString>

#include "platform/mediadevice.h"

namespace platform {

MediaTags ReadSoundTags(const QString& path);

}  // namespace platform
