// The region builder on a large noisy skin against one plain pass over the
// same pixels and against Qt's own QRegion(QBitmap) for the same mask: one
// run of the bench, each the median of REPS repeats (3 unless told), as
//   rectangles plain_ms build_ms build_and_region_ms qregion_ms
// bench-skin.sh interleaves runs of it and reports medians and ranges. Exits
// non-zero when the two regions differ.
#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QRegion>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "skin/regionbuilder.h"
#include "skin/windowregion.h"

namespace {

double MedianMs(int runs, const std::function<void()>& body) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// White noise over a skin: blotches of kept colours, a quarter of the
// pixels white in runs of random length.
QImage NoisySkin(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator rng(1997);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        int x = 0;
        while (x < side) {
            const bool white = rng.bounded(4) == 0;
            const int run = 1 + int(rng.bounded(white ? 6 : 18));
            for (int i = 0; i < run && x < side; ++i, ++x) {
                row[x] = white ? qRgb(255, 255, 255) : qRgb(0x40, 0x50, int(rng.bounded(256)));
            }
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int side = 4096;
    const int runs =
        qEnvironmentVariableIntValue("REPS") > 0 ? qEnvironmentVariableIntValue("REPS") : 3;
    const QImage skin = NoisySkin(side);
    const skin::PixelRows rows{reinterpret_cast<const uint32_t*>(skin.constBits()), skin.width(),
                               skin.height(), skin.bytesPerLine() / 4};
    const QRgb white = qRgb(255, 255, 255);

    volatile qint64 sink = 0;
    const double plain = MedianMs(runs, [&] {
        qint64 kept = 0;
        for (int y = 0; y < rows.height; ++y) {
            const uint32_t* row = rows.pixels + qsizetype(y) * rows.strideWords;
            for (int x = 0; x < rows.width; ++x) {
                kept += (row[x] & 0xffffff) != (white & 0xffffff);
            }
        }
        sink = kept;
    });
    size_t rects = 0;
    const double build = MedianMs(runs, [&] {
        const auto region = skin::BuildRegion(rows, white, 0);
        rects = region->size();
    });
    const double buildAndRegion = MedianMs(runs, [&] {
        const QRegion region = skin::ToQRegion(*skin::BuildRegion(rows, white, 0));
        sink = region.rectCount();
    });
    // Qt's way: a 1-bit mask of the kept pixels, then QRegion(QBitmap).
    const QImage mask = skin.createMaskFromColor(white, Qt::MaskInColor);
    const QBitmap bitmap = QBitmap::fromImage(mask);
    const double qt = MedianMs(runs, [&] {
        const QRegion region(bitmap);
        sink = region.rectCount();
    });
    const QRegion ours = skin::ToQRegion(*skin::BuildRegion(rows, white, 0));
    const QRegion theirs(bitmap);
    const bool same = (ours ^ theirs).isEmpty();

    if (!same) {
        std::fprintf(stderr, "region: BuildRegion and QRegion(QBitmap) differ\n");
    }
    std::printf("%zu %.3f %.3f %.3f %.3f\n", rects, plain, build, buildAndRegion, qt);
    return same ? 0 : 1;
}
