// omp-desktop-mimetypes IN OUT: writes the desktop entry IN to OUT with the
// media formats table's types on its MimeType line. Run by the build.
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "platform/mediaformats.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const QString entry = platform::WithMimeTypes(QString::fromUtf8(in.readAll()));
    QSaveFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(entry.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
