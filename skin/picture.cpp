/*
 * Loads .bmp files through ReadBmpFile and other types through QImageReader; a failed read throws
 * before the picture already held is replaced.
 */
#include "picture.h"

#include <QImageReader>

#include "skin/bmpreader.h"
#include "system/errors.h"
#include "system/paths.h"

void TPicture::set(const QImage& image, Kind kind) {
    image_ = image;
    // A null image is Empty whatever kind was passed; both fields are set before OnChange runs, so
    // its handler sees the new picture.
    kind_ = image.isNull() ? Kind::Empty : kind;
    if (OnChange) {
        OnChange();
    }
}

void TPicture::LoadFromFile(const QString& path) {
    if (platform::LowerFileExt(path) == QStringLiteral(".bmp")) {
        setBitmap(ReadBmpFile(path));
        return;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw EInvalidGraphic(reader.errorString(), path);
    }
    setOther(image);
}
