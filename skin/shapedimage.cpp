#include "shapedimage.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "skin/regionbuilder.h"
#include "skin/windowregion.h"
#include "toolkit/form.h"
#include "toolkit/guard.h"

TColor SystemColor(int index) {
    return TColor(0x80000000u | uint32_t(index));
}

QRgb ColorToRGB(TColor color) {
    if (color >= 0) {
        const auto c = uint32_t(color);
        return qRgb(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
    }
    // The few system colours the skins use, from the current palette.
    const QPalette pal = QApplication::palette();
    switch (uint32_t(color) & 0xff) {
        case 5:  // clWindow
            return pal.color(QPalette::Base).rgb();
        case 8:  // clWindowText
            return pal.color(QPalette::Text).rgb();
        case 13:  // clHighlight
            return pal.color(QPalette::Highlight).rgb();
        case 14:  // clHighlightText
            return pal.color(QPalette::HighlightedText).rgb();
        case 15:  // clBtnFace
            return pal.color(QPalette::Button).rgb();
        default:
            return pal.color(QPalette::Window).rgb();
    }
}

TKZTransImage::TKZTransImage(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    Picture.OnChange = [this] { pictureChanged(); };
    if (parent) {
        parent->installEventFilter(this);
        fillParent();
    }
    lower();
}

void TKZTransImage::fillParent() {
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
}

bool TKZTransImage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        fillParent();
    }
    return QWidget::eventFilter(watched, event);
}

void TKZTransImage::pictureChanged() {
    if (AutoSize && !Picture.isEmpty() && !parentWidget()) {
        resize(Picture.Width(), Picture.Height());
    }
    update();
}

void TKZTransImage::ApplyShape() {
    QWidget* target = parentWidget();
    if (auto* form = qobject_cast<platform::TForm*>(target)) {
        form->setBorderStyle(platform::TBorderStyle::bsNone);
        if (AdjustFormSize) {
            AutoSize = true;
            // Width first, then height, both from the picture as it is now.
            const int pictureHeight = Picture.Height();
            form->setClientSize(Picture.Width(), form->height());
            form->setClientSize(form->width(), pictureHeight);
            fillParent();
        }
    }
    if (!Picture.HasBitmap()) {
        Picture.Clear();
    }
    const std::optional<skin::RegionRects> region =
        skin::BuildRegion(Picture.Image(), ColorToRGB(TransColor), 0);
    shape_ = region ? skin::ToQRegion(*region) : QRegion();
    shaped_ = region.has_value();
    if (target && target->isWindow() && skin::MaskCutsInputOnly()) {
        // The mask only cuts input here: what is cut away is left unpainted
        // on a window with an alpha channel (which takes effect when its
        // native window is made, that is just below for the three forms).
        target->setAttribute(Qt::WA_TranslucentBackground, shaped_);
    }
    skin::SetWindowRegion(target, region);
    if (target) {
        target->update();
    }
}

void TKZTransImage::paintEvent(QPaintEvent*) {
    if (Picture.isEmpty()) {
        return;
    }
    QPainter p(this);
    // Nearest neighbour when the device pixel ratio scales the picture.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (shaped_) {
        p.setClipRegion(shape_.translated(-pos()));
    }
    p.drawImage(0, 0, Picture.Image());
}

void TKZTransImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick) {
        platform::Guard([this] { OnClick(this); });
    }
    QWidget::mouseReleaseEvent(event);
}
