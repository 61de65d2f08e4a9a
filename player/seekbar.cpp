/*
 * A horizontal slider that tells changes made by the program from those made by the user, and
 * repaints sparingly while playback moves it. The setters raise programmatic_ around the slider
 * call; the valueChanged handler and sliderChange both read it, one to keep OnChange silent, the
 * other to skip a needless repaint. Keys, wheel, mouse press and accessibility reads call Follow
 * first, so that they start from the current position. paintEvent records the thumb's pixel, which
 * later value changes are compared with.
 */
#include "seekbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>

#include "toolkit/guard.h"

namespace {

// What assistive technology reads of the bar: its value, brought up to
// where playback is first.
class SeekBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SeekBarAccessible(TTrackbar2* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    // The cast must come before the conversion to void*: the class has two bases, and the value
    // interface lies at another address than the object itself.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return QString::number(currentValue().toInt());
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override {
        // Reading the value can therefore move the bar. text() reads through here too, so both
        // give the same number.
        bar()->Follow();
        return bar()->value();
    }
    // A move asked for by assistive technology is the user's own.
    void setCurrentValue(const QVariant& value) override { bar()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }

private:
    TTrackbar2* bar() const { return static_cast<TTrackbar2*>(widget()); }
};

// The class name is compared first because the cast to TTrackbar2 rests on it. A null result
// leaves the object to Qt's other factories.
QAccessibleInterface* SeekBarAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TTrackbar2") && object && object->isWidgetType()) {
        return new SeekBarAccessible(static_cast<TTrackbar2*>(object));
    }
    return nullptr;
}

}  // namespace

TTrackbar2::TTrackbar2(QWidget* parent, const QString& name) : QSlider(Qt::Horizontal, parent) {
    // The initialiser of a function's static runs once, so the first bar installs the factory and
    // later ones reuse it.
    static const bool accessible = [] {
        QAccessible::installFactory(SeekBarAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(name);
    setRange(0, 10);
    setValue(0);
    setSingleStep(1);
    setPageStep(2);
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::ClickFocus);
    // setValue emits this signal before it returns, so programmatic_ is still set when the program
    // made the change. Guard keeps an error in the handler from unwinding through Qt.
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (!programmatic_ && OnChange) {
            platform::Guard([this] { OnChange(this); });
        }
    });
}

// Asks the style where the handle would stand for a value without setting it. The answer holds
// only for the present size and range, hence Rescaled when either changes.
int TTrackbar2::thumbPixel(int value) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = value;
    option.sliderValue = value;
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).x();
}

std::optional<int> TTrackbar2::NextPixelPosition(int position) const {
    position = std::clamp(position, minimum(), maximum());
    const int at = thumbPixel(position);
    // With the end of the range on the same pixel no higher position can differ. Passing this test
    // also makes maximum() a valid start for high below.
    if (thumbPixel(maximum()) == at) {
        return std::nullopt;
    }
    // The thumb's pixel only grows with the position.
    int low = position;    // on the same pixel
    int high = maximum();  // on another
    // Halves the gap while low stays on the old pixel and high on another. With position 0,
    // maximum 10 and the pixel changing at 3, mid is 5, 2, then 3, and high ends at 3.
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (thumbPixel(mid) == at ? low : high) = mid;
    }
    return high;
}

void TTrackbar2::setPosition(int position) {
    programmatic_ = true;
    setValue(std::clamp(position, minimum(), maximum()));
    programmatic_ = false;
}

void TTrackbar2::setMax(int max) {
    programmatic_ = true;
    // Lowering the maximum below the value makes the slider pull the value down as well; the flag
    // keeps that change from reaching OnChange.
    setMaximum(max);
    programmatic_ = false;
}

void TTrackbar2::Follow() {
    if (OnFollow) {
        platform::Guard([this] { OnFollow(); });
    }
}

bool TTrackbar2::event(QEvent* event) {
    // The bar's own keys are the bar's while it has the focus: the window's
    // shortcuts on the same keys give way.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrows on the numeric keypad carry KeypadModifier, so it is masked out to treat them
        // like the others. With Ctrl, Shift or Alt held the key is not claimed here.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                if (mods == Qt::NoModifier) {
                    // Accepting the override makes Qt send the key as an ordinary press, which
                    // then arrives in keyPressEvent.
                    event->accept();
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return QSlider::event(event);
}

void TTrackbar2::resizeEvent(QResizeEvent* event) {
    QSlider::resizeEvent(event);
    emit Rescaled();
}

void TTrackbar2::sliderChange(SliderChange change) {
    if (change == SliderRangeChange) {
        emit Rescaled();
    }
    // The position tick sets the exact position; the thumb is drawn again
    // only when that moves it by a pixel.
    if (change == SliderValueChange && programmatic_ && thumbPixel(value()) == paintedPixel_) {
        return;
    }
    QSlider::sliderChange(change);
}

void TTrackbar2::paintEvent(QPaintEvent* event) {
    paintedPixel_ = thumbPixel(value());
    QSlider::paintEvent(event);
    if (isEnabled()) {
        return;
    }
    // Disabled, as a classic track bar draws it: the channel flat and grey,
    // the thumb's face hatched.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QPalette& pal = palette();
    QPainter p(this);
    const int mid = groove.center().y();
    // Inset by 2 at both ends: a groove 100 wide gives a channel of 96. The max keeps a groove
    // narrower than 4 from giving a negative width.
    const QRect channel(groove.left() + 2, mid - 2, std::max(0, groove.width() - 4), 4);
    p.fillRect(channel, pal.color(QPalette::Disabled, QPalette::Button));
    p.setPen(pal.color(QPalette::Disabled, QPalette::Mid));
    // A one-pixel pen draws a rectangle one pixel larger than its size, so the outline is shrunk
    // to stay on the fill.
    p.drawRect(channel.adjusted(0, 0, -1, -1));
    const QRect face = handle.adjusted(1, 1, -1, -1);
    // The hatch leaves gaps between its dots; this plain fill is what shows through them.
    p.fillRect(face, pal.color(QPalette::Disabled, QPalette::Button));
    p.fillRect(face, QBrush(pal.color(QPalette::Disabled, QPalette::Light), Qt::Dense4Pattern));
    p.setPen(pal.color(QPalette::Disabled, QPalette::Dark));
    p.drawRect(handle.adjusted(0, 0, -1, -1));
}

void TTrackbar2::keyPressEvent(QKeyEvent* event) {
    // Must precede the base call, which steps from the stored value: with the bar at 40 and
    // playback at 60, a single step right should give 61, not 41.
    Follow();
    QSlider::keyPressEvent(event);
}

void TTrackbar2::wheelEvent(QWheelEvent* event) {
    Follow();
    QSlider::wheelEvent(event);
}

void TTrackbar2::mousePressEvent(QMouseEvent* event) {
    if (OnMousedown) {
        const QPoint at = event->position().toPoint();
        platform::Guard(
            [&] { OnMousedown(this, event->button(), event->modifiers(), at.x(), at.y()); });
    }
    // Comes before the base class tests whether the press hit the thumb, and after OnMousedown,
    // whose handler still sees the old position.
    Follow();
    QSlider::mousePressEvent(event);
}

void TTrackbar2::mouseReleaseEvent(QMouseEvent* event) {
    // The slider finishes the drag first, so OnmouseUp sees the final value and a thumb no longer
    // held.
    QSlider::mouseReleaseEvent(event);
    if (OnmouseUp) {
        const QPoint at = event->position().toPoint();
        platform::Guard(
            [&] { OnmouseUp(this, event->button(), event->modifiers(), at.x(), at.y()); });
    }
}
