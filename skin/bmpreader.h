#pragma once
// Reader for Windows BMP files: the 14-byte file header "BM" followed by a
// 40-byte BITMAPINFOHEADER (or the 52-, 56-, 108- or 124-byte headers of
// that family) or a 12-byte OS/2 BITMAPCOREHEADER (3-byte palette entries);
// 1, 4, 8, 16, 24 or 32 bits per pixel, BI_RGB or (16 and 32 bits)
// BI_BITFIELDS, BI_RLE8 (8 bits) and BI_RLE4 (4 bits), rows bottom-up or
// top-down, palettes of any size up to the depth's maximum (an index past a
// short palette reads as black; pixels a run-length picture skips are index
// 0). The result is a 32-bit copy
// (QImage::Format_RGB32). Any thread; owns nothing.
//
// ReadBmp raises EInvalidGraphic("Bitmap image is not valid") for anything
// it does not take: a bad magic or header, sizes or offsets beyond the data,
// sides beyond 16384 pixels or more than 2^26 pixels, a run-length picture
// of more than 256 pixels per byte of its data, a run above its top row.
// It never reads past the data and sizes the picture before allocating it. ReadBmpFile also
// raises EInOutError when the file cannot be opened.
#include <QByteArray>
#include <QImage>
#include <QString>

QImage ReadBmp(const QByteArray& data);
QImage ReadBmpFile(const QString& path);
