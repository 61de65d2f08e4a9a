#pragma once
// The frames of an MPEG audio file, walked by their headers without
// decoding (a few ms a minute of audio): the runs of one output format
// (joined broadcasts change rate and channels midway) and where bytes
// that are neither frames nor tags lie between them (damage, which the
// decoder skips). Tags (ID3v2 anywhere, ID3v1, APE, Lyrics3) are not
// damage. Any thread; raises nothing.
#include <cstdint>
#include <vector>

namespace platform {

struct MpegFrameMap {
    // Frames of one rate, channel count and frame size in a row.
    struct Run {
        int rate = 0;
        int channels = 0;
        int samples = 0;      // PCM frames each frame decodes to
        uint64_t first = 0;   // the decoder's number of the run's first frame
        uint64_t frames = 0;  // frames in the run
    };
    std::vector<Run> runs;      // empty when no frames were found, or their sizes are unknown
    uint64_t damagedBytes = 0;  // skipped between frames
    int64_t end = 0;            // where the last frame ends: what follows is no sound
};

// The map of the file open as fd. The first frame is looked for within
// the first searchBytes after the leading ID3v2 tags; a leading Xing,
// Info or VBRI frame, which the decoder does not play, is left out.
MpegFrameMap WalkMpegFrames(int fd, int64_t searchBytes);

}  // namespace platform
