#include "sndfiledecoder.h"

#include <sndfile.h>

#include <QFile>

namespace platform {
namespace {

class SndfileDecoder : public PcmSource {
public:
    SndfileDecoder(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
    ~SndfileDecoder() override { sf_close(file_); }
    SndfileDecoder(const SndfileDecoder&) = delete;
    SndfileDecoder& operator=(const SndfileDecoder&) = delete;

    int rate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }
    uint64_t frames() const override { return uint64_t(info_.frames); }

    size_t read(float* out, size_t count) override {
        const sf_count_t got = sf_readf_float(file_, out, sf_count_t(count));
        return got > 0 ? size_t(got) : 0;
    }

    bool seek(uint64_t frame) override { return sf_seek(file_, sf_count_t(frame), SEEK_SET) >= 0; }

private:
    SNDFILE* file_;
    SF_INFO info_;
};

}  // namespace

std::unique_ptr<PcmSource> OpenSndfileDecoder(const QString& path, QString* failure) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        *failure = QString::fromUtf8(sf_strerror(nullptr));
        return nullptr;
    }
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels < 1 ||
        info.frames == SF_COUNT_MAX) {
        sf_close(file);
        *failure = QStringLiteral("no sound to play");
        return nullptr;
    }
    // MPEG audio is the MPEG decoder's: it trims and measures it exactly.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || subtype == SF_FORMAT_MPEG_LAYER_I ||
        subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III) {
        sf_close(file);
        *failure = QStringLiteral("MPEG audio");
        return nullptr;
    }
    return std::make_unique<SndfileDecoder>(file, info);
}

}  // namespace platform
