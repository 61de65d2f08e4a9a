/*
 * Paints a filled rectangle with an optional one-line caption, and places a row's children side by
 * side. The setters store a value and schedule a repaint, which reads them all.
 */
#include "panel.h"

#include <QPainter>

namespace platform {

TPanel::TPanel(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
}

void TPanel::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPanel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void TPanel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void TPanel::setFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    if (!caption_.isEmpty()) {
        p.setFont(font());
        p.setPen(fontColor_);
        p.drawText(rect(), int(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, caption_);
    }
}

// Hidden children and those with another parent take up no space: widths 20, 30 (hidden) and 25
// put the third at x 20. Each child keeps its y.
void LayOutLeftAligned(QWidget* row, const QList<QWidget*>& children) {
    int left = 0;
    for (QWidget* child : children) {
        if (child->parentWidget() != row || child->isHidden()) {
            continue;
        }
        child->move(left, child->y());
        left += child->width();
    }
}

}  // namespace platform
