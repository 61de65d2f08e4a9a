#pragma once
// The region builder: the kept pixels of a picture as row rectangles.
//
// BuildRegion scans a 32-bit copy of a picture (QImage::Format_RGB32, or
// rows of 0x00RRGGBB words; the top byte is ignored) from the top row down,
// each row from the left, and makes every horizontal run of pixels that are
// not of the transparent colour one rectangle (left x0, top y, right x,
// bottom y + 1; right and bottom exclusive). Rectangles are collected in a
// RectangleBatch that starts with room for 100, grows 100 at a time and is
// merged into the result each time it holds 2000; the rest is merged at the
// end. Pure functions of their arguments, any thread; they own nothing and
// raise nothing. No result (std::nullopt) means no region could be made:
// an empty picture, or no memory for the batch.
#include <QImage>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace skin {

struct RegionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;   // exclusive
    int32_t bottom = 0;  // exclusive
    friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

// The rectangles of a region, in scan order: by rows from the top, each
// row from the left. An empty list is a region without area.
using RegionRects = std::vector<RegionRect>;

// The batch of rectangles between two merges.
class RectangleBatch {
public:
    static constexpr int kInitialCapacity = 100;
    static constexpr int kGrowBy = 100;
    static constexpr int kFlushAt = 2000;

    RectangleBatch();

    int capacity() const { return capacity_; }
    int count() const { return int(rects_.size()); }
    // Bounding rectangle; an empty batch has (MAXLONG, MAXLONG, 0, 0).
    const RegionRect& bound() const { return bound_; }
    std::span<const RegionRect> rects() const { return rects_; }
    bool Full() const { return count() >= kFlushAt; }

    // Appends a rectangle, growing the room by kGrowBy when it is full.
    void Add(const RegionRect& rect);
    // Empties the batch; the room stays.
    void Clear();

private:
    std::vector<RegionRect> rects_;
    RegionRect bound_;
    int capacity_ = kInitialCapacity;
};

// The transparent range of one colour and a tolerance: each channel from
// the colour's value to that value plus the tolerance, capped at 255.
struct TransparentRange {
    uint8_t lowR, highR, lowG, highG, lowB, highB;
    TransparentRange(QRgb color, uint8_t tolerance);
    bool Contains(uint32_t pixel) const {
        const uint32_t r = (pixel >> 16) & 0xff;
        if (r < lowR || r > highR) {
            return false;
        }
        const uint32_t g = (pixel >> 8) & 0xff;
        if (g < lowG || g > highG) {
            return false;
        }
        const uint32_t b = pixel & 0xff;
        return b >= lowB && b <= highB;
    }
};

// Pixels as rows of 32-bit words; stride in words.
struct PixelRows {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    qsizetype strideWords = 0;
};

// Counts, for tests and benchmarks, how often the batch was merged.
struct BuildStats {
    int flushes = 0;  // merges of a full batch, not counting the last one
    int maxCapacity = 0;
};

std::optional<RegionRects> BuildRegion(const PixelRows& rows, QRgb transparent, uint8_t tolerance,
                                       BuildStats* stats = nullptr);
// Any picture: converted to a 32-bit copy first. A null image gives none.
std::optional<RegionRects> BuildRegion(const QImage& picture, QRgb transparent, uint8_t tolerance,
                                       BuildStats* stats = nullptr);

}  // namespace skin
