#pragma once
// TComboBox97: the flat-look, choose-only drop-down list of the options
// dialog. Drawn flat: a 1-pixel border, a flat arrow button at the right, no
// 3-D bevel; border and button light up while the mouse is over it or it has
// the focus. Behaves as a non-editable QComboBox otherwise. GUI thread only.
#include <QColor>
#include <QComboBox>

class TComboBox97 : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY(TComboBox97)

public:
    explicit TComboBox97(QWidget* parent, const QString& name = {});

    bool Hovered() const { return hovered_; }
    // The width of the arrow button at the right edge, in pixels.
    static constexpr int kButtonWidthPx = 13;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};
