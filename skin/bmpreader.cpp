#include "bmpreader.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "system/boundedread.h"
#include "system/errors.h"

namespace {

constexpr int64_t kMaxSidePx = 16384;
// 8192 x 8192: a 256 MB picture at 32 bits.
constexpr int64_t kMaxPixels = int64_t(1) << 26;
// A run-length picture of more pixels than this per byte of its data is
// refused: two bytes encode at most 255 pixels, so no picture drawn by runs
// comes near it, and a few bytes of moves cannot make a huge picture.
constexpr int64_t kMaxRlePixelsPerByte = 256;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

[[noreturn]] void invalid() {
    throw EInvalidGraphic(texts::kBitmapNotValid);
}

// Bounds-checked little-endian reads from the file's bytes.
class Bytes {
public:
    explicit Bytes(const QByteArray& data)
        : p_(reinterpret_cast<const uint8_t*>(data.constData())), size_(uint64_t(data.size())) {}

    uint64_t size() const { return size_; }
    bool has(uint64_t offset, uint64_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    const uint8_t* at(uint64_t offset, uint64_t count) const {
        if (!has(offset, count)) {
            invalid();
        }
        return p_ + offset;
    }
    uint16_t u16(uint64_t offset) const {
        const uint8_t* b = at(offset, 2);
        return uint16_t(b[0] | (b[1] << 8));
    }
    uint32_t u32(uint64_t offset) const {
        const uint8_t* b = at(offset, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
               (uint32_t(b[3]) << 24);
    }
    int32_t i32(uint64_t offset) const { return int32_t(u32(offset)); }

private:
    const uint8_t* p_;
    uint64_t size_;
};

// One channel of a BI_BITFIELDS (or default 16/32-bit) pixel: a contiguous
// mask, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    static Channel From(uint32_t mask) {
        Channel c;
        c.mask = mask;
        if (mask == 0) {
            return c;
        }
        while (((mask >> c.shift) & 1u) == 0) {
            ++c.shift;
        }
        const uint32_t field = mask >> c.shift;
        if ((field & (field + 1)) != 0) {
            invalid();  // not contiguous
        }
        while (c.bits < 32 && ((field >> c.bits) & 1u) != 0) {
            ++c.bits;
        }
        return c;
    }

    uint32_t Value(uint32_t pixel) const {
        if (bits == 0) {
            return 0;
        }
        const uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) {
            return v >> (bits - 8);
        }
        // Spread the field over 8 bits: 5-bit 31 becomes 255.
        const uint32_t max = (1u << bits) - 1;
        return (v * 255u + max / 2) / max;
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;  // always positive; topDown says the row order
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = BI_RGB;
    uint64_t paletteOffset = 0;
    uint32_t paletteEntries = 0;
    uint32_t paletteEntrySize = 4;
    Channel red, green, blue;
    uint64_t headersEnd = 0;  // the pixels may not start before this
};

Header ReadHeader(const Bytes& b) {
    if (!b.has(0, kFileHeaderSize + 4) || b.at(0, 2)[0] != 'B' || b.at(0, 2)[1] != 'M') {
        invalid();
    }
    const uint32_t infoSize = b.u32(kFileHeaderSize);
    const uint64_t info = kFileHeaderSize;
    Header h;
    uint64_t afterHeader = info + infoSize;
    uint32_t colorsUsed = 0;
    if (infoSize == kCoreHeaderSize) {
        h.width = b.u16(info + 4);
        h.height = b.u16(info + 6);
        if (b.u16(info + 8) != 1) {
            invalid();
        }
        h.bitCount = b.u16(info + 10);
        if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24) {
            invalid();
        }
        h.paletteEntrySize = 3;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 ||
               infoSize == 124) {
        if (!b.has(info, infoSize)) {
            invalid();
        }
        h.width = b.i32(info + 4);
        const int64_t height = b.i32(info + 8);
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        if (b.u16(info + 12) != 1) {
            invalid();
        }
        h.bitCount = b.u16(info + 14);
        h.compression = b.u32(info + 16);
        colorsUsed = b.u32(info + 32);
        switch (h.bitCount) {
            case 4:
                if (h.compression != BI_RGB && h.compression != BI_RLE4) {
                    invalid();
                }
                break;
            case 8:
                if (h.compression != BI_RGB && h.compression != BI_RLE8) {
                    invalid();
                }
                break;
            case 1:
            case 24:
                if (h.compression != BI_RGB) {
                    invalid();
                }
                break;
            case 16:
            case 32:
                if (h.compression != BI_RGB && h.compression != BI_BITFIELDS) {
                    invalid();
                }
                break;
            default:
                invalid();
        }
        if (h.compression == BI_BITFIELDS) {
            // The masks follow a 40-byte header, or are its first fields
            // beyond 40 bytes in the larger ones.
            const uint64_t masks = info + 40;
            if (infoSize == 40) {
                afterHeader += 12;
            }
            h.red = Channel::From(b.u32(masks));
            h.green = Channel::From(b.u32(masks + 4));
            h.blue = Channel::From(b.u32(masks + 8));
        }
    } else {
        invalid();
    }
    if (h.compression == BI_RGB && h.bitCount == 16) {
        h.red = Channel::From(0x7c00);
        h.green = Channel::From(0x03e0);
        h.blue = Channel::From(0x001f);
    } else if (h.compression == BI_RGB && h.bitCount == 32) {
        h.red = Channel::From(0x00ff0000);
        h.green = Channel::From(0x0000ff00);
        h.blue = Channel::From(0x000000ff);
    }
    if (h.width <= 0 || h.height <= 0 || h.width > kMaxSidePx || h.height > kMaxSidePx ||
        h.width * h.height > kMaxPixels) {
        invalid();
    }
    if (h.bitCount <= 8) {
        const uint32_t max = 1u << h.bitCount;
        if (colorsUsed > max) {
            invalid();
        }
        h.paletteEntries = colorsUsed ? colorsUsed : max;
        h.paletteOffset = afterHeader;
        if (!b.has(h.paletteOffset, uint64_t(h.paletteEntries) * h.paletteEntrySize)) {
            invalid();
        }
    }
    if (!b.has(0, afterHeader)) {
        invalid();
    }
    h.headersEnd = afterHeader;
    return h;
}

// Decodes BI_RLE8 or BI_RLE4 data into one palette index per pixel, rows
// in file order (bottom row first unless top-down). Pixels the runs skip
// (end of line, end of picture, moves) keep index 0; pixels a run puts past
// the row's end are dropped. A run above the top row, a move past the
// picture, data that ends inside a run or before the end-of-picture mark are
// invalid.
std::vector<uint8_t> DecodeRle(const uint8_t* d, uint64_t size, const Header& h) {
    const bool four = h.compression == BI_RLE4;
    const uint64_t width = uint64_t(h.width);
    const uint64_t height = uint64_t(h.height);
    std::vector<uint8_t> indices(width * height, 0);
    uint64_t x = 0;
    uint64_t y = 0;
    uint64_t pos = 0;
    // Where a run of `count` pixels goes, and how many of them fit in the
    // row: writers run a row on over its padding, which is dropped.
    auto pixels = [&](uint64_t count, uint32_t* kept) -> uint8_t* {
        if (y >= height) {
            invalid();
        }
        uint8_t* out = indices.data() + y * width + x;
        *kept = uint32_t(std::min(count, width - x));
        x += *kept;
        return out;
    };
    for (;;) {
        if (size - pos < 2) {
            invalid();  // no end-of-picture mark
        }
        const uint8_t count = d[pos];
        const uint8_t value = d[pos + 1];
        pos += 2;
        if (count > 0) {
            uint32_t kept = 0;
            uint8_t* out = pixels(count, &kept);
            for (uint32_t i = 0; i < kept; ++i) {
                out[i] = four ? ((i & 1) ? (value & 0x0f) : (value >> 4)) : value;
            }
            continue;
        }
        switch (value) {
            case 0:  // end of line
                if (y >= height) {
                    invalid();
                }
                x = 0;
                ++y;
                break;
            case 1:  // end of picture
                return indices;
            case 2: {  // move right and up
                if (size - pos < 2) {
                    invalid();
                }
                const uint64_t dx = d[pos];
                const uint64_t dy = d[pos + 1];
                pos += 2;
                if (dx > width - x || dy > height - y) {
                    invalid();
                }
                x += dx;
                y += dy;
                break;
            }
            default: {  // absolute run of `value` pixels, padded to 16 bits
                const uint64_t bytes = four ? (uint64_t(value) + 1) / 2 : value;
                const uint64_t padded = (bytes + 1) & ~uint64_t(1);
                if (size - pos < padded) {
                    invalid();
                }
                const uint8_t* src = d + pos;
                uint32_t kept = 0;
                uint8_t* out = pixels(value, &kept);
                for (uint32_t i = 0; i < kept; ++i) {
                    out[i] = four ? ((i & 1) ? (src[i / 2] & 0x0f) : (src[i / 2] >> 4)) : src[i];
                }
                pos += padded;
                break;
            }
        }
    }
}

}  // namespace

QImage ReadBmp(const QByteArray& data) {
    const Bytes b(data);
    const Header h = ReadHeader(b);
    const uint64_t bitsOffset = b.u32(10);
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    const uint64_t stride = ((uint64_t(h.width) * uint64_t(h.bitCount) + 31) / 32) * 4;
    const uint64_t rowBytes = (uint64_t(h.width) * uint64_t(h.bitCount) + 7) / 8;
    // The last row need not carry its padding. Run-length data runs to the
    // end of the file and bounds the picture's size.
    uint64_t pixelBytes = stride * uint64_t(h.height - 1) + rowBytes;
    if (rle) {
        if (bitsOffset < h.headersEnd || bitsOffset > b.size()) {
            invalid();
        }
        pixelBytes = b.size() - bitsOffset;
        if (uint64_t(h.width) * uint64_t(h.height) > pixelBytes * kMaxRlePixelsPerByte) {
            invalid();
        }
    }
    if (bitsOffset < h.headersEnd || !b.has(bitsOffset, pixelBytes)) {
        invalid();
    }

    QRgb palette[256] = {};
    for (uint32_t i = 0; i < h.paletteEntries; ++i) {
        const uint8_t* e = b.at(h.paletteOffset + uint64_t(i) * h.paletteEntrySize, 3);
        palette[i] = qRgb(e[2], e[1], e[0]);
    }
    // An index past a short palette reads as black (the table is zeroed).
    for (uint32_t i = h.paletteEntries; i < 256; ++i) {
        palette[i] = qRgb(0, 0, 0);
    }

    const int width = int(h.width);
    const int height = int(h.height);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        invalid();
    }
    const uint8_t* bits = b.at(bitsOffset, pixelBytes);
    if (rle) {
        const std::vector<uint8_t> indices = DecodeRle(bits, pixelBytes, h);
        for (int y = 0; y < height; ++y) {
            const int fileRow = h.topDown ? y : height - 1 - y;
            const uint8_t* src = indices.data() + uint64_t(fileRow) * uint64_t(width);
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                out[x] = palette[src[x]];
            }
        }
        return image;
    }
    for (int y = 0; y < height; ++y) {
        const int fileRow = h.topDown ? y : height - 1 - y;
        const uint8_t* src = bits + uint64_t(fileRow) * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        switch (h.bitCount) {
            case 1:
                for (int x = 0; x < width; ++x) {
                    out[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
                }
                break;
            case 4:
                for (int x = 0; x < width; ++x) {
                    out[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0f];
                }
                break;
            case 8:
                for (int x = 0; x < width; ++x) {
                    out[x] = palette[src[x]];
                }
                break;
            case 24:
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = src + 3 * x;
                    out[x] = qRgb(p[2], p[1], p[0]);
                }
                break;
            case 16:
                for (int x = 0; x < width; ++x) {
                    const uint32_t v = uint32_t(src[2 * x]) | (uint32_t(src[2 * x + 1]) << 8);
                    out[x] = qRgb(int(h.red.Value(v)), int(h.green.Value(v)), int(h.blue.Value(v)));
                }
                break;
            case 32:
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = src + 4 * x;
                    const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) |
                                       (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
                    out[x] = qRgb(int(h.red.Value(v)), int(h.green.Value(v)), int(h.blue.Value(v)));
                }
                break;
        }
    }
    return image;
}

QImage ReadBmpFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EInOutError(file.errorString(), path);
    }
    // Nothing valid is larger than the largest picture at 32 bits plus its
    // headers; do not read such a file into memory.
    constexpr qint64 kMaxFileBytes = kMaxPixels * 4 + 4096;
    try {
        if (file.size() > kMaxFileBytes) {
            invalid();
        }
        return ReadBmp(platform::ReadAtMost(file, kMaxFileBytes));
    } catch (const EInvalidGraphic& e) {
        // The file concerned, for the log.
        throw EInvalidGraphic(e.message(), path);
    }
}
