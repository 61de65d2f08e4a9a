/*
 * Decodes a FLAC file, native or in Ogg, through libFLAC into interleaved floats. libFLAC works by
 * callbacks: open() runs it through the metadata, where Metadata() stores the format, and read()
 * steps it until Write() has passed a block to take(), which appends to pending_ for read() to
 * copy out. next_ is the stream position that pending_ has been filled up to, so a frame numbered
 * beyond it shows a loss, which becomes silence. open() must succeed before read() or seek() is
 * called.
 */
#include "flacdecoder.h"

#include <FLAC/stream_decoder.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Attempts in a row that decode nothing before the stream is taken to end.
constexpr int kMostFailures = 64;

class FlacDecoder : public PcmSource {
public:
    explicit FlacDecoder(QString path) : path_(std::move(path)) {}
    ~FlacDecoder() override {
        // Null when open() failed up to the init; after a later failure the decoder is still here
        // to be finished.
        if (decoder_) {
            FLAC__stream_decoder_finish(decoder_);  // closes the file
            FLAC__stream_decoder_delete(decoder_);
        }
    }
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    // Takes fd over whatever the result: fdopen wraps it, and from then on closing the FILE closes
    // it.
    bool open(int fd, bool ogg, QString* failure) {
        FILE* file = ::fdopen(fd, "rb");
        if (!file) {
            *failure = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        decoder_ = FLAC__stream_decoder_new();
        if (!decoder_) {
            std::fclose(file);
            *failure = QStringLiteral("out of memory");
            return false;
        }
        // The MD5 result would come only from finish, after the sound has played, so it is not
        // computed.
        FLAC__stream_decoder_set_md5_checking(decoder_, false);
        const FLAC__StreamDecoderInitStatus status =
            ogg ? FLAC__stream_decoder_init_ogg_FILE(decoder_, file, Write, Metadata, Error, this)
                : FLAC__stream_decoder_init_FILE(decoder_, file, Write, Metadata, Error, this);
        if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            std::fclose(file);  // a refused init leaves the file to its caller
            FLAC__stream_decoder_delete(decoder_);
            decoder_ = nullptr;
            *failure = QString::fromLatin1(FLAC__StreamDecoderInitStatusString[status]);
            return false;
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || rate_ <= 0) {
            *failure =
                QString::fromLatin1(FLAC__stream_decoder_get_resolved_state_string(decoder_));
            return false;
        }
        // FLAC writes 0 for an unknown total, but frames() has to give a length, and frames lost
        // at the end are measured against it.
        if (frames_ == 0) {
            *failure = QStringLiteral("no length in the stream's header");
            return false;
        }
        return true;
    }

    int rate() const override { return rate_; }
    int channels() const override { return channels_; }
    uint64_t frames() const override { return frames_; }

    size_t read(float* out, size_t count) override {
        const auto channels = size_t(channels_);
        int failures = 0;
        // A step may yield nothing, as with a damaged frame, so this goes on until take() has
        // added samples or the stream ends.
        while (ready() == 0 && !ended_) {
            if (failures > kMostFailures) {
                ended_ = true;
                break;
            }
            const uint64_t before = next_;
            const bool ok = FLAC__stream_decoder_process_single(decoder_);
            const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM) {
                // Frames lost at the end: their silence, to the stream's length.
                if (next_ < frames_) {
                    damaged();
                    pending_.resize(pending_.size() + size_t(frames_ - next_) * channels, 0.0f);
                    next_ = frames_;
                }
                ended_ = true;
                break;
            }
            if (!ok) {
                // Lost: the next frame is looked for afresh.
                damaged();
                // Flushing drops the decoder's buffered input and sends it back to searching for a
                // frame's start; take() then sizes the gap from that frame's number.
                FLAC__stream_decoder_flush(decoder_);
            }
            // Progress is measured by next_, not by ok, so a step whose frame take() dropped whole
            // counts as a failure too.
            failures = next_ == before ? failures + 1 : 0;
        }
        const size_t n = std::min(count, ready());
        std::copy_n(pending_.begin() + ptrdiff_t(at_ * channels), n * channels, out);
        at_ += n;
        // Emptied once all is given, so pending_ does not keep growing and at_ is 0 when the next
        // block is appended.
        if (at_ == pending_.size() / channels) {
            pending_.clear();
            at_ = 0;
        }
        return n;
    }

    bool seek(uint64_t frame) override {
        pending_.clear();
        at_ = 0;
        ended_ = false;
        // Set before the seek, because libFLAC may deliver the target's samples through Write()
        // during it, and take() places them by next_.
        next_ = frame;
        if (frame >= frames_) {
            ended_ = true;
            // The exact end is a valid place with nothing left to read; anything past it is
            // refused.
            return frame == frames_;
        }
        if (FLAC__stream_decoder_seek_absolute(decoder_, frame)) {
            return true;
        }
        // A seek into damage: from the next frame that reads.
        damaged();
        // take() brings the position back in line: a frame after next_ is preceded by silence, and
        // samples before it are skipped.
        FLAC__stream_decoder_flush(decoder_);
        return true;
    }

private:
    // Counts whole frames. It needs channels_ above 0, which holds once open() has read the
    // STREAMINFO block.
    size_t ready() const { return pending_.size() / size_t(channels_) - at_; }

    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* self) {
        static_cast<FlacDecoder*>(self)->take(*frame, buffer);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                         void* self) {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
            auto* d = static_cast<FlacDecoder*>(self);
            const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
            d->rate_ = int(info.sample_rate);
            d->channels_ = int(info.channels);
            d->bits_ = int(info.bits_per_sample);
            d->frames_ = info.total_samples;
        }
    }
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
        static_cast<FlacDecoder*>(self)->damaged();
    }

    // A frame decoded: after the silence of any frames lost before it.
    void take(const FLAC__Frame& frame, const FLAC__int32* const buffer[]) {
        const auto channels = size_t(channels_);
        // A block with another channel count would not fit the interleaving. It is dropped without
        // moving next_, so the next good frame shows it as a gap.
        if (frame.header.channels != channels || frames_ == 0) {
            return;
        }
        uint64_t first = frame.header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                             ? frame.header.number.sample_number
                             : next_;
        uint64_t skip = 0;
        // With next_ 8192 and a frame numbered 16384, 8192 frames of silence go in first. A number
        // past the stream's length is not taken as a gap.
        if (first > next_ && first <= frames_) {
            damaged();
            pending_.resize(pending_.size() + size_t(first - next_) * channels, 0.0f);
            next_ = first;
        } else if (first < next_) {
            skip = next_ - first;  // already given
        }
        const uint64_t blocksize = frame.header.blocksize;
        if (skip >= blocksize || next_ >= frames_) {
            return;
        }
        // With next_ 10000, a block of 4096 from 8192 skips 1808 and gives 2288, or fewer if the
        // stream's length comes first.
        const auto n = size_t(std::min<uint64_t>(blocksize - skip, frames_ - next_));
        // Full scale is 2 to the power of bits_ - 1: 16 bits give 1/32768, so a sample of -32768
        // becomes -1.0.
        const float scale = 1.0f / float(1u << unsigned(std::clamp(bits_ - 1, 1, 31)));
        const size_t from = pending_.size();
        pending_.resize(from + n * channels);
        for (size_t f = 0; f < n; ++f) {
            for (size_t c = 0; c < channels; ++c) {
                pending_[from + f * channels + c] = float(buffer[c][skip + f]) * scale;
            }
        }
        next_ += n;
    }

    void damaged() {
        if (std::exchange(told_, true)) {
            return;
        }
        const QByteArray line =
            QStringLiteral("orvids-media-player: %1 is damaged: what is lost plays as silence\n")
                .arg(path_)
                .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }

    const QString path_;
    FLAC__StreamDecoder* decoder_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    int bits_ = 16;
    uint64_t frames_ = 0;
    uint64_t next_ = 0;  // the stream's frame the next decoded one should be
    std::vector<float> pending_;
    size_t at_ = 0;  // frames of pending_ given
    bool ended_ = false;
    bool told_ = false;
};

}  // namespace

std::unique_ptr<PcmSource> OpenFlacDecoder(const QString& path, bool ogg, QString* failure) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    auto decoder = std::make_unique<FlacDecoder>(path);
    // fd belongs to the decoder from here, so a failure needs no close, and the unique_ptr frees
    // what was set up.
    if (!decoder->open(fd, ogg, failure)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace platform
