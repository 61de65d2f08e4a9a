/*
 * Steps through the file from one frame header to the next, using each header's size to find where
 * the following one should start, and gathers the result in one map. Walk drives the loop and
 * Window gives it the bytes. Where no frame or tag starts at the expected place, a search finds
 * the next header that another frame, a tag or the file's end confirms. Frames are then counted
 * into runs, so a run's first number depends on every frame counted before it.
 */
#include "mpegframes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayView>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "media/mediacontent.h"

namespace platform {
namespace {

// The file through a window of its bytes.
class Window {
public:
    explicit Window(int fd) : fd_(fd), bytes_(kBytes) {
        struct stat st {};
        size_ = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
    }

    int64_t size() const { return size_; }

    // The bytes from pos, as many as the window holds (at least want of
    // them when the file has them); *have says how many.
    const unsigned char* at(int64_t pos, int64_t want, int64_t* have) {
        // A refill drops the old bytes and starts at pos, so a pointer from an earlier call must
        // not be used after it. Near the end of the file *have can stay below want, and callers
        // check it.
        if (pos < start_ || pos + want > start_ + fill_) {
            start_ = pos;
            fill_ = 0;
            while (fill_ < int64_t(bytes_.size())) {
                // pread leaves the descriptor's own offset alone; the decoder later reads the same
                // descriptor from its start.
                const ssize_t got = ::pread(fd_, bytes_.data() + fill_,
                                            bytes_.size() - size_t(fill_), off_t(pos + fill_));
                if (got <= 0) {
                    break;
                }
                fill_ += got;
            }
        }
        *have = start_ + fill_ - pos;
        return bytes_.data() + (pos - start_);
    }

private:
    static constexpr size_t kBytes = size_t(256) << 10;
    const int fd_;
    int64_t size_ = 0;
    std::vector<unsigned char> bytes_;
    int64_t start_ = 0;
    int64_t fill_ = 0;
};

uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class Walk {
public:
    // size_ is taken from window_, so window_ has to be declared before it.
    explicit Walk(int fd) : window_(fd), size_(window_.size()) {}

    MpegFrameMap run(int64_t searchBytes) {
        int64_t pos = 0;
        while (const int64_t tag = Id3v2At(pos)) {
            pos += tag;
        }
        std::optional<int64_t> first = find(pos, pos + searchBytes);
        if (!first) {
            return {};
        }
        pos = *first;
        bool leading = true;
        uint32_t fixed = 0;
        while (pos + 4 <= size_) {
            int64_t have = 0;
            const unsigned char* p = window_.at(pos, 4, &have);
            const std::optional<MpegFrameHeader> frame = ParseMpegFrameHeader(p);
            if (frame && frame->bytes == 0) {
                // The runs gathered so far are dropped too, so the caller sees one part and no end
                // limit.
                return {};  // free format: the frames' sizes are nobody's to tell
            }
            // Once a frame is accepted, those with the same fixed bits need no look ahead; a
            // change of stream has to be confirmed by what follows it.
            if (frame && (frame->fixedBits == fixed || followed(pos, *frame))) {
                if (pos + frame->bytes > size_) {
                    break;  // cut short: not played
                }
                fixed = frame->fixedBits;
                // Only the first accepted frame is tested. It is passed over without add(), so
                // that run numbers match the decoder's, which start at the first frame played.
                if (std::exchange(leading, false) && isInfo(pos)) {
                    pos += frame->bytes;
                    continue;
                }
                add(*frame);
                pos += frame->bytes;
                map_.end = pos;
                continue;
            }
            if (const int64_t tag = tagAt(pos)) {
                pos += tag;
                continue;
            }
            // The search starts one byte on because pos itself has just failed. With pos at 1000
            // and the next frame at 1500, 500 bytes count as damage.
            const std::optional<int64_t> next = find(pos + 1, size_);
            if (!next) {
                break;  // what follows the last frame is no damage
            }
            map_.damagedBytes += uint64_t(*next - pos);
            pos = *next;
        }
        return std::move(map_);
    }

private:
    void add(const MpegFrameHeader& frame) {
        // Damage or a tag between frames of one format does not split a run. After 100 stereo
        // frames, a first mono frame opens a run whose first is 100.
        if (map_.runs.empty() || map_.runs.back().rate != frame.rate ||
            map_.runs.back().channels != frame.channels ||
            map_.runs.back().samples != frame.samples) {
            map_.runs.push_back({frame.rate, frame.channels, frame.samples, frames_, 0});
        }
        ++map_.runs.back().frames;
        ++frames_;
    }

    int64_t Id3v2At(int64_t pos) {
        int64_t have = 0;
        const unsigned char* p = window_.at(pos, 10, &have);
        return have >= 10 ? Id3v2TagBytes(QByteArrayView(p, 10)) : 0;
    }

    // The size of the tag at pos, or 0.
    int64_t tagAt(int64_t pos) {
        int64_t have = 0;
        const unsigned char* p = window_.at(pos, 32, &have);
        if (const int64_t id3 = Id3v2At(pos)) {
            return id3;
        }
        if (have >= 3 && std::memcmp(p, "TAG", 3) == 0 && pos + 128 <= size_) {
            return 128;
        }
        // An APE tag's header, which gives the size of what follows it.
        if (have >= 32 && std::memcmp(p, "APETAGEX", 8) == 0 && (Le32(p + 20) & (1u << 29)) != 0) {
            // The size field leaves out the 32-byte header itself: a field of 200 skips 232 bytes.
            return 32 + int64_t(Le32(p + 12));
        }
        return 0;
    }

    // A frame at pos is followed by another of its stream, a tag, or the end.
    bool followed(int64_t pos, const MpegFrameHeader& frame) {
        const int64_t next = pos + frame.bytes;
        // No room for another header: in a file of 1000 bytes a frame ending at 998 is accepted,
        // one ending at 1003 is not.
        if (next + 4 > size_) {
            return next <= size_;  // the last frame
        }
        int64_t have = 0;
        const unsigned char* p = window_.at(next, 4, &have);
        const std::optional<MpegFrameHeader> after = ParseMpegFrameHeader(p);
        if (after && after->fixedBits == frame.fixedBits) {
            return true;
        }
        return tagAt(next) > 0;
    }

    // The first frame in [from, to) that is followed by another.
    std::optional<int64_t> find(int64_t from, int64_t to) {
        to = std::min(to, size_ - 4);
        for (int64_t pos = from; pos < to;) {
            int64_t have = 0;
            const unsigned char* p = window_.at(pos, 4, &have);
            const int64_t span = std::min(have, to - pos + 1);
            const auto* sync =
                static_cast<const unsigned char*>(std::memchr(p, 0xff, size_t(span)));
            if (!sync) {
                pos += span;
                continue;
            }
            pos += sync - p;
            // Asked for again because the 0xff may be among the window's last bytes, with its
            // header running past them.
            p = window_.at(pos, 4, &have);
            if (have >= 4) {
                const std::optional<MpegFrameHeader> frame = ParseMpegFrameHeader(p);
                if (frame && frame->bytes > 0 && followed(pos, *frame)) {
                    return pos;
                }
            }
            ++pos;
        }
        return std::nullopt;
    }

    // A Xing, Info or VBRI frame, which holds the stream's figures, not sound.
    bool isInfo(int64_t pos) {
        int64_t have = 0;
        const unsigned char* p = window_.at(pos, 64, &have);
        if (have < 64) {
            return false;
        }
        const bool mpeg1 = ((p[1] >> 3) & 3) == 3;
        const bool mono = (p[3] >> 6) == 3;
        const int crc = (p[1] & 1) == 0 ? 2 : 0;
        const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        // Xing and Info come after the header, the optional CRC and the side information: 4 + 0 +
        // 32 = 36 for MPEG-1 stereo without CRC. VBRI is at 36 whatever the mode. The furthest
        // byte compared is within the first 42, so 64 are enough.
        const unsigned char* tag = p + 4 + crc + side;
        return std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0 ||
               std::memcmp(p + 36, "VBRI", 4) == 0;
    }

    Window window_;
    const int64_t size_;
    MpegFrameMap map_;
    uint64_t frames_ = 0;
};

}  // namespace

MpegFrameMap WalkMpegFrames(int fd, int64_t searchBytes) {
    return Walk(fd).run(searchBytes);
}

}  // namespace platform
