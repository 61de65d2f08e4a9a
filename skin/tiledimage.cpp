/*
 * Paints a picture in one of several layouts and passes mouse events on to assignable callbacks. A
 * new picture or a changed layout setting runs PictureUpdated, which refits the control, works out
 * its opacity and schedules a repaint. paintEvent and Render share drawFace, so the screen and the
 * returned image get the same drawing.
 */
#include "tiledimage.h"

#include <QMouseEvent>
#include <QPainter>

#include "toolkit/guard.h"

TProImage::TProImage(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    Picture.OnChange = [this] { PictureUpdated(); };
    resize(105, 105);
}

void TProImage::setAutoSize(bool value) {
    autoSize_ = value;
    PictureUpdated();
}

void TProImage::setCenter(bool value) {
    if (value != center_) {
        center_ = value;
        PictureUpdated();
    }
}

void TProImage::setStretch(bool value) {
    if (value != stretch_) {
        stretch_ = value;
        PictureUpdated();
    }
}

void TProImage::setTiled(bool value) {
    if (value != tiled_) {
        tiled_ = value;
        PictureUpdated();
    }
}

void TProImage::PictureUpdated() {
    if (autoSize_ && Picture.Width() > 0 && Picture.Height() > 0) {
        setGeometry(x(), y(), Picture.Width(), Picture.Height());
    }
    // Must follow the resize above, because the test uses the control's new size: at 105 by 105 it
    // takes a bitmap at least that large both ways.
    opaque_ = Picture.HasBitmap() && Picture.Width() >= width() && Picture.Height() >= height();
    setAttribute(Qt::WA_OpaquePaintEvent, opaque_);
    update();
}

QRect TProImage::PictureRect() const {
    if (stretch_) {
        return rect();
    }
    const int pw = Picture.Width();
    const int ph = Picture.Height();
    if (center_) {
        // A picture 205 pixels wide in a control of 105 starts at -50, so both sides are cropped
        // equally.
        return QRect((width() - pw) / 2, (height() - ph) / 2, pw, ph);
    }
    return QRect(0, 0, pw, ph);
}

std::vector<QPoint> TProImage::TileOrigins(QSize control, QSize tile) {
    std::vector<QPoint> origins;
    // A step of zero would keep the loops below from ever ending.
    if (tile.width() <= 0 || tile.height() <= 0) {
        return origins;
    }
    // A control 105 wide with tiles of 50 gets columns at 0, 50 and 100; the last one overhangs
    // the edge.
    for (int x = 0; x < control.width(); x += tile.width()) {
        for (int y = 0; y < control.height(); y += tile.height()) {
            origins.emplace_back(x, y);
        }
    }
    return origins;
}

void TProImage::drawFace(QPainter& p) const {
    if (Picture.isEmpty()) {
        return;
    }
    if (!tiled_) {
        p.drawImage(PictureRect(), Picture.Image());
        return;
    }
    QImage offscreen(size(), QImage::Format_ARGB32_Premultiplied);
    offscreen.fill(Qt::transparent);
    {
        // The block ends this painter before the finished image is drawn.
        QPainter tiles(&offscreen);
        for (const QPoint& at : TileOrigins(size(), Picture.Image().size())) {
            tiles.drawImage(at, Picture.Image());
        }
    }
    p.drawImage(0, 0, offscreen);
}

QImage TProImage::Render() const {
    QImage face(size(), QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    QPainter p(&face);
    drawFace(p);
    return face;
}

void TProImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawFace(p);
}

void TProImage::NotifyMouseEnter() {
    if (OnMouseEnter) {
        OnMouseEnter(this);
    }
}

void TProImage::NotifyMouseLeave() {
    if (OnMouseLeave) {
        OnMouseLeave(this);
    }
}

void TProImage::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // An error raised in the handler stops at Guard instead of passing into Qt's event dispatch.
    platform::Guard([this] { NotifyMouseEnter(); });
}

void TProImage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    platform::Guard([this] { NotifyMouseLeave(); });
}

void TProImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick) {
        platform::Guard([this] { OnClick(this); });
    }
}
