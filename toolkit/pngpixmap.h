#pragma once
// A PNG of the program's own (a resource), read by Qt's built-in PNG
// reader alone. A reader left to find the format asks every image format
// plugin first whether it reads it, and so loads them all (GIF, ICO, JPEG
// with libjpeg) into a process that shows none of them. A null pixmap when
// it cannot be read. GUI thread.
#include <QPixmap>
#include <QString>

namespace platform {

QPixmap PngPixmap(const QString& path);

}  // namespace platform
