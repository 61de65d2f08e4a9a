/*
 * Wraps a Qt slider so that its valueChanged signal reaches OnChange only while programmatic_ is
 * false. setPosition and setMax raise that flag around the Qt call, which emits the signal before
 * it returns.
 */
#include "tb2.h"

#include <QMouseEvent>

#include "platform/guard.h"

TTrackbar2::TTrackbar2(QWidget* parent, const QString& name) : QSlider(Qt::Horizontal, parent) {
    setObjectName(name);
    setRange(0, 10);
    setValue(0);
    setSingleStep(1);
    setPageStep(2);
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!programmatic_ && OnChange) {
            platform::Guard([this] { OnChange(this); });
        }
    });
}

void TTrackbar2::setPosition(int position) {
    programmatic_ = true;
    setValue(position);
    programmatic_ = false;
}

void TTrackbar2::setMax(int max) {
    // Lowering the maximum can move the value too: with the value at 8, setMax(5) pulls it to 5,
    // and the flag silences that change.
    programmatic_ = true;
    setMaximum(max);
    programmatic_ = false;
}

void TTrackbar2::mousePressEvent(QMouseEvent* event) {
    // The handler runs before the slider reacts, so it still sees the old position.
    if (OnMousedown) {
        const QPoint at = event->position().toPoint();
        platform::Guard(
            [&] { OnMousedown(this, event->button(), event->modifiers(), at.x(), at.y()); });
    }
    QSlider::mousePressEvent(event);
}

void TTrackbar2::mouseReleaseEvent(QMouseEvent* event) {
    // The slider finishes its own release work first.
    QSlider::mouseReleaseEvent(event);
    if (OnmouseUp) {
        const QPoint at = event->position().toPoint();
        platform::Guard(
            [&] { OnmouseUp(this, event->button(), event->modifiers(), at.x(), at.y()); });
    }
}
