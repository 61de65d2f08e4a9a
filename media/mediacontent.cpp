/*
 * Tells media kinds apart by their leading bytes, keeping no state between calls.
 * SniffMediaContent reads one block at a time, uses Id3v2TagBytes to step over leading tags, and
 * hands the block it stops at to MediaContentOf. That function tries the fixed signatures first
 * and the much weaker MPEG frame test last. Ogg data goes on to OggContent, which walks the
 * opening pages, and a suspected MPEG frame is checked through ParseMpegFrameHeader, twice where
 * the block is long enough.
 */
#include "mediacontent.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

namespace platform {
namespace {

// Enough for every header below: the BOS pages of an Ogg file and the
// second MPEG frame of the largest first one.
constexpr int kHeadBytes = 4096;
// Leading ID3v2 tags are skipped, a few at most.
constexpr int kMostTags = 8;

// Big-endian read of four bytes, which the caller must have checked are there. Each byte is
// widened before its shift, as a promoted int would overflow for a top byte of 0x80 or more.
uint32_t Be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The length is tested first because sliced() needs a range inside the view; a head too short for
// the signature just doesn't match.
bool At(QByteArrayView head, qsizetype at, QByteArrayView what) {
    return head.size() >= at + what.size() && head.sliced(at, what.size()) == what;
}

// The Ogg file's first logical streams, each announced by a beginning
// page: the first audio stream decides, a picture anywhere makes it a video.
MediaContent OggContent(QByteArrayView head) {
    MediaContent audio = MediaContent::OggOther;
    bool audioSeen = false;
    qsizetype at = 0;
    // 27 bytes are the fixed part of a page header, so page[5] and page[26] below lie inside head.
    while (At(head, at, "OggS") && head.size() >= at + 27) {
        const auto* page = reinterpret_cast<const unsigned char*>(head.data() + at);
        if ((page[5] & 0x02) == 0) {
            break;  // the first page that begins no stream: all have been announced
        }
        const int segments = page[26];
        // The segment table must be wholly in head before its entries are summed.
        if (head.size() < at + 27 + segments) {
            break;
        }
        // The body's length is the sum of the table's entries: one segment of 30 gives a body of
        // 30, and the next page starts 27 + 1 + 30 = 58 bytes on.
        qsizetype body = 0;
        for (int i = 0; i < segments; ++i) {
            body += page[27 + i];
        }
        // The body is clipped to what head holds, since its first few bytes are enough to name the
        // codec.
        const QByteArrayView packet =
            head.sliced(at + 27 + segments)
                .first(std::min<qsizetype>(body, head.size() - (at + 27 + segments)));
        // Video wins at once, even after an audio stream was seen. The literals are split where
        // the next letter is a hex digit, which the \x escape would otherwise swallow.
        if (packet.startsWith("\x80theora") ||
            packet.startsWith("\x80"
                              "daala") ||
            packet.startsWith("BBCD")) {
            return MediaContent::OggOther;
        }
        if (!audioSeen) {
            if (packet.startsWith("\x01vorbis")) {
                audio = MediaContent::OggVorbis;
                audioSeen = true;
            } else if (packet.startsWith("OpusHead")) {
                audio = MediaContent::OggOpus;
                audioSeen = true;
            } else if (packet.startsWith("\x7f"
                                         "FLAC")) {
                audio = MediaContent::OggFlac;
                audioSeen = true;
            } else if (!packet.startsWith("fishead")) {  // a skeleton describes the others
                // audio stays OggOther, and setting the flag keeps a later Vorbis or Opus stream
                // from replacing it.
                audioSeen = true;                        // Speex and the rest: not the engine's
            }
        }
        // This may point past the end of head; the test in At() then ends the loop.
        at += 27 + segments + body;
    }
    return audio;
}

}  // namespace

// Takes the header apart bit by bit. FF FB 90 64, for instance, is MPEG 1 layer 3 at 128 kbps and
// 44100 Hz in stereo without padding, so bytes is 1152 / 8 * 128000 / 44100 = 417.
std::optional<MpegFrameHeader> ParseMpegFrameHeader(const unsigned char* p) {
    const uint32_t h = Be32(p);
    if ((h & 0xffe00000u) != 0xffe00000u) {
        return std::nullopt;
    }
    const int version = int(h >> 19) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    const int layer = 4 - (int(h >> 17) & 3);
    const int bitrateIndex = int(h >> 12) & 15;
    const int rateIndex = int(h >> 10) & 3;
    // These values are reserved, and refusing them also keeps the table lookups below in range:
    // layer 4, bitrate index 15 and rate index 3 would each read past an end.
    if (version == 1 || layer == 4 || bitrateIndex == 15 || rateIndex == 3) {
        return std::nullopt;
    }
    // Indexed by MPEG 1 or later version, then layer, then bitrate index. Column 0 is free format,
    // which leaves frame.bytes at 0.
    static constexpr int kKbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    MpegFrameHeader frame;
    // MPEG 2 halves the rate and MPEG 2.5 quarters it: 44100, 22050, 11025.
    frame.rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    frame.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
    frame.samples = layer == 1 ? 384 : (layer == 3 && !mpeg1) ? 576 : 1152;
    const int padding = int(h >> 9) & 1;
    const int bitrate = kKbps[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    if (bitrate > 0) {
        // Layer 1 is padded in units of four bytes, so its division must truncate before the
        // multiplication by 4.
        frame.bytes = layer == 1 ? (12 * bitrate / frame.rate + padding) * 4
                                 : frame.samples / 8 * bitrate / frame.rate + padding;
    }
    // Sync, version, layer, sampling rate and whether it is mono.
    frame.fixedBits = (h & 0xfffe0c00u) | (frame.channels == 1 ? 0xc0u : 0u);
    return frame;
}

// The size is stored with seven bits to a byte: 00 00 02 01 means 2 * 128 + 1 = 257, so the result
// is 267 with the header, or 277 when the footer flag is set.
int64_t Id3v2TagBytes(QByteArrayView bytes) {
    if (bytes.size() < 10 || !bytes.startsWith("ID3")) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // A real tag has no 0xff in its version bytes and no high bit in its size bytes; anything else
    // is taken as no tag.
    if (p[3] == 0xff || p[4] == 0xff || ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0) {
        return 0;
    }
    const int64_t size = int64_t(p[6]) << 21 | int64_t(p[7]) << 14 | int64_t(p[8]) << 7 | p[9];
    return 10 + size + ((p[5] & 0x10) != 0 ? 10 : 0);
}

MediaContent MediaContentOf(QByteArrayView head, bool afterId3) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.data());
    if (head.startsWith("MThd")) {
        return MediaContent::Midi;
    }
    if (head.startsWith("RIFF") || head.startsWith("RF64")) {
        if (At(head, 8, "RMID")) {
            return MediaContent::Midi;
        }
        if (At(head, 8, "WAVE")) {
            return MediaContent::Wave;
        }
        if (At(head, 8, "AVI ") || At(head, 8, "CDXA")) {
            return MediaContent::Other;
        }
        // A RIFF file of another form stops here and is not guessed to be MPEG, even after a tag.
        return MediaContent::Unknown;
    }
    if (head.startsWith("fLaC")) {
        return MediaContent::Flac;
    }
    if (head.startsWith("OggS")) {
        return OggContent(head);
    }
    if (head.startsWith("FORM") && (At(head, 8, "AIFF") || At(head, 8, "AIFC"))) {
        return MediaContent::Aiff;
    }
    if (head.startsWith(".snd") || head.startsWith("dns.")) {
        return MediaContent::Au;
    }
    // Signatures holding zero bytes need their length given, or the view would end at the first
    // zero. The last test looks for the 0x47 sync byte of two transport stream packets, 188 bytes
    // apart.
    if (At(head, 4, "ftyp") || At(head, 4, "moov") || At(head, 4, "mdat") ||
        head.startsWith("\x1a\x45\xdf\xa3") || head.startsWith("FLV\x01") ||
        head.startsWith(QByteArrayView("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8)) ||
        head.startsWith(QByteArrayView("\x00\x00\x01\xba", 4)) ||
        head.startsWith(QByteArrayView("\x00\x00\x01\xb3", 4)) ||
        (head.size() > 188 && p[0] == 0x47 && p[188] == 0x47)) {
        return MediaContent::Other;
    }
    // AAC in ADTS frames: a sync word, but layer bits MPEG audio never has.
    if (head.size() >= 2 && p[0] == 0xff && (p[1] & 0xf6) == 0xf0) {
        return MediaContent::Other;
    }
    if (head.size() >= 4) {
        if (const auto frame = ParseMpegFrameHeader(p)) {
            // A second frame where the first says it ends, when the head holds it.
            const qsizetype next = frame->bytes;
            // With free format, or a frame running past the head, there is no second header to
            // compare, so the first is believed alone.
            if (next == 0 || head.size() < next + 4) {
                return MediaContent::Mpeg;
            }
            const auto second = ParseMpegFrameHeader(p + next);
            if (second && second->fixedBits == frame->fixedBits) {
                return MediaContent::Mpeg;
            }
        }
    }
    return afterId3 ? MediaContent::Mpeg : MediaContent::Unknown;
}

MediaContent SniffMediaContent(const QString& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return MediaContent::Unknown;
    }
    QByteArray head(kHeadBytes, Qt::Uninitialized);
    off_t at = 0;
    bool afterId3 = false;
    MediaContent content = MediaContent::Unknown;
    // Up to eight tags are skipped; the ninth block is classified whatever it begins with, which
    // bounds the reads.
    for (int tag = 0; tag <= kMostTags; ++tag) {
        // Reading at an offset means a tag's body is never read through: after a tag of 100000
        // bytes the next read is simply at 100000.
        const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), at);
        // A failed read and the end of the file count alike; behind a tag, MPEG is still the
        // likeliest answer.
        if (got <= 0) {
            content = afterId3 ? MediaContent::Mpeg : MediaContent::Unknown;
            break;
        }
        const QByteArrayView read(head.constData(), qsizetype(got));
        const int64_t tagBytes = Id3v2TagBytes(read);
        if (tagBytes == 0 || tag == kMostTags) {
            content = MediaContentOf(read, afterId3);
            break;
        }
        afterId3 = true;
        at += off_t(tagBytes);
    }
    ::close(fd);
    return content;
}

const char* MediaContentName(MediaContent content) {
    switch (content) {
        case MediaContent::Unknown:
            return "unknown content";
        case MediaContent::Midi:
            return "MIDI";
        case MediaContent::Mpeg:
            return "MPEG audio";
        case MediaContent::Flac:
            return "FLAC";
        case MediaContent::OggVorbis:
            return "Ogg Vorbis";
        case MediaContent::OggOpus:
            return "Ogg Opus";
        case MediaContent::OggFlac:
            return "Ogg FLAC";
        case MediaContent::OggOther:
            return "Ogg with a picture or another codec";
        case MediaContent::Wave:
            return "RIFF WAVE";
        case MediaContent::Aiff:
            return "AIFF";
        case MediaContent::Au:
            return "AU";
        case MediaContent::Other:
            return "a format of libmpv's";
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return "unknown content";
}

}  // namespace platform
