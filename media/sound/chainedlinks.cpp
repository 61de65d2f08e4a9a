/*
 * Hands out a chained stream's decoded frames and puts silence where the stream's clock jumps past
 * what was decoded. read() serves the silence owed first, then the frames stashed behind it, and
 * asks decode() for more only when both are gone. seek() resets that shared state once moveTo()
 * has succeeded. CommentTags() stands apart and turns a link's raw comments into tags.
 */
#include "chainedlinks.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace platform {
namespace {

// Holes the library reports in a row before the stream is taken to end.
constexpr int kMostHoles = 10000;

}  // namespace

MediaTags CommentTags(char* const* comments, const int* lengths, int count) {
    MediaTags tags;
    const auto set = [](QString& field, const QString& value) {
        // A blank first value leaves the field empty, so a later comment with the same key can
        // still fill it.
        if (field.isEmpty()) {
            field = value.trimmed();
        }
    };
    for (int i = 0; i < count && comments; ++i) {
        if (!comments[i] || !lengths || lengths[i] <= 0) {
            continue;
        }
        const QString comment = QString::fromUtf8(comments[i], lengths[i]);
        const qsizetype equals = comment.indexOf(u'=');
        // Without an equals sign indexOf gives -1, and with an empty key 0; both are skipped.
        if (equals <= 0) {
            continue;
        }
        const QString key = comment.left(equals).toUpper();
        const QString value = comment.mid(equals + 1);
        if (key == QLatin1String("TITLE")) {
            set(tags.title, value);
        } else if (key == QLatin1String("ARTIST")) {
            set(tags.artist, value);
        } else if (key == QLatin1String("ALBUM")) {
            set(tags.album, value);
        } else if (key == QLatin1String("ALBUMARTIST") || key == QLatin1String("ALBUM ARTIST")) {
            set(tags.albumArtist, value);
        } else if (key == QLatin1String("GENRE")) {
            set(tags.genre, value);
        } else if (key == QLatin1String("TRACKNUMBER") && tags.trackNumber == 0) {
            tags.trackNumber =
                std::clamp(value.section(u'/', 0, 0).toInt(), 0, 9999);  // "3/12" is 3
        }
    }
    return tags;
}

ChainedLinks::ChainedLinks(QString path, std::vector<PcmPart> links)
    : path_(std::move(path)), links_(std::move(links)) {}

size_t ChainedLinks::read(float* out, size_t count, size_t* part) {
    if (owed_ > 0) {
        const auto n = size_t(std::min<int64_t>(owed_, int64_t(count)));
        std::fill_n(out, n * size_t(links_[link_].channels), 0.0f);
        owed_ -= int64_t(n);
        at_ += int64_t(n);
        *part = link_;
        return n;
    }
    if (!stash_.empty()) {
        const auto channels = size_t(links_[stashLink_].channels);
        const size_t n = std::min(count, stash_.size() / channels);
        std::copy_n(stash_.begin(), n * channels, out);
        stash_.erase(stash_.begin(), stash_.begin() + ptrdiff_t(n * channels));
        at_ += int64_t(n);
        *part = stashLink_;
        return n;
    }
    for (int holes = 0; holes < kMostHoles; ++holes) {
        size_t link = 0;
        int64_t begins = 0;
        const long got = decode(out, count, &link, &begins);
        if (got < 0) {
            damaged();
            continue;
        }
        if (got == 0 || link >= links_.size()) {
            return 0;
        }
        // Positions count from the link's start, so a new link begins at 0, and a first block that
        // begins later shows a lost opening.
        if (link != link_) {
            link_ = link;
            at_ = 0;
        }
        const auto frames = size_t(got);
        if (begins > at_) {
            // The stream's clock went on past what was decoded: the lost
            // stretch first, as silence, then what was read.
            damaged();
            // With at_ 1000, begins 1480 and 960 frames read, 480 frames of silence are owed and
            // the 960 wait in the stash. The cap keeps the silence within the link's length.
            owed_ = std::min<int64_t>(begins, int64_t(links_[link].frames)) - at_;
            const auto channels = size_t(links_[link].channels);
            stash_.assign(out, out + frames * channels);
            stashLink_ = link;
            // The stash now holds frames, so this goes no deeper than one call. It writes over
            // out, which is why the frames were copied first.
            return read(out, count, part);
        }
        at_ += int64_t(frames);
        *part = link;
        return frames;
    }
    return 0;
}

bool ChainedLinks::seek(size_t part, uint64_t frame) {
    // A failed move leaves position, silence and stash as they were.
    if (!moveTo(part, frame)) {
        return false;
    }
    link_ = part;
    // If at_ stayed at 0, the first block after a seek to frame 5000 would pass for 5000 lost
    // frames.
    at_ = int64_t(frame);
    owed_ = 0;
    stash_.clear();
    return true;
}

void ChainedLinks::damaged() {
    if (std::exchange(told_, true)) {
        return;
    }
    const QByteArray line =
        QStringLiteral("orvids-media-player: %1 is damaged: what is lost plays as silence\n")
            .arg(path_)
            .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

}  // namespace platform
