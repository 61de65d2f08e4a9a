/*
 * Reads a file's tags and settles on one cover picture. ReadFileTags goes through read, which
 * takes the text fields and tag pictures from TagLib, then the pictures held in the container, and
 * works out the media type of the one kept. The pictures meet in a CoverChoice, where the earlier
 * of two equals stays, so the order of the offers decides the result. VideoIsCoversOnly uses the
 * container's pictures alone. Both turn a standard exception into an empty or false answer.
 */
#include "media/tags/tagreader.h"

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <QFile>
#include <algorithm>
#include <exception>
#include <optional>

#include "media/tags/containerpictures.h"

namespace platform {
namespace {

// The file, with every read of more than kMaxTagReadBytes refused (read
// as nothing, which TagLib takes for a tag cut short).
class BoundedFileStream : public TagLib::FileStream {
public:
    // The second argument opens the file read-only.
    explicit BoundedFileStream(const QByteArray& path)
        : TagLib::FileStream(path.constData(), true) {}
    TagLib::ByteVector readBlock(unsigned long length) override {
        if (length > kMaxTagReadBytes) {
            // The position moves on as if the bytes had been read, so a parser that carries on
            // looks for its next item in the right place.
            seek(long(length), Current);
            return {};
        }
        return TagLib::FileStream::readBlock(length);
    }
};

// The true asks TagLib for UTF-8, which fromStdString expects; without it, characters outside
// Latin-1 would be lost.
QString text(const TagLib::String& s) {
    return QString::fromStdString(s.to8Bit(true)).trimmed();
}

struct Picture {
    bool front = false;
    QByteArray data;
    QString mimeType;
};

// Keeps the front cover, else the first picture, of those offered.
class CoverChoice {
public:
    // The bytes are copied because TagLib's data goes away with the file at the end of readTags,
    // while the choice lives on in read.
    void offer(bool front, const TagLib::ByteVector& data, const TagLib::String& mimeType) {
        if (wanted(front, data.size())) {
            chosen_ =
                Picture{front, QByteArray(data.data(), qsizetype(data.size())), text(mimeType)};
        }
    }
    void offer(const ContainerPicture& picture) {
        if (wanted(picture.front, size_t(picture.data.size()))) {
            chosen_ = Picture{picture.front, picture.data, picture.mimeType.trimmed()};
        }
    }
    void offerId3v2(const TagLib::ID3v2::Tag* tag) {
        if (!tag) {
            return;
        }
        for (const TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
            // The list holds base frames; one that TagLib did not parse as a picture fails the
            // cast and is passed over.
            const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            if (apic) {
                offer(apic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover,
                      apic->picture(), apic->mimeType());
            }
        }
    }
    void offerFlac(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
        for (const TagLib::FLAC::Picture* p : pictures) {
            offer(p->type() == TagLib::FLAC::Picture::FrontCover, p->data(), p->mimeType());
        }
    }
    const std::optional<Picture>& chosen() const { return chosen_; }

private:
    // A later picture replaces the one held only if it is a front cover and that one is not.
    // Offered a back cover, then fronts A and B, the choice ends with A. Empty and oversized
    // pictures are refused first, so they cannot take the place of a usable one.
    bool wanted(bool front, size_t size) const {
        return size != 0 && size <= kMaxTagReadBytes && (!chosen_ || (!chosen_->front && front));
    }
    std::optional<Picture> chosen_;
};

// An empty type is no loss for a known kind of picture: pictureMimeType looks at the first bytes
// before the stored type.
QString mp4MimeType(TagLib::MP4::CoverArt::Format format) {
    switch (format) {
        case TagLib::MP4::CoverArt::JPEG:
            return QStringLiteral("image/jpeg");
        case TagLib::MP4::CoverArt::PNG:
            return QStringLiteral("image/png");
        case TagLib::MP4::CoverArt::GIF:
            return QStringLiteral("image/gif");
        case TagLib::MP4::CoverArt::BMP:
            return QStringLiteral("image/bmp");
        default:
            return {};
    }
}

void offerMp4(CoverChoice& choice, const TagLib::MP4::Tag* tag) {
    if (!tag || !tag->contains("covr")) {
        return;
    }
    for (const TagLib::MP4::CoverArt& art : tag->item("covr").toCoverArtList()) {
        // MP4 marks no picture as the front cover: the first one is.
        choice.offer(false, art.data(), TagLib::String(mp4MimeType(art.format()).toStdString()));
    }
}

void offerAsf(CoverChoice& choice, const TagLib::ASF::Tag* tag) {
    if (!tag || !tag->contains("WM/Picture")) {
        return;
    }
    for (const TagLib::ASF::Attribute& a : tag->attribute("WM/Picture")) {
        const TagLib::ASF::Picture p = a.toPicture();
        if (p.isValid()) {
            choice.offer(p.type() == TagLib::ASF::Picture::FrontCover, p.picture(), p.mimeType());
        }
    }
}

// The picture's media type: what its first bytes show, else what the tag
// says when that reads as a media type.
QString pictureMimeType(const QByteArray& data, const QString& stored) {
    // Twelve bytes are enough for the longest check, WebP's, which ends at byte 11.
    if (QString shown = PictureSignatureType(data.left(12)); !shown.isEmpty()) {
        return shown;
    }
    QString type = stored.toLower();
    // This must come before the test for a slash, which would let "image/jpg" through unchanged,
    // and CoverFileExtension does not list that spelling.
    if (type == QStringLiteral("image/jpg") || type == QStringLiteral("jpg")) {
        return QStringLiteral("image/jpeg");
    }
    // One slash with something on both sides: "image/tiff" passes, while "png" and "image/" fall
    // through to the general type.
    if (type.count(u'/') == 1 && !type.startsWith(u'/') && !type.endsWith(u'/')) {
        return type;
    }
    return QStringLiteral("application/octet-stream");
}

// A file's class decides where its pictures are looked for; the Ogg formats are told by their
// tag's class instead, so one branch serves them. A FLAC file's own pictures go before those of
// its ID3v2 tag and win between equals. A file that fits no branch gives an empty choice.
CoverChoice covers(TagLib::File* file) {
    CoverChoice choice;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        choice.offerId3v2(mpeg->ID3v2Tag());
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        choice.offerFlac(flac->pictureList());
        if (flac->hasID3v2Tag()) {
            choice.offerId3v2(flac->ID3v2Tag());
        }
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        offerMp4(choice, mp4->tag());
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        choice.offerId3v2(wav->ID3v2Tag());
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        choice.offerId3v2(aiff->tag());
    } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
        offerAsf(choice, asf->tag());
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
        // Ogg Vorbis, Opus, Speex and Ogg FLAC keep their pictures in the comment.
        choice.offerFlac(xiph->pictureList());
    }
    return choice;
}

// The tags TagLib reads, and the pictures they hold offered to choice.
void readTags(const QString& path, MediaTags& tags, CoverChoice& choice) {
    // Declared before ref so that it is destroyed after it: TagLib does not own the stream but
    // uses it as long as the file object lives.
    BoundedFileStream stream(QFile::encodeName(path));
    if (!stream.isOpen()) {
        return;
    }
    // The false leaves out the audio properties, as only tags are wanted.
    TagLib::FileRef ref(&stream, false);
    // Tags and choice stay as they came, and read still goes on to the container's pictures.
    if (ref.isNull() || !ref.file()->isValid()) {
        return;
    }
    // The property map joins a file's tags (a WAV's ID3v2 and RIFF INFO, an
    // MP3's ID3v2, APE and ID3v1) under common names; the file's own tag
    // fills what it lacks.
    const TagLib::PropertyMap properties = ref.file()->properties();
    // Of a property with several values only the first is used; a missing one gives an empty
    // string.
    const auto property = [&](const char* key) {
        const auto at = properties.find(key);
        return at == properties.end() || at->second.isEmpty() ? QString()
                                                              : text(at->second.front());
    };
    const TagLib::Tag* tag = ref.tag();
    // Since text trims, a title of blanks alone also counts as missing and is replaced by the
    // tag's own field.
    const auto either = [&](const char* key, TagLib::String (TagLib::Tag::*field)() const) {
        const QString value = property(key);
        return value.isEmpty() && tag ? text((tag->*field)()) : value;
    };
    tags.title = either("TITLE", &TagLib::Tag::title);
    tags.artist = either("ARTIST", &TagLib::Tag::artist);
    tags.album = either("ALBUM", &TagLib::Tag::album);
    tags.genre = either("GENRE", &TagLib::Tag::genre);
    // TagLib::Tag has no such field to fall back on, so a second spelling of the property is tried
    // instead.
    tags.albumArtist = property("ALBUMARTIST");
    if (tags.albumArtist.isEmpty()) {
        tags.albumArtist = property("ALBUM ARTIST");
    }
    int track = property("TRACKNUMBER").section(u'/', 0, 0).toInt();  // "3/12" is 3
    if (track <= 0 && tag) {
        // The tag's number is unsigned; cutting it to 9999 before the cast keeps a huge value from
        // turning negative.
        track = int(std::min(tag->track(), 9999u));
    }
    // Bounds a number taken from the property, which has not been cut yet: "12345" becomes 9999.
    tags.trackNumber = std::clamp(track, 0, 9999);
    // This replaces the whole choice, so readTags has to run before other pictures are offered. It
    // also has to happen here, while ref still holds the file.
    choice = covers(ref.file());
}

// The pictures an ASF or Matroska file holds outside its tags (a stream's
// one frame, an attachment).
ContainerPictures readContainerPictures(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    if (IsAsf(file)) {
        return ReadAsfPictures(file);
    }
    if (IsMatroska(file)) {
        return ReadMatroskaPictures(file);
    }
    return {};
}

MediaTags read(const QString& path) {
    MediaTags tags;
    CoverChoice choice;
    readTags(path, tags, choice);
    // Offered after the tags' own.
    for (const ContainerPicture& picture : readContainerPictures(path).pictures) {
        // A container picture displaces a tag's picture only when it is a front cover and the
        // tag's is not.
        choice.offer(picture);
    }
    // With nothing chosen, the cover and its type are left as MediaTags sets them.
    if (const auto& picture = choice.chosen()) {
        tags.cover = picture->data;
        tags.coverMimeType = pictureMimeType(picture->data, picture->mimeType);
    }
    return tags;
}

}  // namespace

// An exception at any point also drops the fields already read, since the half-filled MediaTags is
// local to read.
MediaTags ReadFileTags(const QString& path) {
    try {
        return read(path);
    } catch (const std::exception&) {
        return {};  // out of memory on a hostile tag: the file has none
    }
}

bool VideoIsCoversOnly(const QString& path) {
    try {
        return readContainerPictures(path).videoIsPictures;
    } catch (const std::exception&) {
        return false;
    }
}

// The match is exact and minds case, which suits the lower-case types that pictureMimeType gives
// for the pictures it recognises.
QString CoverFileExtension(const QString& mimeType) {
    static const struct {
        QLatin1String type, extension;
    } kKnown[] = {
        {QLatin1String("image/jpeg"), QLatin1String("jpg")},
        {QLatin1String("image/png"), QLatin1String("png")},
        {QLatin1String("image/gif"), QLatin1String("gif")},
        {QLatin1String("image/webp"), QLatin1String("webp")},
        {QLatin1String("image/bmp"), QLatin1String("bmp")},
    };
    for (const auto& k : kKnown) {
        if (mimeType == k.type) {
            return k.extension;
        }
    }
    return QStringLiteral("img");
}

}  // namespace platform
