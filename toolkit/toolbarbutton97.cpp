/*
 * Paints a flat button by hand from the pressed, enabled and text state that QAbstractButton keeps
 * and a hover flag kept here. Enter and leave events switch that flag, and disabling clears it.
 * The greyed glyph is derived once, when the glyph is set, so painting only picks between two
 * pixmaps.
 */
#include "toolbarbutton97.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStatusTipEvent>

namespace platform {

TToolbarButton97::TToolbarButton97(QWidget* parent, const QString& name) : QAbstractButton(parent) {
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);
}

void TToolbarButton97::setGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    disabledGlyph_ =
        glyph.isNull() ? QPixmap() : DisabledGlyph(glyph, Qt::white, QColor(128, 128, 128));
    update();
}

void TToolbarButton97::setHint(const QString& hint) {
    // Compared before the new tip is stored; afterwards the two would be equal.
    const bool changed = statusTip() != hint;
    setStatusTip(hint);
    setAccessibleName(hint);
    // The status line shows the hint of the control under the mouse; a new
    // hint there shows at once, not only when the pointer comes back.
    if (changed && underMouse()) {
        QStatusTipEvent tip(hint);
        // sendEvent delivers before it returns, so the event can live on the stack.
        QCoreApplication::sendEvent(this, &tip);
    }
}

void TToolbarButton97::setOpaque(bool opaque) {
    opaque_ = opaque;
    update();
}

void TToolbarButton97::setFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TToolbarButton97::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TToolbarButton97::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TToolbarButton97::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // After being enabled again the button stays flat until the next enter event.
        hovered_ = false;
    }
    QAbstractButton::changeEvent(event);
}

void TToolbarButton97::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QColor face(192, 192, 192);
    if (opaque_) {
        p.fillRect(r, face);
    }
    const bool down = isDown() && isEnabled();
    const bool raised = hovered_ && isEnabled() && !down;
    if (raised || down) {
        // These names fit the raised edge, white at the top left; pressed, the two colours swap
        // and the button looks sunken.
        const QColor light = down ? QColor(64, 64, 64) : QColor(255, 255, 255);
        const QColor dark = down ? QColor(255, 255, 255) : QColor(64, 64, 64);
        p.setPen(light);
        // The first two lines stop one pixel short, leaving the far corners to the second colour:
        // in a 24 pixel wide button the top line ends at x = 22.
        p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
        p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
        p.setPen(dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    const QPoint shift = down ? QPoint(1, 1) : QPoint(0, 0);
    if (!glyph_.isNull()) {
        // Centring uses the logical size: a 32 pixel glyph at ratio 2 counts as 16, so in a width
        // of 24 it starts at x = 4.
        const QSize g = glyph_.deviceIndependentSize().toSize();
        const QPoint at((r.width() - g.width()) / 2, (r.height() - g.height()) / 2);
        p.drawPixmap(at + shift, isEnabled() ? glyph_ : disabledGlyph_);
    }
    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(isEnabled() ? fontColor_ : QColor(128, 128, 128));
        p.drawText(r.translated(shift), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

QPixmap DisabledGlyph(const QPixmap& glyph, const QColor& highlight, const QColor& shadow) {
    const QImage src = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    // The spare row and column hold the highlight's shift by one pixel; the copy below crops them
    // off again.
    QImage out(src.width() + 1, src.height() + 1, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    auto stamp = [&](int dx, int dy, const QColor& c) {
        for (int y = 0; y < src.height(); ++y) {
            for (int x = 0; x < src.width(); ++x) {
                // Only the shape counts: pixels at least half opaque are stamped, whatever their
                // colour.
                if (qAlpha(src.pixel(x, y)) >= 128) {
                    out.setPixel(x + dx, y + dy, c.rgba());
                }
            }
        }
    };
    stamp(1, 1, highlight);
    // Stamped second, the shadow covers the highlight except along the lower right edges of the
    // shape.
    stamp(0, 0, shadow);
    QPixmap result = QPixmap::fromImage(out.copy(0, 0, src.width(), src.height()));
    // The new image starts at ratio 1; without this a glyph at ratio 2 would be drawn twice as
    // large when disabled.
    result.setDevicePixelRatio(glyph.devicePixelRatio());
    return result;
}

}  // namespace platform
