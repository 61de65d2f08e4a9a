#pragma once
// The viewer window: the current picture of a PictureList fitted to the
// window keeping its aspect (smooth scaling) on black, "name (i/n)" in the
// title. Arrow keys, PageUp/PageDown, Space/Backspace and the mouse wheel
// step through the folder, Home/End jump to its ends, Escape closes. A
// picture that cannot be read shows a line saying so. GUI thread only.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "plugins/pictor/picturelist.h"

class PictorView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(PictorView)

public:
    explicit PictorView(PictureList pictures, QWidget* parent = nullptr);

    const PictureList& Pictures() const { return pictures_; }
    const QImage& Picture() const { return image_; }  // null when unreadable
    // Where the picture is drawn, in window coordinates.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void load();
    void rescale();

    PictureList pictures_;
    QImage image_;
    QString error_;
    QPixmap scaled_;
    int wheelAngle_ = 0;
};
