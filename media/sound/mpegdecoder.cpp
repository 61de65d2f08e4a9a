#include "mpegdecoder.h"

#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "media/sound/mpegframes.h"
#include "media/sound/partedsource.h"

namespace platform {
namespace {

// How far after the leading tags the first frame may lie (junk, a WAV
// header); past the first frame, damage of any length is skipped.
constexpr int64_t kFirstFrameSearchBytes = int64_t(1) << 20;

QString Mpg123Reason(mpg123_handle* handle, int error) {
    return QString::fromUtf8(handle ? mpg123_strerror(handle) : mpg123_plain_strerror(error));
}

// libmpg123 reads its file through these, by its descriptor: each open
// file has a buffer of its own here, which spares a system call a byte
// when libmpg123 looks for the next frame past damage, and ends where its
// last frame does, so that nothing looks through what follows it (a
// download's unwritten zeros, a stretch of junk).
class ReadBuffers {
public:
    static ReadBuffers& Of() {
        static ReadBuffers buffers;
        return buffers;
    }

    // The file open as fd, read as if it ended at end (none: its own end).
    void add(int fd, off_t end) {
        const std::lock_guard<std::mutex> hold(lock_);
        Buffer& b = buffers_[fd];
        b = Buffer{};
        b.limit = end;
    }
    void remove(int fd) {
        const std::lock_guard<std::mutex> hold(lock_);
        buffers_.erase(fd);
    }

    static ssize_t Read(int fd, void* to, size_t bytes) { return Of().read(fd, to, bytes); }
    static off_t Seek(int fd, off_t offset, int whence) { return Of().seek(fd, offset, whence); }

private:
    struct Buffer {
        std::vector<unsigned char> bytes;
        size_t at = 0;    // the next byte to give
        off_t end = 0;    // the file's offset after the buffer's last byte
        off_t limit = 0;  // where the file is taken to end; 0: at its own end
    };

    // Up to bytes from the file's offset at, within its limit.
    static ssize_t Fill(int fd, const Buffer& b, void* to, size_t bytes) {
        if (b.limit > 0) {
            bytes = size_t(std::clamp<off_t>(b.limit - b.end, 0, off_t(bytes)));
            if (bytes == 0) {
                return 0;
            }
        }
        return ::read(fd, to, bytes);
    }
    static constexpr size_t kBytes = 64 * 1024;

    ssize_t read(int fd, void* to, size_t bytes) {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = buffers_.find(fd);
        if (found == buffers_.end()) {
            return ::read(fd, to, bytes);
        }
        Buffer& b = found->second;
        if (b.at == b.bytes.size()) {
            if (bytes >= kBytes) {
                b.bytes.clear();
                b.at = 0;
                const ssize_t got = Fill(fd, b, to, bytes);
                b.end += got > 0 ? got : 0;
                return got;
            }
            b.bytes.resize(kBytes);
            const ssize_t got = Fill(fd, b, b.bytes.data(), kBytes);
            b.bytes.resize(got > 0 ? size_t(got) : 0);
            b.at = 0;
            if (got <= 0) {
                return got;
            }
            b.end += got;
        }
        const size_t n = std::min(bytes, b.bytes.size() - b.at);
        std::memcpy(to, b.bytes.data() + b.at, n);
        b.at += n;
        return ssize_t(n);
    }

    off_t seek(int fd, off_t offset, int whence) {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = buffers_.find(fd);
        if (found == buffers_.end()) {
            return ::lseek(fd, offset, whence);
        }
        Buffer& b = found->second;
        const off_t here = b.end - off_t(b.bytes.size() - b.at);
        if (whence == SEEK_CUR) {
            offset += here;
            whence = SEEK_SET;
        }
        if (whence == SEEK_END && b.limit > 0) {
            offset += b.limit;
            whence = SEEK_SET;
        }
        // Within what the buffer holds: no system call.
        const off_t first = b.end - off_t(b.bytes.size());
        if (whence == SEEK_SET && offset >= first && offset <= b.end) {
            b.at = size_t(offset - first);
            return offset;
        }
        const off_t moved = ::lseek(fd, offset, whence);
        if (moved >= 0) {
            b.bytes.clear();
            b.at = 0;
            b.end = moved;
        }
        return moved;
    }

    std::mutex lock_;
    std::map<int, Buffer> buffers_;
};

// A libmpg123 handle over an open file; owns both.
class Mpg123 {
public:
    Mpg123() = default;
    ~Mpg123() {
        if (handle_) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
        if (fd_ >= 0) {
            ReadBuffers::Of().remove(fd_);
            ::close(fd_);
        }
    }
    Mpg123(const Mpg123&) = delete;
    Mpg123& operator=(const Mpg123&) = delete;

    mpg123_handle* handle() const { return handle_; }

    // Opens fd (taken over) as far as the first frame, within libmpg123's
    // own bound for junk at the start; then past damage of any length.
    bool open(int fd, off_t end, bool gapless, QString* failure) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { mpg123_init(); });
        fd_ = fd;
        ReadBuffers::Of().add(fd_, end);
        int error = MPG123_OK;
        handle_ = mpg123_new(nullptr, &error);
        if (!handle_) {
            *failure = Mpg123Reason(nullptr, error);
            return false;
        }
        // ID3v2 tags are skipped unread: the tag reader has them.
        long flags = MPG123_QUIET | MPG123_SKIP_ID3V2;
        if (gapless) {
            flags |= MPG123_GAPLESS;
        }
        mpg123_param(handle_, MPG123_FLAGS, flags, 0);
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        }
        if (mpg123_replace_reader(handle_, ReadBuffers::Read, ReadBuffers::Seek) != MPG123_OK ||
            mpg123_open_fd(handle_, fd_) != MPG123_OK) {
            *failure = Mpg123Reason(handle_, 0);
            return false;
        }
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) {
            *failure = Mpg123Reason(handle_, 0);
            return false;
        }
        mpg123_param(handle_, MPG123_RESYNC_LIMIT, -1, 0);
        // Every frame read once: the exact length, and the index for seeks.
        if (mpg123_scan(handle_) != MPG123_OK) {
            *failure = Mpg123Reason(handle_, 0);
            return false;
        }
        return true;
    }

    // Up to bytes of PCM into out; what libmpg123 returned.
    int read(void* out, size_t bytes, size_t* done) {
        return mpg123_read(handle_, static_cast<unsigned char*>(out), bytes, done);
    }

private:
    mpg123_handle* handle_ = nullptr;
    int fd_ = -1;
};

// A stream of one format throughout: libmpg123 trims the encoder's delay
// and padding and seeks by sample.
class MpegDecoder : public PcmSource {
public:
    MpegDecoder(std::unique_ptr<Mpg123> mpg123, int rate, int channels, uint64_t frames)
        : mpg123_(std::move(mpg123)), rate_(rate), channels_(channels), frames_(frames) {}

    int rate() const override { return rate_; }
    int channels() const override { return channels_; }
    uint64_t frames() const override { return frames_; }

    size_t read(float* out, size_t count) override {
        const size_t frameBytes = sizeof(float) * size_t(channels_);
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        size_t have = 0;
        const size_t want = count * frameBytes;
        while (have < want) {
            size_t done = 0;
            const int result = mpg123_->read(bytes + have, want - have, &done);
            have += done;
            if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0)) {
                continue;
            }
            break;  // the end, or an error, which ends the medium as well
        }
        return have / frameBytes;
    }

    bool seek(uint64_t frame) override {
        return mpg123_seek(mpg123_->handle(), off_t(frame), SEEK_SET) >= 0;
    }

private:
    const std::unique_ptr<Mpg123> mpg123_;
    const int rate_;
    const int channels_;
    const uint64_t frames_;
};

// A stream whose rate or channels change (pieces joined together), in
// parts of one format each, which the parted source makes one. Played as
// the frames come, without gapless trimming, so that each part lasts its
// frames exactly.
class MpegParts : public PartedDecoder {
public:
    using Run = MpegFrameMap::Run;

    MpegParts(std::unique_ptr<Mpg123> mpg123, std::vector<PcmPart> parts,
              std::vector<std::vector<Run>> runs)
        : mpg123_(std::move(mpg123)), parts_(std::move(parts)), runs_(std::move(runs)) {}

    size_t read(float* out, size_t count, size_t* part) override {
        for (int idle = 0; idle < kIdleReads; ++idle) {
            if (changed_) {
                changed_ = false;
                follow();
            }
            const size_t frameBytes = sizeof(float) * size_t(parts_[part_].channels);
            size_t done = 0;
            const int result = mpg123_->read(out, count * frameBytes, &done);
            changed_ = result == MPG123_NEW_FORMAT;
            if (done > 0) {
                *part = part_;
                return done / frameBytes;
            }
            if (result != MPG123_NEW_FORMAT && result != MPG123_OK) {
                return 0;  // the end, or an error
            }
        }
        return 0;
    }

    bool seek(size_t part, uint64_t frame) override {
        uint64_t mpegFrame = 0;
        uint64_t skip = 0;
        for (const Run& run : runs_[part]) {
            const auto samples = uint64_t(run.samples);
            if (frame < run.frames * samples || &run == &runs_[part].back()) {
                mpegFrame = run.first + std::min(frame / samples, run.frames);
                skip = frame < run.frames * samples ? frame % samples : 0;
                break;
            }
            frame -= run.frames * samples;
        }
        if (mpg123_seek_frame(mpg123_->handle(), off_t(mpegFrame), SEEK_SET) < 0) {
            return false;
        }
        part_ = part;
        changed_ = false;
        // Into the frame: what comes before the target is decoded and dropped.
        std::vector<float> dropped;
        while (skip > 0) {
            dropped.resize(size_t(skip) * size_t(parts_[part_].channels));
            size_t from = 0;
            const size_t got = read(dropped.data(), size_t(skip), &from);
            if (got == 0) {
                break;
            }
            skip -= std::min<uint64_t>(got, skip);
        }
        return true;
    }

private:
    static constexpr int kIdleReads = 64;

    // The format changed: the part of that format from the current one on.
    void follow() {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(mpg123_->handle(), &rate, &channels, &encoding) != MPG123_OK) {
            return;
        }
        for (size_t p = part_; p < parts_.size(); ++p) {
            if (parts_[p].rate == int(rate) && parts_[p].channels == channels) {
                part_ = p;
                return;
            }
        }
    }

    const std::unique_ptr<Mpg123> mpg123_;
    const std::vector<PcmPart> parts_;
    const std::vector<std::vector<Run>> runs_;  // each part's runs of frames
    size_t part_ = 0;
    bool changed_ = false;
};

}  // namespace

std::unique_ptr<PcmSource> OpenMpegDecoder(const QString& path, QString* failure) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const MpegFrameMap map = WalkMpegFrames(fd, kFirstFrameSearchBytes);
    // Runs of one output format make a part.
    std::vector<PcmPart> parts;
    std::vector<std::vector<MpegFrameMap::Run>> runs;
    for (const MpegFrameMap::Run& run : map.runs) {
        if (parts.empty() || parts.back().rate != run.rate ||
            parts.back().channels != run.channels) {
            parts.push_back({run.rate, run.channels, 0, {}});
            runs.emplace_back();
        }
        parts.back().frames += run.frames * uint64_t(run.samples);
        runs.back().push_back(run);
    }
    auto mpg123 = std::make_unique<Mpg123>();
    if (!mpg123->open(fd, off_t(map.end), parts.size() < 2, failure)) {
        return nullptr;
    }
    if (map.damagedBytes > 0) {
        const QByteArray line =
            QStringLiteral(
                "orvids-media-player: %1 is damaged: %2 bytes between its frames are "
                "skipped\n")
                .arg(path)
                .arg(map.damagedBytes)
                .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    if (parts.size() >= 2) {
        auto decoder = std::make_unique<MpegParts>(std::move(mpg123), parts, std::move(runs));
        return MakePartedSource(std::move(parts), std::move(decoder));
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_getformat(mpg123->handle(), &rate, &channels, &encoding);
    const off_t length = mpg123_length(mpg123->handle());
    if (length <= 0 || rate <= 0 || channels < 1) {
        *failure = QStringLiteral("no MPEG audio frames");
        return nullptr;
    }
    return std::make_unique<MpegDecoder>(std::move(mpg123), int(rate), channels, uint64_t(length));
}

}  // namespace platform
