#include "windowregion.h"

#include <QGuiApplication>
#include <QRect>
#include <vector>

namespace skin {

QRegion ToQRegion(const RegionRects& rects) {
    std::vector<QRect> qrects;
    qrects.reserve(rects.size());
    for (const RegionRect& r : rects) {
        qrects.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // The rows come sorted by top then left, one pixel tall, runs of a row
    // apart: the banded form setRects expects.
    QRegion region;
    region.setRects(qrects.data(), int(qrects.size()));
    return region;
}

void SetWindowRegion(QWidget* widget, const std::optional<RegionRects>& region) {
    if (!widget) {
        return;
    }
    if (widget->isWindow()) {
        widget->winId();  // creates the native window if needed
    }
    if (!region) {
        widget->clearMask();
        return;
    }
    QRegion mask = ToQRegion(*region);
    if (mask.isEmpty()) {
        // An empty mask would clear the shape; a pixel outside the window
        // keeps a shape that covers nothing of it.
        mask = QRegion(-1, -1, 1, 1);
    }
    widget->setMask(mask);
}

bool MaskCutsInputOnly() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace skin
