#pragma once
// TTrackbar2: the seek bar. A horizontal track bar that also publishes the
// mouse-down and mouse-up events. Setting its position or maximum from the
// program fires no change event; only the user's own movements do.
#include <QSlider>
#include <functional>

class TTrackbar2 : public QSlider {
    Q_OBJECT
    Q_DISABLE_COPY(TTrackbar2)

public:
    explicit TTrackbar2(QWidget* parent, const QString& name = {});

    // The position the program or the user set last; the thumb follows it
    // to the pixel.
    int Position() const { return position_; }
    void setPosition(int position);  // no change event
    int Max() const { return maximum(); }
    void setMax(int max);  // no change event
    int Min() const { return minimum(); }

    using MouseHandler =
        std::function<void(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)>;
    std::function<void(QObject*)> OnChange;
    MouseHandler OnMousedown;
    MouseHandler OnmouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int thumbPixel(int value) const;

    bool programmatic_ = false;
    int position_ = 0;
};
