#pragma once
// What the decoders of chained Ogg streams (Vorbis, Opus) share: the links
// as parts (partedsource.h), and a stretch that damage took out of a link,
// which the stream's own clock (its granule positions) shows, given as the
// silence it leaves, so that a link lasts what it says and the position
// keeps the stream's time. The damage is said once on standard error. Read
// by one thread at a time. Raises nothing.
#include <QString>
#include <cstdint>
#include <vector>

#include "media/sound/partedsource.h"

namespace platform {

// A link's tags from its comments ("TITLE=...", as libvorbisfile and
// libopusfile hold them): title, artist, album, album artist, genre and
// track number, the first of each.
MediaTags CommentTags(char* const* comments, const int* lengths, int count);

class ChainedLinks : public PartedDecoder {
public:
    size_t read(float* out, size_t count, size_t* part) final;
    bool seek(size_t part, uint64_t frame) final;

protected:
    // path names the file in the log.
    ChainedLinks(QString path, std::vector<PcmPart> links);

    // Decodes up to count frames of one link into out, interleaved in its
    // channels; *link says which and *begins where in it (frames from its
    // start) they begin, by the stream's clock. 0 at the end or on an
    // error; -1 for a hole the library reports (then read again).
    virtual long decode(float* out, size_t count, size_t* link, int64_t* begins) = 0;
    // Moves to frame of link.
    virtual bool moveTo(size_t link, uint64_t frame) = 0;

    const std::vector<PcmPart>& links() const { return links_; }

private:
    void damaged();

    const QString path_;
    const std::vector<PcmPart> links_;
    size_t link_ = 0;
    int64_t at_ = 0;            // frames of the link given
    int64_t owed_ = 0;          // silence to give before the stash
    std::vector<float> stash_;  // decoded, to give after the silence
    size_t stashLink_ = 0;
    bool told_ = false;
};

}  // namespace platform
