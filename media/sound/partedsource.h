#pragma once
// A source in parts of their own rates and channel counts, played as one
// stream: the links of a chained Ogg stream, the pieces of MPEG audio that
// were joined together. Every part is converted to one output format, the
// highest rate and the most channels among the parts, by libsoxr's
// resampler (its high quality, which keeps the timing: no part plays
// faster or slower) and a channel map (mono to both sides, more channels
// to fewer by dropping or averaging); a part of that format passes
// unchanged. Each part lasts its own frames at its own rate, so the
// length is their sum and a part that delivers fewer or more frames than
// it announced is padded or cut at its end, not at the cost of the next.
// When a part carries tags of its own, the source gives each part's with
// its first frame (PcmSource::linkTags).
// Made on any thread, then read by one thread at a time; owns the decoder.
// Raises nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/mediadevice.h"
#include "media/sound/audiooutput.h"

namespace platform {

struct PcmPart {
    int rate = 0;
    int channels = 0;
    uint64_t frames = 0;  // at the part's own rate
    MediaTags tags;       // the part's own (a chained Ogg link's comments), when it has them
};

// The decoder under a parted source.
class PartedDecoder {
public:
    virtual ~PartedDecoder() = default;
    // Up to count frames of one part, interleaved in that part's channels,
    // into out (room for count * the most channels); *part says which.
    // 0 at the end of the last part, or on an error, which ends the source.
    virtual size_t read(float* out, size_t count, size_t* part) = 0;
    // The next read starts at frame (of the part's own rate) of part.
    virtual bool seek(size_t part, uint64_t frame) = 0;
};

// The source over decoder; parts must not be empty, nor any rate or
// channel count 0.
std::unique_ptr<PcmSource> MakePartedSource(std::vector<PcmPart> parts,
                                            std::unique_ptr<PartedDecoder> decoder);

}  // namespace platform
