#pragma once
// TTrackbar2: the seek bar. A horizontal track bar that also publishes the
// mouse-down and mouse-up events. Setting its position or maximum from the
// program fires no change event; only the user's own movements do.
#include <QSlider>
#include <functional>
#include <optional>

// The seek bar counts a file's position in steps of this many milliseconds:
// its position is the medium's position / kSeekBarStepMs.
inline constexpr int kSeekBarStepMs = 5;

class TTrackbar2 : public QSlider {
    Q_OBJECT
    Q_DISABLE_COPY(TTrackbar2)

public:
    explicit TTrackbar2(QWidget* parent, const QString& name = {});

    // The position the program or the user set last, exactly; the thumb is
    // drawn again only when it moves to another pixel.
    int Position() const { return value(); }
    void setPosition(int position);  // no change event
    int Max() const { return maximum(); }
    void setMax(int max);  // no change event
    int Min() const { return minimum(); }

    // The smallest position above position at which the thumb stands on
    // another pixel; nullopt when there is none.
    std::optional<int> NextPixelPosition(int position) const;

    // Brings the position up to where the medium stands, before the user's
    // keys, wheel or mouse act from it and when accessibility reads it.
    std::function<void()> OnFollow;
    void Follow();

    using MouseHandler =
        std::function<void(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)>;
    std::function<void(QObject*)> OnChange;
    MouseHandler OnMousedown;
    MouseHandler OnmouseUp;

signals:
    // The thumb's pixels mean other positions now (new size or range).
    void Rescaled();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int thumbPixel(int value) const;

    bool programmatic_ = false;
    int paintedPixel_ = -1;  // where the thumb was last drawn
};
