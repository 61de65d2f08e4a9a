#include "bmpreader.h"

#include <QFile>

#include "platform/errors.h"

// Placeholder reader through Qt until the project's own reader lands.
QImage ReadBmp(const QByteArray& data) {
    QImage image;
    if (!data.startsWith("BM") || !image.loadFromData(data, "BMP")) {
        throw EInvalidGraphic(texts::kBitmapNotValid);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage ReadBmpFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EInOutError(file.errorString());
    }
    return ReadBmp(file.readAll());
}
