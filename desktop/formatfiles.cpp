// omp-desktop-formatfiles KIND IN OUT: writes IN to OUT with what the media
// formats table says filled in. KIND "entry": a desktop entry, with the
// table's media types on its MimeType line; "completion": a shell
// completion script, with the table's extensions in its file patterns.
// Run by the build.
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <cstring>

#include "media/mediaformats.h"

int main(int argc, char** argv) {
    const bool entry = argc == 4 && std::strcmp(argv[1], "entry") == 0;
    const bool completion = argc == 4 && std::strcmp(argv[1], "completion") == 0;
    if (!entry && !completion) {
        std::fprintf(stderr, "usage: %s entry|completion IN OUT\n", argv[0]);
        return 2;
    }
    QFile in(QFile::decodeName(argv[2]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());
    const QString written = entry ? platform::WithMimeTypes(text) : platform::WithExtensions(text);
    QSaveFile out(QFile::decodeName(argv[3]));
    if (!out.open(QIODevice::WriteOnly) || out.write(written.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
