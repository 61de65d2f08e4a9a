/*
 * Opens a sound file through libsndfile and hands it on as a PcmSource of interleaved floats. The
 * open function refuses what it cannot use, with a reason in *failure and a null result; otherwise
 * the returned object owns the handle until its destructor closes it. Reads and seeks share that
 * handle's one position, so a read goes on from where the last read or seek left it.
 */
#include "sndfiledecoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

class SndfileDecoder : public PcmSource {
public:
    SndfileDecoder(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
    ~SndfileDecoder() override { sf_close(file_); }
    // A copy would close the same handle a second time.
    SndfileDecoder(const SndfileDecoder&) = delete;
    SndfileDecoder& operator=(const SndfileDecoder&) = delete;

    int rate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }
    uint64_t frames() const override { return uint64_t(info_.frames); }

    size_t read(float* out, size_t count) override {
        // Counts are in frames, not samples: out needs room for count * channels() floats, so 1000
        // stereo frames fill 2000.
        const sf_count_t got = sf_readf_float(file_, out, sf_count_t(count));
        if (got <= 0 && sf_error(file_) != SF_ERR_NO_ERROR && !told_) {
            told_ = true;  // the file's own error, not the global one
            std::fprintf(stderr, "orvids-media-player: reading the sound file: %s\n",
                         sf_strerror(file_));
        }
        // An error ends up as 0, the same as the end of the file.
        return got > 0 ? size_t(got) : 0;
    }

    bool seek(uint64_t frame) override { return sf_seek(file_, sf_count_t(frame), SEEK_SET) >= 0; }

private:
    SNDFILE* file_;
    SF_INFO info_;
    bool told_ = false;
};

}  // namespace

std::unique_ptr<PcmSource> OpenSndfileDecoder(const QString& path, QString* failure) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = nullptr;
    {
        // A refused open leaves its reason in libsndfile's one global
        // error, which the next open on any thread overwrites: the opens
        // take turns, each reading its own reason.
        static std::mutex opening;
        const std::lock_guard<std::mutex> turn(opening);
        // SF_TRUE gives the descriptor to the handle, so sf_close closes both.
        file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
        if (!file) {
            *failure = QString::fromUtf8(sf_strerror(nullptr));
        }
    }
    if (!file) {
        return nullptr;
    }
    // The rate must be positive because SoundDevice divides by it.
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels < 1 ||
        info.frames == SF_COUNT_MAX) {
        sf_close(file);
        *failure = QStringLiteral("no sound to play");
        return nullptr;
    }
    // MPEG audio is the MPEG decoder's: it trims and measures it exactly.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // Both are tested because a WAV container can hold MPEG layer III: its type is then WAV and
    // only the subtype tells.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || subtype == SF_FORMAT_MPEG_LAYER_I ||
        subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III) {
        sf_close(file);
        *failure = QStringLiteral("MPEG audio");
        return nullptr;
    }
    return std::make_unique<SndfileDecoder>(file, info);
}

}  // namespace platform
