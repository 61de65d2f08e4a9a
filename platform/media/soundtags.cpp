/*
 * Fills a MediaTags from one sound file in two passes over it: libsndfile gives the text fields,
 * then the file is opened a second time and the picture of a leading ID3v2 tag is cut out of its
 * raw bytes. The second pass runs even when libsndfile cannot open the file, so a cover may come
 * back without a title. Whatever fails leaves its fields at their defaults.
 */
#include "soundtags.h"

#include <sndfile.h>

#include <QFile>
#include <string_view>

#include "platform/boundedread.h"
#include "platform/media/coverart.h"

namespace platform {
namespace {

// The largest ID3v2 tag read for its picture.
constexpr size_t kMaxCoverTagBytes = size_t(32) << 20;

void ReadCover(const QString& path, MediaTags& tags) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // An ID3v2 header is ten bytes long and states the size of the tag.
    const QByteArray head = file.read(10);
    const size_t size =
        coverart::Id3v2TagSize(std::string_view(head.constData(), size_t(head.size())));
    if (size == 0 || size > kMaxCoverTagBytes) {
        return;
    }
    // The ten header bytes are already consumed, so a size of 5000 asks for 4990 more.
    const QByteArray tag = head + ReadAtMost(file, qint64(size) - head.size());
    const auto picture =
        coverart::Id3v2Picture(std::string_view(tag.constData(), size_t(tag.size())));
    if (picture) {
        tags.cover = QByteArray(picture->data.data(), qsizetype(picture->data.size()));
        tags.coverMimeType = QString::fromStdString(picture->mimeType);
    }
}

}  // namespace

MediaTags ReadSoundTags(const QString& path) {
    MediaTags tags;
    SF_INFO info{};
    if (SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info)) {
        auto text = [file](int which) {
            const char* value = sf_get_string(file, which);
            return value ? QString::fromUtf8(value).trimmed() : QString();
        };
        tags.title = text(SF_STR_TITLE);
        tags.artist = text(SF_STR_ARTIST);
        tags.album = text(SF_STR_ALBUM);
        tags.genre = text(SF_STR_GENRE);
        // "3" or "3/12".
        tags.trackNumber = text(SF_STR_TRACKNUMBER).section(u'/', 0, 0).toInt();
        sf_close(file);
    }
    ReadCover(path, tags);
    return tags;
}

}  // namespace platform
