#pragma once
// Reader for Windows BMP files: the 14-byte file header "BM" followed by a
// 40-byte BITMAPINFOHEADER (or a larger one of that family) or a 12-byte
// OS/2 BITMAPCOREHEADER, at any depth and palette. The result is a 32-bit
// copy (QImage::Format_RGB32). A file it cannot read raises
// EInvalidGraphic("Bitmap image is not valid"). Never reads past the data.
#include <QByteArray>
#include <QImage>
#include <QString>

QImage ReadBmp(const QByteArray& data);
QImage ReadBmpFile(const QString& path);
