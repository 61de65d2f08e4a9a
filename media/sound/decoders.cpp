/*
 * Picks the library that decodes a sound file by the file's content and opens it. OpenDecoder()
 * sniffs the content, walks the list DecodersFor() gives for it and keeps the first source that
 * opens, gathering the refusals for the failure text. EngineDecodes() answers from the same lists
 * without opening anything, so a change to a list reaches both.
 */
#include "decoders.h"

#include <QStringList>
#include <span>

#include "media/sound/flacdecoder.h"
#include "media/sound/mpegdecoder.h"
#include "media/sound/opusdecoder.h"
#include "media/sound/sndfiledecoder.h"
#include "media/sound/vorbisdecoder.h"

namespace platform {
namespace {

// A library's name for the failure text, and the function that opens a path with it, giving null
// and a reason in *failure when it refuses.
struct Decoder {
    const char* name;
    std::unique_ptr<PcmSource> (*open)(const QString& path, QString* failure);
};

constexpr Decoder kMpeg{"libmpg123", OpenMpegDecoder};
constexpr Decoder kSndfile{"libsndfile", OpenSndfileDecoder};
constexpr Decoder kVorbis{"libvorbisfile", OpenVorbisDecoder};
constexpr Decoder kOpus{"libopusfile", OpenOpusDecoder};
// OpenFlacDecoder takes a flag for Ogg, so a lambda without captures, which converts to a plain
// function pointer, fixes it to false here and to true for kOggFlac.
constexpr Decoder kFlac{"libFLAC", [](const QString& path, QString* failure) {
                            return OpenFlacDecoder(path, false, failure);
                        }};
constexpr Decoder kOggFlac{"libFLAC", [](const QString& path, QString* failure) {
                               return OpenFlacDecoder(path, true, failure);
                           }};

// The decoders that read the content, in the order they are tried. MPEG
// audio inside a WAV file is libmpg123's once libsndfile refuses it.
std::span<const Decoder* const> DecodersFor(MediaContent content) {
    // Static, because the span returned only points at the array and outlives the call.
    static constexpr const Decoder* kMpegOnly[] = {&kMpeg};
    static constexpr const Decoder* kSndfileOnly[] = {&kSndfile};
    static constexpr const Decoder* kSndfileThenMpeg[] = {&kSndfile, &kMpeg};
    static constexpr const Decoder* kVorbisOnly[] = {&kVorbis};
    static constexpr const Decoder* kOpusOnly[] = {&kOpus};
    static constexpr const Decoder* kFlacOnly[] = {&kFlac};
    static constexpr const Decoder* kOggFlacOnly[] = {&kOggFlac};
    switch (content) {
        case MediaContent::Mpeg:
            return kMpegOnly;
        case MediaContent::OggVorbis:
            return kVorbisOnly;
        case MediaContent::OggOpus:
            return kOpusOnly;
        case MediaContent::Flac:
            return kFlacOnly;
        case MediaContent::OggFlac:
            return kOggFlacOnly;
        case MediaContent::Aiff:
        case MediaContent::Au:
            return kSndfileOnly;
        case MediaContent::Wave:
        case MediaContent::Unknown:
            return kSndfileThenMpeg;
        // No decoder is listed for these, so the caller gets an empty span.
        case MediaContent::OggOther:
        case MediaContent::Midi:
        case MediaContent::Other:
            break;
    }
    return {};
}

}  // namespace

bool EngineDecodes(MediaContent content) {
    return content != MediaContent::Unknown && !DecodersFor(content).empty();
}

DecoderChoice OpenDecoder(const QString& path) {
    DecoderChoice choice;
    choice.content = SniffMediaContent(path);
    QStringList reasons;
    for (const Decoder* decoder : DecodersFor(choice.content)) {
        // Fresh for each try, so that one library's reason is not carried into the next one's.
        QString failure;
        if (auto source = decoder->open(path, &failure)) {
            choice.source = std::move(source);
            return choice;
        }
        reasons << QStringLiteral("%1: %2").arg(QLatin1String(decoder->name), failure);
    }
    // Empty only when there was no decoder to try, since each refusal adds a reason.
    if (reasons.isEmpty()) {
        reasons << QStringLiteral("no decoder of the engine reads it");
    }
    // For a WAV file that both libraries refuse, the text is the content's name, then "libsndfile:
    // reason; libmpg123: reason".
    choice.failure = QStringLiteral("%1; %2").arg(QLatin1String(MediaContentName(choice.content)),
                                                  reasons.join(QStringLiteral("; ")));
    return choice;
}

}  // namespace platform
