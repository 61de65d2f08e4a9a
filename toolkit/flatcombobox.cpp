/*
 * Draws a drop-down list entirely by itself, without the style's combo box. Mouse enter and leave
 * events store the hover state and ask for a repaint; painting combines it with the focus and
 * enabled state to choose the colours.
 */
#include "flatcombobox.h"

#include <QPainter>
#include <QPolygon>

TComboBox97::TComboBox97(QWidget* parent, const QString& name) : QComboBox(parent) {
    setObjectName(name);
    setEditable(false);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void TComboBox97::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QComboBox::enterEvent(event);
}

void TComboBox97::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QComboBox::leaveEvent(event);
}

void TComboBox97::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const bool lit = isEnabled() && (hovered_ || hasFocus());
    const QRect all = rect();
    // At 100 by 20 pixels the button covers x 86 to 98 and y 1 to 18, which leaves the border's
    // pixels free.
    const QRect button(all.right() - kButtonWidthPx, all.top() + 1, kButtonWidthPx,
                       all.height() - 2);

    // Face, then the one-pixel border: mid when idle, dark when lit.
    p.fillRect(all, isEnabled() ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
    p.setPen(lit ? pal.color(QPalette::Dark) : pal.color(QPalette::Mid));
    // drawRect with a one-pixel pen reaches one pixel past the given size, hence the -1.
    p.drawRect(all.adjusted(0, 0, -1, -1));

    // The arrow button: flat, with a separating line; filled when lit.
    p.fillRect(button, lit ? pal.color(QPalette::Button) : pal.color(QPalette::Window));
    // Uses the border's pen, so it must come before the pen is cleared for the arrow.
    p.drawLine(button.topLeft(), button.bottomLeft());
    const QColor arrow = isEnabled() ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Mid);
    const int cx = button.left() + (button.width() + 1) / 2;
    const int cy = button.top() + button.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawPolygon(QPolygon({QPoint(cx - 3, cy - 1), QPoint(cx + 3, cy - 1), QPoint(cx, cy + 2)}));

    // The chosen item's text; selected look while focused.
    QRect textRect(all.left() + 2, all.top() + 2, button.left() - all.left() - 3, all.height() - 4);
    QColor textColor = isEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Mid);
    // With no item chosen (index -1) there is nothing to highlight.
    if (hasFocus() && currentIndex() >= 0) {
        p.fillRect(textRect, pal.color(QPalette::Highlight));
        textColor = pal.color(QPalette::HighlightedText);
    }
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(textRect.adjusted(2, 0, -1, 0), Qt::AlignVCenter | Qt::AlignLeft, currentText());
}
