#include "mpegdecoder.h"

#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

QString Mpg123Reason(mpg123_handle* handle, int error) {
    return QString::fromUtf8(handle ? mpg123_strerror(handle) : mpg123_plain_strerror(error));
}

class MpegDecoder : public PcmSource {
public:
    ~MpegDecoder() override {
        if (handle_) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    MpegDecoder() = default;
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    bool open(const QString& path, QString* failure) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { mpg123_init(); });
        int error = MPG123_OK;
        handle_ = mpg123_new(nullptr, &error);
        if (!handle_) {
            *failure = Mpg123Reason(nullptr, error);
            return false;
        }
        // ID3v2 tags are skipped unread: the tag reader has them.
        mpg123_param(handle_, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        }
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            *failure = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (mpg123_open_fd(handle_, fd_) != MPG123_OK) {
            *failure = Mpg123Reason(handle_, 0);
            return false;
        }
        // Every frame read once: the exact length, and the index for seeks.
        if (mpg123_scan(handle_) != MPG123_OK) {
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
        const off_t length = mpg123_length(handle_);
        if (length <= 0 || rate <= 0 || channels < 1) {
            *failure = QStringLiteral("no MPEG audio frames");
            return false;
        }
        rate_ = int(rate);
        channels_ = channels;
        frames_ = uint64_t(length);
        return true;
    }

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
            const int result = mpg123_read(handle_, bytes + have, want - have, &done);
            have += done;
            if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0)) {
                continue;
            }
            break;  // the end, or an error, which ends the medium as well
        }
        return have / frameBytes;
    }

    bool seek(uint64_t frame) override { return mpg123_seek(handle_, off_t(frame), SEEK_SET) >= 0; }

private:
    mpg123_handle* handle_ = nullptr;
    int fd_ = -1;
    int rate_ = 0;
    int channels_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<PcmSource> OpenMpegDecoder(const QString& path, QString* failure) {
    auto decoder = std::make_unique<MpegDecoder>();
    if (!decoder->open(path, failure)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace platform
