/*
 * Plays parts of differing rates and channel counts as one stream of a single format. PartedSource
 * asks the decoder for a chunk, has Converter bring it to the output's format, and hands it out
 * from pending_ until the part has its announced length. A decoder may reach a later part before
 * the current one is full; that chunk then waits in carry_ until enter comes to its part. Callers
 * count in output frames and the decoder in a part's own, so seek converts between them.
 */
#include "partedsource.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {
namespace {

// Frames asked of the decoder at a time; native_ is sized by it.
constexpr size_t kChunkFrames = 4096;

// One part's sound in the output's channels and at its rate.
class Converter {
public:
    Converter(int outRate, int outChannels) : outRate_(outRate), outChannels_(outChannels) {}
    ~Converter() { drop(); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // A fresh start for a part of this format.
    void start(int rate, int channels) {
        // A resampler remembers earlier input, so the last part's must go or its sound would run
        // into this one.
        drop();
        channels_ = channels;
        if (rate != outRate_) {
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            soxr_error_t error = nullptr;
            // Channels are mapped before resampling, so the resampler works in the output's count,
            // not the part's.
            resampler_ = soxr_create(double(rate), double(outRate_), unsigned(outChannels_), &error,
                                     &io, &quality, nullptr);
            if (error) {
                resampler_ = nullptr;
            }
            // resampler_ is also null when the rates agree; failed_ tells that case from a
            // resampler that could not be made.
            failed_ = !resampler_;
        }
    }

    // frames of the part's sound, appended to out in the output's format.
    void push(const float* in, size_t frames, std::vector<float>& out) {
        const float* mapped = in;
        if (channels_ != outChannels_) {
            map(in, frames);
            mapped = mapped_.data();
        }
        if (failed_) {
            return;  // no resampler: the part is silence, padded to its length
        }
        if (!resampler_) {
            out.insert(out.end(), mapped, mapped + frames * size_t(outChannels_));
            return;
        }
        resample(mapped, frames, out);
    }

    // What the resampler still holds, at the end of the part.
    void finish(std::vector<float>& out) {
        // A resampler gives its output late, so without this step the part would lose its last
        // frames.
        if (resampler_) {
            resample(nullptr, 0, out);
        }
    }

private:
    void drop() {
        if (resampler_) {
            soxr_delete(resampler_);
            resampler_ = nullptr;
        }
        failed_ = false;
    }

    void map(const float* in, size_t frames) {
        const auto outs = size_t(outChannels_);
        const auto ins = size_t(channels_);
        // The zeros remain in channels the part does not have: stereo into six leaves four silent.
        mapped_.assign(frames * outs, 0.0f);
        for (size_t f = 0; f < frames; ++f) {
            const float* from = in + f * ins;
            float* to = mapped_.data() + f * outs;
            if (outs == 1) {
                float sum = 0;
                for (size_t c = 0; c < ins; ++c) {
                    sum += from[c];
                }
                // Dividing by the channel count keeps the mix within the range of its inputs: 0.6
                // and 0.2 give 0.4.
                to[0] = sum / float(ins);
            } else if (ins == 1) {
                // outs is at least 2 here, since 1 was handled above, so to[1] exists.
                to[0] = to[1] = from[0];
            } else {
                std::copy(from, from + std::min(ins, outs), to);
            }
        }
    }

    // in null: the end of the input.
    void resample(const float* in, size_t frames, std::vector<float>& out) {
        const auto outs = size_t(outChannels_);
        for (;;) {
            // Counted in frames: 4096 in, for an output at 48000 Hz, gives 24576 + 4096 = 28672.
            // The constant leaves room at the end of the input, when frames is 0. If the room is
            // too small, the loop takes another turn.
            const size_t room = frames * size_t(outRate_) / 8000 + 4096;
            const size_t at = out.size();
            out.resize(at + room * outs);
            size_t used = 0;
            size_t made = 0;
            soxr_process(resampler_, in, frames, &used, out.data() + at, room, &made);
            // Cut back to what was made, or the unused room would be played as silence.
            out.resize(at + made * outs);
            if (in) {
                in += used * outs;
                frames -= used;
                if (frames == 0) {
                    return;
                }
            } else if (made == 0) {
                // After the end of the input the resampler is emptied turn by turn, until it has
                // nothing more to give.
                return;
            }
        }
    }

    const int outRate_;
    const int outChannels_;
    int channels_ = 0;
    soxr_t resampler_ = nullptr;
    bool failed_ = false;
    std::vector<float> mapped_;
};

// The position is part_ with partDone_ frames of it given out. carry_ is held only while
// partEnded_ is set, so fetch, which runs when it is not, never overwrites a waiting chunk.
class PartedSource : public PcmSource {
public:
    // Members are initialised in the order of their declaration: parts_ must stay before rate_ and
    // channels_, and those before converter_ and native_.
    PartedSource(std::vector<PcmPart> parts, std::unique_ptr<PartedDecoder> decoder)
        : parts_(std::move(parts)),
          decoder_(std::move(decoder)),
          rate_(std::max_element(parts_.begin(), parts_.end(),
                                 [](const PcmPart& a, const PcmPart& b) { return a.rate < b.rate; })
                    ->rate),
          channels_(std::max_element(
                        parts_.begin(), parts_.end(),
                        [](const PcmPart& a, const PcmPart& b) { return a.channels < b.channels; })
                        ->channels),
          converter_(rate_, channels_),
          native_(kChunkFrames * size_t(channels_)) {
        uint64_t at = 0;
        for (const PcmPart& part : parts_) {
            starts_.push_back(at);
            at += outFrames(part);
        }
        // The closing entry gives partFrames the last part's end and frames() its answer. 44100
        // frames at 44100 Hz and then 96000 at 48000 Hz make 0, 48000, 144000.
        starts_.push_back(at);
        // Sets up the first part without reading from the decoder yet.
        enter(0, 0);
    }

    int rate() const override { return rate_; }
    int channels() const override { return channels_; }
    uint64_t frames() const override { return starts_.back(); }

    std::vector<LinkTags> linkTags() const override {
        // Once one of several parts has tags, those without are listed too, with empty ones.
        if (parts_.size() < 2 || std::all_of(parts_.begin(), parts_.end(), [](const PcmPart& part) {
                return part.tags == MediaTags{};
            })) {
            return {};
        }
        std::vector<LinkTags> links;
        for (size_t i = 0; i < parts_.size(); ++i) {
            links.push_back({starts_[i], parts_[i].tags});
        }
        return links;
    }

    size_t read(float* out, size_t count) override {
        const auto outs = size_t(channels_);
        size_t done = 0;
        while (done < count && part_ < parts_.size()) {
            const uint64_t left = partFrames() - partDone_;
            const size_t ready = pending_.size() / outs - pendingAt_;
            if (left == 0) {
                // enter clears pending_, which is how a part that delivers too much is cut. A part
                // of no frames is passed over here as well.
                enter(part_ + 1, 0);
                continue;
            }
            if (ready > 0) {
                const size_t n = size_t(std::min<uint64_t>({ready, count - done, left}));
                std::copy_n(pending_.data() + pendingAt_ * outs, n * outs, out + done * outs);
                pendingAt_ += n;
                partDone_ += n;
                done += n;
                continue;
            }
            if (partEnded_) {
                if (!carry_) {
                    // partEnded_ stays set, so later reads stop here too until a seek.
                    break;  // the decoder has ended: so does the source
                }
                // The next part has begun: this one is made up to its length.
                pending_.assign(size_t(left) * outs, 0.0f);
                pendingAt_ = 0;
                continue;
            }
            // This may add nothing, as when the resampler holds its input back; the loop then
            // simply asks again.
            fetch();
        }
        return done;
    }

    bool seek(uint64_t frame) override {
        // The end itself is a valid place to seek to. A frame beyond it also leaves the source at
        // its end, but answers false. The decoder is not moved, because read stops before asking
        // it.
        if (frame >= frames()) {
            carry_.reset();
            enter(parts_.size(), 0);
            return frame == frames();
        }
        // The part is the last one that starts at or before frame. With starts 0, 0, 48000, frame
        // 0 falls in part 1, so the empty part is skipped.
        const size_t part =
            size_t(std::upper_bound(starts_.begin(), starts_.end(), frame) - starts_.begin() - 1);
        const uint64_t into = frame - starts_[part];
        const PcmPart& p = parts_[part];
        // 24000 frames into a part of 44100 Hz, with the output at 48000 Hz, are 22050 of the
        // part's own.
        const auto native = uint64_t(double(into) * p.rate / rate_);
        // Asked before anything here changes, so a refusal leaves this object's own position as it
        // was.
        if (!decoder_->seek(part, std::min(native, p.frames))) {
            return false;
        }
        // The chunk was read ahead from the old place; if it were kept, enter could play it at the
        // new one.
        carry_.reset();
        enter(part, into);
        return true;
    }

private:
    uint64_t outFrames(const PcmPart& part) const {
        // Rounded to the nearest frame: 100 frames at 44100 Hz become 109 at 48000 Hz.
        return part.rate == rate_ ? part.frames
                                  : uint64_t(std::llround(double(part.frames) * rate_ / part.rate));
    }
    uint64_t partFrames() const { return starts_[part_ + 1] - starts_[part_]; }

    // Delivering part from its frame into (of the output's rate).
    void enter(size_t part, uint64_t into) {
        part_ = part;
        partDone_ = into;
        partEnded_ = false;
        pending_.clear();
        pendingAt_ = 0;
        if (part >= parts_.size()) {
            carry_.reset();
            return;
        }
        converter_.start(parts_[part].rate, parts_[part].channels);
        if (!carry_) {
            return;
        }
        if (carryPart_ == part) {
            // Read ahead across the boundary: it starts this part.
            converter_.push(carry_->data(), carry_->size() / size_t(parts_[part].channels),
                            pending_);
            carry_.reset();
        } else if (carryPart_ > part) {
            partEnded_ = true;  // the decoder went past this part: it is made up of silence
        } else {
            carry_.reset();
        }
    }

    // More of the part from the decoder, or the news that it has ended.
    void fetch() {
        size_t part = 0;
        const size_t got = decoder_->read(native_.data(), kChunkFrames, &part);
        if (got == 0 || part > part_) {
            // The rest has to be taken out before enter moves on, since start discards the
            // resampler.
            converter_.finish(pending_);
            partEnded_ = true;
            if (got > 0) {
                // Kept unconverted, in its own channels, because converter_ is still set for the
                // current part.
                carryPart_ = part;
                carry_.emplace(native_.begin(),
                               native_.begin() + ptrdiff_t(got * size_t(parts_[part].channels)));
            }
            return;
        }
        // A chunk of an earlier part is more than that part announced; read has already moved past
        // it, so it is dropped.
        if (part == part_) {
            converter_.push(native_.data(), got, pending_);
        }
    }

    const std::vector<PcmPart> parts_;
    const std::unique_ptr<PartedDecoder> decoder_;
    const int rate_;
    const int channels_;
    std::vector<uint64_t> starts_;  // each part's first frame at the output's rate, then the end
    Converter converter_;
    // One read from the decoder, in its part's channels, with room for the most of any part.
    std::vector<float> native_;
    size_t part_ = 0;
    uint64_t partDone_ = 0;                    // frames of the part given out, at the output's rate
    bool partEnded_ = false;                   // the decoder has given all of the part
    std::vector<float> pending_;               // converted, not yet given out
    size_t pendingAt_ = 0;                     // frames of pending_ given out
    std::optional<std::vector<float>> carry_;  // the first read of a later part
    // The part carry_ belongs to; it means something only while carry_ is held.
    size_t carryPart_ = 0;
};

}  // namespace

std::unique_ptr<PcmSource> MakePartedSource(std::vector<PcmPart> parts,
                                            std::unique_ptr<PartedDecoder> decoder) {
    return std::make_unique<PartedSource>(std::move(parts), std::move(decoder));
}

}  // namespace platform
