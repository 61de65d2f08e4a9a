#pragma once
// What a media file holds, told by the bytes it begins with rather than by
// its name: the devices and the sound engine choose their decoder by it
// when an extension lies (a MIDI file named .mp3, an MP3 named .mid).
// Raises nothing; any thread. SniffMediaContent reads the file and may
// block on a file system that does not answer: callers run it away from
// the windows.
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

enum class MediaContent {
    Unknown,    // none of the kinds below
    Midi,       // a Standard MIDI File ("MThd") or a RIFF RMID file
    Mpeg,       // MPEG audio frames, or an ID3v2 tag that leads to none of the others
    Flac,       // native FLAC ("fLaC"), also after an ID3v2 tag
    OggVorbis,  // an Ogg stream whose first logical stream is Vorbis
    OggOpus,    // ... Opus
    OggFlac,    // ... FLAC
    OggOther,   // Ogg holding a picture (Theora) or a codec the engine does not read
    Wave,       // RIFF WAVE, RF64 (PCM, ADPCM..., or MPEG audio inside)
    Aiff,       // FORM AIFF, FORM AIFC
    Au,         // Sun/NeXT ".snd"
    Other,      // what the engine does not read: AVI, MP4, Matroska, ASF, FLV, MPEG-PS/TS, AAC
};

// The bytes a file begins with, its ID3v2 tags left out: kind of what
// follows them. afterId3 says a tag was skipped, which makes MPEG audio
// likely where nothing else is recognised.
MediaContent MediaContentOf(QByteArrayView head, bool afterId3 = false);

// The file's content, its leading ID3v2 tags skipped; Unknown when it
// cannot be read.
MediaContent SniffMediaContent(const QString& path);

// An MPEG audio frame header (layers 1 to 3; MPEG 1, 2 and 2.5).
struct MpegFrameHeader {
    int bytes = 0;  // the whole frame, header included; 0 for free format
    int rate = 0;
    int channels = 0;
    int samples = 0;  // PCM frames it decodes to
    // The fields that stay the same from frame to frame of one stream.
    uint32_t fixedBits = 0;
};
// The header at p (4 bytes), or none when they are not one.
std::optional<MpegFrameHeader> ParseMpegFrameHeader(const unsigned char* p);

// The size of the ID3v2 tag at the start of bytes, header and footer
// included; 0 when there is none. Needs 10 bytes.
int64_t Id3v2TagBytes(QByteArrayView bytes);

// A short name of the kind for the log ("MIDI", "MPEG audio", ...).
const char* MediaContentName(MediaContent content);

}  // namespace platform
