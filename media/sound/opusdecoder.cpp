/*
 * Opens an Ogg Opus file through libopusfile and hands it on as a PcmSource. OpenOpusDecoder lists
 * each link's channels, length and tags, refuses a file without a usable length, and gives the
 * list both to an OpusDecoder and to MakePartedSource. Playback comes back through decode and
 * moveTo, which use starts_ to translate between a place within a link and one in the whole
 * stream. The descriptor is closed by hand only when the open fails; after that op_free closes it
 * through CloseFile.
 */
#include "opusdecoder.h"

#include <fcntl.h>
#include <opusfile.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "media/sound/chainedlinks.h"

namespace platform {
namespace {

constexpr int kOpusRate = 48000;

// libopusfile reads the file by its descriptor.
int Descriptor(void* source) {
    // The number itself travels in the pointer, so there is nothing behind it to dereference or
    // free.
    return int(reinterpret_cast<intptr_t>(source));
}
int ReadFile(void* source, unsigned char* to, int bytes) {
    const ssize_t got = ::read(Descriptor(source), to, size_t(bytes));
    // 0 passes through as the end of the file; only -1 counts as a failed read.
    return got < 0 ? -1 : int(got);
}
int SeekFile(void* source, opus_int64 offset, int whence) {
    // lseek answers with the new offset, but libopusfile wants 0 for success.
    return ::lseek(Descriptor(source), off_t(offset), whence) < 0 ? -1 : 0;
}
opus_int64 TellFile(void* source) {
    return opus_int64(::lseek(Descriptor(source), 0, SEEK_CUR));
}
int CloseFile(void* source) {
    return ::close(Descriptor(source));
}

QString OpusReason(int error) {
    switch (error) {
        case OP_EREAD:
            return QStringLiteral("the file cannot be read");
        case OP_ENOTFORMAT:
            return QStringLiteral("no Opus stream");
        case OP_EVERSION:
            return QStringLiteral("an Opus version it does not read");
        case OP_EBADHEADER:
            return QStringLiteral("a damaged Opus header");
        case OP_EBADLINK:
        case OP_EBADTIMESTAMP:
            return QStringLiteral("a damaged Ogg stream");
        default:
            return QStringLiteral("not an Opus stream it reads (%1)").arg(error);
    }
}

class OpusDecoder : public ChainedLinks {
public:
    OpusDecoder(const QString& path, OggOpusFile* file, std::vector<PcmPart> links)
        : ChainedLinks(path, std::move(links)), file_(file) {
        int64_t at = 0;
        // The parameter of the same name has been moved from by now, so the base's list is read.
        // Links of 48000 and 96000 frames start at 0 and 48000.
        for (const PcmPart& link : this->links()) {
            starts_.push_back(at);
            at += int64_t(link.frames);
        }
    }
    ~OpusDecoder() override { op_free(file_); }
    OpusDecoder(const OpusDecoder&) = delete;
    OpusDecoder& operator=(const OpusDecoder&) = delete;

private:
    long decode(float* out, size_t count, size_t* link, int64_t* begins) override {
        // Room for the most channels of any link; what comes is in its own.
        size_t most = 1;
        for (const PcmPart& l : links()) {
            most = std::max(most, size_t(l.channels));
        }
        int index = -1;
        // The room is given in floats over all channels, while got counts frames: a count of 4096
        // with two channels at most offers 8192 floats.
        const int got =
            op_read_float(file_, out, int(std::min<size_t>(count, 5760) * most), &index);
        // A hole, or a stretch that does not decode: skipped, and on. A
        // file that cannot be read ends.
        if (got < 0 && got != OP_EREAD && got != OP_EFAULT) {
            return -1;
        }
        if (got <= 0 || index < 0 || size_t(index) >= links().size()) {
            return 0;
        }
        *link = size_t(index);
        *begins = int64_t(op_pcm_tell(file_)) - got - starts_[size_t(index)];
        // The tell is taken after the read, hence the subtraction of got: at 49000 after reading
        // 1000 frames, in a link that starts at 48000, begins is 0.
        return got;
    }

    // libopusfile seeks by the whole stream's frames: frame 100 of a link that starts at 48000 is
    // 48100.
    bool moveTo(size_t link, uint64_t frame) override {
        return op_pcm_seek(file_, ogg_int64_t(starts_[link] + int64_t(frame))) == 0;
    }

    OggOpusFile* const file_;
    std::vector<int64_t> starts_;  // each link's first frame in the whole stream
};

}  // namespace

std::unique_ptr<PcmSource> OpenOpusDecoder(const QString& path, QString* failure) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const OpusFileCallbacks callbacks{ReadFile, SeekFile, TellFile, CloseFile};
    int error = 0;
    OggOpusFile* file =
        op_open_callbacks(reinterpret_cast<void*>(intptr_t(fd)), &callbacks, nullptr, 0, &error);
    if (!file) {
        ::close(fd);  // libopusfile leaves a file it refuses open
        *failure = OpusReason(error);
        return nullptr;
    }
    std::vector<PcmPart> links;
    uint64_t total = 0;
    for (int i = 0; i < op_link_count(file); ++i) {
        const OpusHead* head = op_head(file, i);
        const ogg_int64_t frames = op_pcm_total(file, i);
        // op_pcm_total answers with a negative code when it cannot tell a length. From here on a
        // refusal must go through op_free, which also closes the descriptor.
        if (!head || head->channel_count < 1 || frames < 0) {
            op_free(file);
            *failure = QStringLiteral("a link without a length");
            return nullptr;
        }
        const OpusTags* comment = op_tags(file, i);
        links.push_back({kOpusRate, head->channel_count, uint64_t(frames),
                         comment ? CommentTags(comment->user_comments, comment->comment_lengths,
                                               comment->comments)
                                 : MediaTags{}});
        total += uint64_t(frames);
    }
    if (links.empty() || total == 0 || op_seekable(file) == 0) {
        op_free(file);
        *failure = QStringLiteral("no sound to play");
        return nullptr;
    }
    // The decoder gets a copy of links because the next line moves the list away. It also takes
    // over file.
    auto decoder = std::make_unique<OpusDecoder>(path, file, links);
    return MakePartedSource(std::move(links), std::move(decoder));
}

}  // namespace platform
