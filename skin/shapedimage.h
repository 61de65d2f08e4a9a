#pragma once
// TKZTransImage: an image control that gives its form the outline of its
// picture. It lies behind the form's other controls, fills the client area
// and draws its picture at the top-left at its natural size. ApplyShape()
// removes the form's border, sizes the form to the picture (AdjustFormSize)
// and cuts every pixel of TransColor out of the window. GUI thread only.
#include <QColor>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "skin/picture.h"

// A colour: 0x00BBGGRR, or a system colour (negative,
// 0x80000000 | index), resolved when used.
using TColor = int32_t;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlack = 0x00000000;
TColor SystemColor(int index);  // 0x80000000 | index
QRgb ColorToRGB(TColor color);

class TKZTransImage : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(TKZTransImage)

public:
    explicit TKZTransImage(QWidget* parent, const QString& name = {});

    TPicture Picture;
    bool AdjustFormSize = true;
    TColor TransColor = clWhite;
    bool AutoSize = false;

    // Shapes the parent window after the picture: a form loses its border
    // and, with AdjustFormSize, takes the picture's size; the parent's
    // window keeps only the pixels not of TransColor (resolved now). A
    // picture that holds no bitmap is emptied and leaves the window
    // rectangular.
    void ApplyShape();
    // The region last set on the parent, in its coordinates; Shaped() is
    // false while there is none.
    const QRegion& Shape() const { return shape_; }
    bool Shaped() const { return shaped_; }

    std::function<void(QObject*)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pictureChanged();
    void fillParent();

    QRegion shape_;
    bool shaped_ = false;
};
