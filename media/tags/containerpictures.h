#pragma once
// Pictures that ASF and Matroska files hold outside their tags, where
// TagLib does not look: the one frame of a picture stream (what ffmpeg
// writes for a WMA's or an MKV's attached picture) and Matroska's image
// attachments (cover.jpg and the like, as mkvmerge and ffmpeg attach them).
//
// They read outside files through checked reads: no element is taken
// beyond its parent or the device's end, no read is larger than
// kMaxTagReadBytes (a picture that claims more is left unread), nesting is
// walked to a fixed depth. A file that is neither, or is damaged before a
// picture is whole, gives none. Raises nothing but std::bad_alloc; any
// thread. The device is open for reading and is read from where it says.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

namespace platform {

struct ContainerPicture {
    bool front = false;  // named as the front cover ("cover.jpg")
    QByteArray data;
    QString mimeType;  // as stored; empty when the container names none
};

// Whether the device starts as an ASF or a Matroska (EBML) file.
bool IsAsf(QIODevice& device);
bool IsMatroska(QIODevice& device);

// What such a file holds as pictures.
struct ContainerPictures {
    std::vector<ContainerPicture> pictures;
    // It has video, and every video stream or track is a one-frame picture:
    // a cover, not a video.
    bool videoIsPictures = false;
};

// An ASF file's video streams that hold exactly one frame, a JPEG or PNG
// picture, in the order of their stream numbers.
ContainerPictures ReadAsfPictures(QIODevice& device);

// A Matroska or WebM file's image attachments (the first, and the first
// named as the front cover), then the video tracks whose first frame is a
// picture and that hold no second frame in the clusters that follow it.
// What it holds of them is kept to twice kMaxTagReadBytes.
ContainerPictures ReadMatroskaPictures(QIODevice& device);

// The media type a picture's first bytes show (JPEG, PNG, GIF, WebP,
// BMP), else empty.
QString PictureSignatureType(const QByteArray& head);

// Whether PictureSignatureType knows the first bytes of a media type
// ("image/jpg" is JPEG's too).
bool PictureTypeKnown(const QString& mimeType);

}  // namespace platform
