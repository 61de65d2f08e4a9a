#pragma once
// Reader for Windows BMP files: the 14-byte file header "BM" followed by a
// 40-byte BITMAPINFOHEADER (or the 52-, 56-, 108- or 124-byte headers of
// that family) or a 12-byte OS/2 BITMAPCOREHEADER (3-byte palette entries);
// 1, 4, 8, 16, 24 or 32 bits per pixel, BI_RGB or (16 and 32 bits)
// BI_BITFIELDS, rows bottom-up or top-down, palettes of any size up to the
// depth's maximum (an index past a short palette reads as black). Run-length
// compressed files are not taken. The result is a 32-bit copy
// (QImage::Format_RGB32). Any thread; owns nothing.
//
// ReadBmp raises EInvalidGraphic("Bitmap image is not valid") for anything
// it does not take: a bad magic or header, sizes or offsets beyond the data,
// sides beyond 16384 pixels. It never reads past the data. ReadBmpFile also
// raises EInOutError when the file cannot be opened.
#include <QByteArray>
#include <QImage>
#include <QString>

QImage ReadBmp(const QByteArray& data);
QImage ReadBmpFile(const QString& path);
