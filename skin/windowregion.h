#pragma once
// The window calls of the skinned look: a region builder's rectangles as a
// QRegion, and that region set on a window (QWidget::setMask: an XShape on
// X11, the input region on Wayland). Called by TKZTransImage::ApplyShape on
// the GUI thread; the widget keeps its mask, nothing else is owned here.
#include <QRegion>
#include <QWidget>
#include <optional>

#include "skin/regionbuilder.h"

namespace skin {

// The rectangles as one region, built in one step.
QRegion ToQRegion(const RegionRects& rects);

// Sets the region on widget (its native window is created first when widget
// is a window). No region clears the mask: the window is rectangular
// again. A region without area leaves nothing of the window.
void SetWindowRegion(QWidget* widget, const std::optional<RegionRects>& region);

// Clips the painting of widget's children (and theirs) to region, given in
// widget's coordinates, by masking each direct child that is no window;
// no region takes those masks off again. For platforms where the window's
// own mask does not clip what is painted.
void ClipChildrenToRegion(QWidget* widget, const std::optional<QRegion>& region);

// True where a window mask only cuts input and the cut-away parts must be
// left unpainted (Wayland), false where it cuts the window itself (X11).
bool MaskCutsInputOnly();

}  // namespace skin
