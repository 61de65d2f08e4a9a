// omp-desktop-formatfiles KIND IN OUT: writes IN to OUT with what the media
// formats table says filled in. KIND "entry": a desktop entry, with the
// table's media types on its MimeType line; "completion": a shell
// completion script, with the table's extensions in its file patterns;
// "description": the package's description, with the table's format names,
// each paragraph wrapped at 72 columns. Run by the build.
// omp-desktop-formatfiles names: the table's format names, one a line.
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "media/mediaformats.h"

namespace {

// Each paragraph (lines between blank ones) as words wrapped at `width`.
QString Wrapped(const QString& text, int width) {
    QStringList out;
    for (const QString& paragraph : text.split(QLatin1String("\n\n"), Qt::SkipEmptyParts)) {
        QString line;
        for (const QString& word : paragraph.simplified().split(u' ', Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                out << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        if (!line.isEmpty()) {
            out << line;
        }
        out << QString();
    }
    if (!out.isEmpty()) {
        out.removeLast();
    }
    return out.join(u'\n') + u'\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "names") == 0) {
        for (const QString& name : platform::FormatNames()) {
            std::printf("%s\n", name.toUtf8().constData());
        }
        return 0;
    }
    const bool entry = argc == 4 && std::strcmp(argv[1], "entry") == 0;
    const bool completion = argc == 4 && std::strcmp(argv[1], "completion") == 0;
    const bool description = argc == 4 && std::strcmp(argv[1], "description") == 0;
    if (!entry && !completion && !description) {
        std::fprintf(stderr, "usage: %s entry|completion|description IN OUT | names\n", argv[0]);
        return 2;
    }
    QFile in(QFile::decodeName(argv[2]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());
    constexpr int kDescriptionWidth = 72;
    const QString written = entry ? platform::WithMimeTypes(text)
                            : completion
                                ? platform::WithExtensions(text)
                                : Wrapped(platform::WithFormatNames(text), kDescriptionWidth);
    QSaveFile out(QFile::decodeName(argv[3]));
    if (!out.open(QIODevice::WriteOnly) || out.write(written.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
