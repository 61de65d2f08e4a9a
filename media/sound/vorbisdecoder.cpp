/*
 * Decodes Ogg Vorbis files, chained ones included, to interleaved float samples through
 * libvorbisfile. OpenVorbisDecoder gathers each link's format, length and tags, rewinds to the
 * first link, and hands the open OggVorbis_File to a VorbisDecoder, which then owns it. The
 * library reaches the file through four callbacks whose source is the descriptor itself. decode()
 * and moveTo() share the library's one read position and use starts_ to convert between frames of
 * the whole stream and frames of a link.
 */
#include "vorbisdecoder.h"

#include <fcntl.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "media/sound/chainedlinks.h"

namespace platform {
namespace {

// libvorbisfile reads the file by its descriptor.
int Descriptor(void* source) {
    return int(reinterpret_cast<intptr_t>(source));
}
size_t ReadFile(void* to, size_t size, size_t count, void* source) {
    const ssize_t got = ::read(Descriptor(source), to, size * count);
    // A failed read and the end both give 0, as with fread. libvorbisfile tells them apart by
    // errno, so nothing here may change errno after read().
    return got > 0 ? size_t(got) / size : 0;
}
int SeekFile(void* source, ogg_int64_t offset, int whence) {
    // lseek gives the new offset, but the callback must give 0 for success.
    return ::lseek(Descriptor(source), off_t(offset), whence) < 0 ? -1 : 0;
}
int CloseFile(void* source) {
    return ::close(Descriptor(source));
}
long TellFile(void* source) {
    return long(::lseek(Descriptor(source), 0, SEEK_CUR));
}

QString VorbisReason(int error) {
    switch (error) {
        case OV_EREAD:
            return QStringLiteral("the file cannot be read");
        case OV_ENOTVORBIS:
            return QStringLiteral("no Vorbis stream");
        case OV_EVERSION:
            return QStringLiteral("a Vorbis version it does not read");
        case OV_EBADHEADER:
            return QStringLiteral("a damaged Vorbis header");
        default:
            return QStringLiteral("not a Vorbis stream it reads (%1)").arg(error);
    }
}

class VorbisDecoder : public ChainedLinks {
public:
    VorbisDecoder(const QString& path, OggVorbis_File* file, std::vector<PcmPart> links)
        : ChainedLinks(path, std::move(links)), file_(file) {
        int64_t at = 0;
        // The parameter was moved from and hides the accessor, hence this->. Links of 1000 and 500
        // frames start at 0 and 1000.
        for (const PcmPart& link : this->links()) {
            starts_.push_back(at);
            at += int64_t(link.frames);
        }
    }
    ~VorbisDecoder() override {
        // Also closes the descriptor, through CloseFile; the struct itself is freed apart.
        ov_clear(file_);
        delete file_;
    }
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

private:
    // count is in frames, so out needs room for count times the link's channels. The library's
    // position is already past what was read: at 1600 after 512 frames, in a link that starts at
    // 1000, begins is 88.
    long decode(float* out, size_t count, size_t* link, int64_t* begins) override {
        float** pcm = nullptr;
        int stream = 0;
        const long got = ov_read_float(file_, &pcm, int(std::min<size_t>(count, 4096)), &stream);
        // A hole, or a stretch that does not decode: skipped, and on. A
        // file that cannot be read ends.
        if (got < 0 && got != OV_EREAD && got != OV_EFAULT) {
            return -1;
        }
        if (got <= 0 || stream < 0 || size_t(stream) >= links().size()) {
            return 0;
        }
        const auto channels = size_t(links()[size_t(stream)].channels);
        // The library gives one array per channel; in stereo, frame 3's second sample goes to
        // out[7].
        for (long f = 0; f < got; ++f) {
            for (size_t c = 0; c < channels; ++c) {
                out[size_t(f) * channels + c] = pcm[c][f];
            }
        }
        *link = size_t(stream);
        *begins = int64_t(ov_pcm_tell(file_)) - got - starts_[size_t(stream)];
        return got;
    }

    // The frame is not checked against the link's length: frame 1200 of a 1000-frame link would
    // land in the next one.
    bool moveTo(size_t link, uint64_t frame) override {
        return ov_pcm_seek(file_, ogg_int64_t(starts_[link] + int64_t(frame))) == 0;
    }

    OggVorbis_File* const file_;
    std::vector<int64_t> starts_;  // each link's first frame in the whole stream
};

}  // namespace

std::unique_ptr<PcmSource> OpenVorbisDecoder(const QString& path, QString* failure) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    auto* file = new OggVorbis_File;
    const ov_callbacks callbacks{ReadFile, SeekFile, CloseFile, TellFile};
    const int opened =
        ov_open_callbacks(reinterpret_cast<void*>(intptr_t(fd)), file, nullptr, 0, callbacks);
    if (opened != 0) {
        ::close(fd);  // libvorbisfile leaves a file it refuses open
        delete file;
        *failure = VorbisReason(opened);
        return nullptr;
    }
    std::vector<PcmPart> links;
    for (long i = 0; i < ov_streams(file); ++i) {
        const vorbis_info* info = ov_info(file, int(i));
        const ogg_int64_t frames = ov_pcm_total(file, int(i));
        // A negative length is an error code and must be caught before the cast to unsigned below.
        // An empty link passes; only a total of 0 is refused.
        if (!info || info->rate <= 0 || info->channels < 1 || frames < 0) {
            // Once the open has succeeded, ov_clear closes the descriptor, so a close() here would
            // be a second one.
            ov_clear(file);
            delete file;
            *failure = QStringLiteral("a link without a length");
            return nullptr;
        }
        const vorbis_comment* comment = ov_comment(file, int(i));
        links.push_back({int(info->rate), info->channels, uint64_t(frames),
                         comment ? CommentTags(comment->user_comments, comment->comment_lengths,
                                               comment->comments)
                                 : MediaTags{}});
    }
    uint64_t total = 0;
    for (const PcmPart& link : links) {
        total += link.frames;
    }
    // After the open's look through the links libvorbisfile may stand at
    // a later one: every link is played from the first.
    if (links.empty() || total == 0 || ov_seekable(file) == 0 || ov_pcm_seek(file, 0) != 0) {
        ov_clear(file);
        delete file;
        *failure = QStringLiteral("no sound to play");
        return nullptr;
    }
    // The decoder takes a copy of links, so it must be made before they are moved into the parted
    // source.
    auto decoder = std::make_unique<VorbisDecoder>(path, file, links);
    return MakePartedSource(std::move(links), std::move(decoder));
}

}  // namespace platform
