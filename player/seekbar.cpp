#include "seekbar.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "platform/guard.h"

TTrackbar2::TTrackbar2(QWidget* parent, const QString& name) : QSlider(Qt::Horizontal, parent) {
    setObjectName(name);
    setRange(0, 10);
    setValue(0);
    setSingleStep(1);
    setPageStep(2);
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QSlider::valueChanged, this, [this](int value) {
        position_ = value;
        if (!programmatic_ && OnChange) {
            platform::Guard([this] { OnChange(this); });
        }
    });
}

int TTrackbar2::thumbPixel(int value) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int thumb = style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
    return QStyle::sliderPositionFromValue(minimum(), maximum(), value,
                                           std::max(0, width() - thumb));
}

void TTrackbar2::setPosition(int position) {
    position = std::clamp(position, minimum(), maximum());
    position_ = position;
    // The position tick sets the bar a hundred times a second; the thumb is
    // only drawn again when it moves by a pixel.
    if (position == value() || thumbPixel(position) == thumbPixel(value())) {
        return;
    }
    programmatic_ = true;
    setValue(position);
    programmatic_ = false;
}

void TTrackbar2::setMax(int max) {
    programmatic_ = true;
    setMaximum(max);
    setValue(std::clamp(position_, minimum(), maximum()));
    position_ = value();
    programmatic_ = false;
}

void TTrackbar2::mousePressEvent(QMouseEvent* event) {
    if (OnMousedown) {
        const QPoint at = event->position().toPoint();
        platform::Guard(
            [&] { OnMousedown(this, event->button(), event->modifiers(), at.x(), at.y()); });
    }
    QSlider::mousePressEvent(event);
}

void TTrackbar2::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (OnmouseUp) {
        const QPoint at = event->position().toPoint();
        platform::Guard(
            [&] { OnmouseUp(this, event->button(), event->modifiers(), at.x(), at.y()); });
    }
}
