#pragma once
// The BMP variants ImageMagick's convert writes from one picture: BMP2 (the
// 12-byte header), BMP3, BMP (BMP4, the V5 header); 1, 4, 8, 16, 24 and 32 bits;
// RLE8; 5-5-5 and 5-6-5 bit fields. Written at test time into a folder.
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace bmptest {

struct Variant {
    const char* name;
    QStringList options;  // before the output
    const char* format;   // BMP2, BMP3 or BMP
    // Quantising to 16 or 2 colours may merge the cut-away white with a
    // kept light grey: then the shipped shape need not survive.
    bool mayLoseColour = false;
};

inline QList<Variant> ImageMagickVariants() {
    return {
        {"BMP2 24 bits", {}, "BMP2"},
        {"BMP2 8 bits", {"-type", "Palette"}, "BMP2"},
        {"BMP2 4 bits", {"-colors", "16"}, "BMP2", true},
        {"BMP2 1 bit", {"-colors", "2"}, "BMP2", true},
        {"BMP3 24 bits", {}, "BMP3"},
        {"BMP3 8 bits RLE8", {"-type", "Palette"}, "BMP3"},
        {"BMP3 8 bits RLE8, 16 colours", {"-colors", "16", "-compress", "RLE"}, "BMP3", true},
        {"BMP3 8 bits uncompressed", {"-type", "Palette", "-compress", "None"}, "BMP3"},
        {"BMP3 4 bits", {"-colors", "16"}, "BMP3", true},
        {"BMP3 1 bit", {"-colors", "2"}, "BMP3", true},
        {"BMP3 1 bit bilevel", {"-type", "Bilevel"}, "BMP3", true},
        {"BMP3 grey", {"-type", "Grayscale"}, "BMP3"},
        {"BMP3 depth 16", {"-depth", "16"}, "BMP3"},
        {"BMP4 24 bits", {}, "BMP"},
        {"BMP4 32 bits", {"-type", "TrueColorAlpha"}, "BMP"},
        {"BMP4 8 bits RLE8", {"-type", "Palette"}, "BMP"},
        {"BMP4 16 bits 5-5-5", {"-define", "bmp:subtype=RGB555"}, "BMP"},
        {"BMP4 16 bits 5-6-5", {"-define", "bmp:subtype=RGB565"}, "BMP"},
        {"BMP4 16 bits 4-4-4-4", {"-define", "bmp:subtype=ARGB4444"}, "BMP"},
        {"BMP4 4 bits", {"-colors", "16", "-compress", "None"}, "BMP", true},
        {"BMP4 1 bit", {"-colors", "2"}, "BMP", true},
    };
}

// Writes `variant` of `source` to `path`; false with convert's message in
// `error` when it fails.
inline bool WriteVariant(const QString& source, const Variant& variant, const QString& path,
                         QString* error) {
    QStringList args{source};
    args += variant.options;
    args << QString::fromLatin1(variant.format) + u':' + path;
    QProcess convert;
    convert.start(QStringLiteral("convert"), args);
    if (!convert.waitForFinished(60000) || convert.exitStatus() != QProcess::NormalExit ||
        convert.exitCode() != 0) {
        *error = QString::fromLocal8Bit(convert.readAllStandardError()) + convert.errorString();
        return false;
    }
    return true;
}

}  // namespace bmptest
