/*
 * Tells a picture's media type from its first bytes. PictureSignatureType runs the checks of
 * kSignatures in order and gives the type of the first that matches, or an empty string.
 * PictureTypeKnown looks a stored type up in the same table, so an entry added there serves both.
 */
#include "media/tags/containerpictures.h"

namespace platform {
namespace {

bool Jpeg(const QByteArray& head) {
    return head.startsWith("\xff\xd8\xff");
}
bool Png(const QByteArray& head) {
    return head.startsWith("\x89PNG\r\n\x1a\n");
}
bool Gif(const QByteArray& head) {
    return head.startsWith("GIF8");
}
// Bytes 4 to 7 hold the RIFF size and are not compared; the match needs at least 12 bytes of head.
bool Webp(const QByteArray& head) {
    return head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}
// BM, the file's size, then four reserved bytes that are zero.
bool Bmp(const QByteArray& head) {
    return head.startsWith("BM") && head.size() >= 10 && head.mid(6, 4) == QByteArray(4, '\0');
}

const struct {
    QLatin1String mimeType;
    bool (*shows)(const QByteArray&);
} kSignatures[] = {
    {QLatin1String("image/jpeg"), Jpeg}, {QLatin1String("image/png"), Png},
    {QLatin1String("image/gif"), Gif},   {QLatin1String("image/webp"), Webp},
    {QLatin1String("image/bmp"), Bmp},
};

}  // namespace

QString PictureSignatureType(const QByteArray& head) {
    for (const auto& s : kSignatures) {
        if (s.shows(head)) {
            return s.mimeType;
        }
    }
    return {};
}

bool PictureTypeKnown(const QString& mimeType) {
    const QString type = mimeType.trimmed().toLower();
    if (type == QLatin1String("image/jpg")) {
        return true;
    }
    for (const auto& s : kSignatures) {
        if (type == s.mimeType) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
