/*
 * Builds a whole BMP in memory from a QImage and a Format. The info header, colour masks, palette
 * and pixels are made as separate byte arrays and joined last, because the 14-byte file header in
 * front needs their sizes. Up to 8 bits a pixel becomes a palette index; above that its channels
 * are packed directly. With rle set, rows go as index lists through RleRow(); otherwise Write()
 * packs and pads them itself. The caller must pick fields that fit together, as they are not
 * checked against each other.
 */
#pragma once
// Writes small BMP files byte by byte for the skin tests: every depth, the
// 40-byte header and its larger kin, the 12-byte core header, bit fields,
// top-down rows, run-length data (RLE8, RLE4: encoded and absolute runs, an
// end of line per row). Colours not in the palette are written as index 0.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QtEndian>

namespace bmptest {

struct Format {
    int bitCount = 24;
    int headerSize = 40;  // 12, 40, 52, 56, 108 or 124
    bool topDown = false;
    bool bitfields = false;
    int paletteSize = 0;  // 0: the depth's full palette
    bool rle = false;     // 4 or 8 bits only
};

// One row of palette indices as RLE8 or RLE4 runs, with its end of line.
inline QByteArray RleRow(const QList<int>& row, int bitCount) {
    // At 8 bits the row 1 2 3 4 4 4 4 becomes 00 03 01 02 03 00 (absolute, padded), 04 04
    // (encoded), 00 00 (end of line).
    QByteArray out;
    const int w = int(row.size());
    auto same = [&](int i) {
        int n = 1;
        // The count has to fit one byte, so a longer run goes on in a second pair.
        while (i + n < w && n < 255 && row[i + n] == row[i]) {
            ++n;
        }
        return n;
    };
    auto encoded = [&](int n, int index) {
        // A 4-bit run alternates between two nibbles, so both get the same index: 5 gives 0x55.
        out.append(char(n)).append(char(bitCount == 4 ? (index << 4) | index : index));
    };
    int i = 0;
    while (i < w) {
        // One or two pixels left are too few for an absolute run, so they go out encoded even when
        // they differ.
        if (same(i) >= 3 || w - i < 3) {
            const int n = same(i);
            encoded(n, row[i]);
            i += n;
            continue;
        }
        int n = 0;
        while (i + n < w && n < 255 && same(i + n) < 3) {
            ++n;
        }
        // After a zero byte the counts 0, 1 and 2 mean end of line, end of bitmap and a jump, so a
        // short mixed stretch is written as runs of one.
        if (n < 3) {
            for (int k = 0; k < n; ++k) {
                encoded(1, row[i + k]);
            }
        } else {
            out.append('\0').append(char(n));
            QByteArray bytes;
            for (int k = 0; k < n; ++k) {
                if (bitCount == 8) {
                    bytes.append(char(row[i + k]));
                } else if (k % 2 == 0) {
                    bytes.append(char(row[i + k] << 4));
                } else {
                    bytes[bytes.size() - 1] = char(bytes.back() | row[i + k]);
                }
            }
            // An absolute run must fill whole 16-bit words.
            if (bytes.size() % 2) {
                bytes.append('\0');
            }
            out += bytes;
        }
        i += n;
    }
    return out.append('\0').append('\0');
}

inline void put16(QByteArray& b, int v) {
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
inline void put32(QByteArray& b, qint64 v) {
    // Negative values come out in two's complement: -2 gives FE FF FF FF, as a top-down height
    // needs.
    for (int i = 0; i < 4; ++i) {
        b.append(char((v >> (8 * i)) & 0xff));
    }
}

inline QByteArray Write(const QImage& picture, const Format& f) {
    const int w = picture.width();
    const int h = picture.height();
    QList<QRgb> palette;
    if (f.bitCount <= 8) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb c = picture.pixel(x, y) | 0xff000000u;
                if (!palette.contains(c)) {
                    palette << c;
                }
            }
        }
        // Missing entries are filled with black. Surplus colours are cut off by the resize, so
        // indexOf() gives -1 for them and they fall to index 0.
        const int entries = f.paletteSize ? f.paletteSize : (1 << f.bitCount);
        while (palette.size() < entries) {
            palette << qRgb(0, 0, 0);
        }
        palette.resize(entries);
    }
    QByteArray info;
    if (f.headerSize == 12) {
        put32(info, 12);
        put16(info, w);
        put16(info, h);
        put16(info, 1);
        put16(info, f.bitCount);
    } else {
        put32(info, f.headerSize);
        put32(info, w);
        put32(info, f.topDown ? -h : h);
        put16(info, 1);
        put16(info, f.bitCount);
        put32(info, f.rle ? (f.bitCount == 8 ? 1 : 2) : f.bitfields ? 3 : 0);
        put32(info, 0);
        put32(info, 2835);
        put32(info, 2835);
        put32(info, f.paletteSize);
        put32(info, 0);
    }
    QByteArray masks;
    const quint32 r = f.bitCount == 16 ? 0xf800 : 0xff0000;  // 5-6-5 for 16 bits
    const quint32 g = f.bitCount == 16 ? 0x07e0 : 0x00ff00;
    const quint32 bl = f.bitCount == 16 ? 0x001f : 0x0000ff;
    if (f.bitfields) {
        put32(masks, r);
        put32(masks, g);
        put32(masks, bl);
    }
    if (f.headerSize > 40) {
        // The 40-byte header is followed by the masks, while a larger one holds them from byte 40
        // on. Emptying masks keeps them from being written twice.
        if (f.bitfields) {
            info += masks;
            masks.clear();
        }
        info.append(QByteArray(f.headerSize - info.size(), '\0'));
    }
    QByteArray pal;
    for (QRgb c : palette) {
        pal.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        // Palette entries have three bytes after the core header, four after the others.
        if (f.headerSize != 12) {
            pal.append('\0');
        }
    }
    QByteArray pixels;
    if (f.rle) {
        for (int i = 0; i < h; ++i) {
            const int y = f.topDown ? i : h - 1 - i;
            QList<int> row;
            for (int x = 0; x < w; ++x) {
                row << std::max(0, int(palette.indexOf(picture.pixel(x, y) | 0xff000000u)));
            }
            pixels += RleRow(row, f.bitCount);
        }
        pixels.append('\0').append('\1');
    }
    for (int i = 0; i < h && !f.rle; ++i) {
        const int y = f.topDown ? i : h - 1 - i;
        QByteArray row;
        int acc = 0;
        int n = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb c = picture.pixel(x, y);
            switch (f.bitCount) {
                case 1:
                case 4:
                case 8: {
                    const int index = std::max(0, int(palette.indexOf(c | 0xff000000u)));
                    // The leftmost pixel ends up in the highest bits of the byte.
                    acc = (acc << f.bitCount) | index;
                    n += f.bitCount;
                    if (n == 8) {
                        row.append(char(acc));
                        acc = n = 0;
                    }
                    break;
                }
                case 16:
                    if (f.bitfields) {
                        put16(row,
                              ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3));
                    } else {
                        put16(row,
                              ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3));
                    }
                    break;
                case 24:
                    row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
                    break;
                case 32:
                    row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
                    row.append('\x7f');
                    break;
            }
        }
        if (n) {
            // Ten pixels at 1 bit leave two bits over; they move up by 6 to the top of the last
            // byte.
            row.append(char(acc << (8 - n)));
        }
        // Rows fill whole 4-byte units: three pixels at 24 bits take 9 bytes and are padded to 12.
        while (row.size() % 4) {
            row.append('\0');
        }
        pixels += row;
    }
    QByteArray file("BM");
    // A 24-bit file with the 40-byte header and no masks has its pixels at 14 + 40 = 54.
    const qint64 offset = 14 + info.size() + masks.size() + pal.size();
    put32(file, offset + pixels.size());
    put32(file, 0);
    put32(file, offset);
    return file + info + masks + pal + pixels;
}

}  // namespace bmptest
