/*
 * Sets up a plain-text, see-through label and turns a left button release inside it into a guarded
 * OnClick call.
 */
#include "label.h"

#include <QMouseEvent>

#include "guard.h"

namespace platform {

TLabel::TLabel(QWidget* parent, const QString& name, const QString& caption)
    : QLabel(caption, parent) {
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
}

void TLabel::setFontColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Releases outside the label, of other buttons or with no OnClick set go on to QLabel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick) {
        Guard([this] { OnClick(this); });
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace platform
