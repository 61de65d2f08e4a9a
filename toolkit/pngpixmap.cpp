/*
 * Decodes through a QImage first, so a failed read ends as a null pixmap.
 */
#include "pngpixmap.h"

#include <QImageReader>

namespace platform {

QPixmap PngPixmap(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace platform
