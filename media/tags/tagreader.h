#pragma once
// A media file's tags and cover picture, read through TagLib for every
// format it knows: ID3v1 and ID3v2 (MP3, MP2, WAV, AIFF, FLAC), FLAC and
// Vorbis comments (FLAC, Ogg Vorbis, Opus), MP4 atoms (M4A, MP4), APE,
// RIFF INFO (WAV) and ASF (WMA). The cover is the front cover, else the
// first picture, of an ID3v2 APIC frame, a FLAC or Ogg picture block, an
// MP4 `covr` atom or an ASF WM/Picture; after those, the pictures an ASF
// or Matroska file holds outside its tags (containerpictures.h): a
// one-frame picture stream, a Matroska image attachment ("cover.*" the
// front cover). A Matroska file's cover is read though its tags are not.
//
// It reads outside files: no single read of the file is larger than
// kMaxTagReadBytes, so a tag or a picture that claims more than that is
// left unread. A file it cannot read
// has no tags. Raises nothing; any thread.
#include <QString>
#include <cstddef>

#include "media/mediadevice.h"

namespace platform {

inline constexpr size_t kMaxTagReadBytes = size_t(32) << 20;

MediaTags ReadFileTags(const QString& path);

// Whether a file's video streams are all covers: one-frame pictures of an
// ASF or Matroska file (what ffmpeg writes for an attached picture), which
// are no video. False for a file without video or one it cannot read.
// Raises nothing; any thread.
bool VideoIsCoversOnly(const QString& path);

// The usual file name extension, without its dot, for a picture's media
// type ("jpg", "png", ...; "img" for one it does not know).
QString CoverFileExtension(const QString& mimeType);

}  // namespace platform
