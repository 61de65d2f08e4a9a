/*
 * Turns a picture into a list of one-row rectangles that cover the pixels outside a transparent
 * colour range. The QImage overload obtains 32-bit words and hands them to the PixelRows overload,
 * which picks a pixel test and runs the Scan template with it. Scan gathers runs in a batch and
 * appends the batch to the result when it is full and once more at the end.
 */
#include "regionbuilder.h"

#include <algorithm>
#include <limits>
#include <new>

namespace skin {

namespace {

// With these starting values the first Add replaces all four edges by the rectangle's own,
// provided its right and bottom are not negative.
constexpr RegionRect kEmptyBound{std::numeric_limits<int32_t>::max(),
                                 std::numeric_limits<int32_t>::max(), 0, 0};

// Merging a batch into the result. The batches hold disjoint rows in scan
// order, so their union is the concatenation and the result stays sorted.
void Merge(RegionRects& result, const RectangleBatch& batch) {
    const auto rects = batch.rects();
    result.insert(result.end(), rects.begin(), rects.end());
}

}  // namespace

RectangleBatch::RectangleBatch() : bound_(kEmptyBound) {
    rects_.reserve(size_t(capacity_));
}

void RectangleBatch::Add(const RegionRect& rect) {
    // The 101st rectangle raises the room from 100 to 200; Clear keeps that, so later batches
    // start with it.
    if (count() >= capacity_) {
        capacity_ += kGrowBy;
        rects_.reserve(size_t(capacity_));
    }
    rects_.push_back(rect);
    bound_.left = std::min(bound_.left, rect.left);
    bound_.top = std::min(bound_.top, rect.top);
    bound_.right = std::max(bound_.right, rect.right);
    bound_.bottom = std::max(bound_.bottom, rect.bottom);
}

void RectangleBatch::Clear() {
    rects_.clear();
    bound_ = kEmptyBound;
}

TransparentRange::TransparentRange(QRgb color, uint8_t tolerance) {
    // The sum is made in int: 250 + 10 gives 260 and is capped at 255, where a byte would wrap to
    // 4.
    auto high = [tolerance](int low) { return uint8_t(std::min(low + int(tolerance), 255)); };
    lowR = uint8_t(qRed(color));
    lowG = uint8_t(qGreen(color));
    lowB = uint8_t(qBlue(color));
    highR = high(lowR);
    highG = high(lowG);
    highB = high(lowB);
}

namespace {

// The scan, for one transparency test.
template <class Transparent>
RegionRects Scan(const PixelRows& rows, Transparent transparent, BuildStats* stats) {
    RectangleBatch batch;
    RegionRects result;
    int flushes = 0;
    int maxCapacity = batch.capacity();
    for (int y = 0; y < rows.height; ++y) {
        const uint32_t* row = rows.pixels + qsizetype(y) * rows.strideWords;
        const int width = rows.width;
        int x = 0;
        for (;;) {
            while (x < width && transparent(row[x])) {
                ++x;
            }
            // A row ends here, also when its last run reached the right edge: the next pass then
            // starts with x at width.
            if (x == width) {
                break;
            }
            const int x0 = x;
            while (x < width && !transparent(row[x])) {
                ++x;
            }
            // Kept pixels in columns 2 to 4 of row 7 give {2, 7, 5, 8}.
            batch.Add({x0, y, x, y + 1});
            maxCapacity = std::max(maxCapacity, batch.capacity());
            if (batch.Full()) {
                Merge(result, batch);
                batch.Clear();
                ++flushes;
            }
        }
    }
    // The remainder may be empty, which adds nothing.
    Merge(result, batch);
    if (stats) {
        stats->flushes = flushes;
        stats->maxCapacity = maxCapacity;
    }
    return result;
}

}  // namespace

std::optional<RegionRects> BuildRegion(const PixelRows& rows, QRgb transparent, uint8_t tolerance,
                                       BuildStats* stats) {
    if (!rows.pixels || rows.width <= 0 || rows.height <= 0) {
        return std::nullopt;
    }
    try {
        if (tolerance == 0) {
            // The range is one colour: one comparison a pixel.
            const uint32_t colour = transparent & 0xffffffu;
            return Scan(
                rows, [colour](uint32_t pixel) { return (pixel & 0xffffffu) == colour; }, stats);
        }
        const TransparentRange range(transparent, tolerance);
        return Scan(
            rows, [&range](uint32_t pixel) { return range.Contains(pixel); }, stats);
    } catch (const std::bad_alloc&) {
        // Growth of the result can land here too; the partial lists are freed as Scan unwinds.
        return std::nullopt;
    }
}

std::optional<RegionRects> BuildRegion(const QImage& picture, QRgb transparent, uint8_t tolerance,
                                       BuildStats* stats) {
    if (picture.isNull()) {
        return std::nullopt;
    }
    // This image keeps the pixels alive while the scan uses the raw pointer. ARGB32 needs no
    // conversion because the tests ignore the top byte.
    const QImage copy =
        picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
            ? picture
            : picture.convertToFormat(QImage::Format_RGB32);
    if (copy.isNull()) {
        return std::nullopt;
    }
    return BuildRegion(PixelRows{reinterpret_cast<const uint32_t*>(copy.constBits()), copy.width(),
                                 copy.height(), copy.bytesPerLine() / 4},
                       transparent, tolerance, stats);
}

}  // namespace skin
