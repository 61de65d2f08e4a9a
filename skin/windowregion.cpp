#include "windowregion.h"

#include <QGuiApplication>
#include <QRect>
#include <QVariant>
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

namespace {
// The mask a child had before it was clipped, kept to put back.
const char* const kOwnMaskProperty = "ompShapeOwnMask";
}  // namespace

void ClipChildrenToRegion(QWidget* widget, const std::optional<QRegion>& region) {
    if (!widget) {
        return;
    }
    const QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->isWindow()) {
            continue;
        }
        const QVariant saved = child->property(kOwnMaskProperty);
        if (region) {
            const QRegion own = saved.isValid() ? saved.value<QRegion>() : child->mask();
            if (!saved.isValid()) {
                child->setProperty(kOwnMaskProperty, QVariant::fromValue(own));
            }
            QRegion clip =
                region->translated(-child->pos()) & (own.isEmpty() ? child->rect() : own);
            if (clip.isEmpty()) {
                clip = QRegion(-1, -1, 1, 1);
            }
            child->setMask(clip);
        } else if (saved.isValid()) {
            const QRegion own = saved.value<QRegion>();
            if (own.isEmpty()) {
                child->clearMask();
            } else {
                child->setMask(own);
            }
            child->setProperty(kOwnMaskProperty, QVariant());
        }
    }
}

void SetWindowRegion(QWidget* widget, const std::optional<RegionRects>& region) {
    if (!widget) {
        return;
    }
    if (widget->isWindow()) {
        widget->winId();  // creates the native window if needed
    }
    if (MaskCutsInputOnly()) {
        ClipChildrenToRegion(widget,
                             region ? std::optional<QRegion>(ToQRegion(*region)) : std::nullopt);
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
