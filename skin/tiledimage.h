#pragma once
// TProImage: a picture control drawn on its parent's surface. It shows its
// picture tiled edge to edge (Tiled), stretched (Stretch), centred (Center)
// or at the top-left, in that order of precedence, and reports the mouse
// entering and leaving it. Tiles are drawn into an off-screen image first,
// which is then copied to the screen in one operation. GUI thread only.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <vector>

#include "skin/picture.h"

class TProImage : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(TProImage)

public:
    explicit TProImage(QWidget* parent, const QString& name = {});

    TPicture Picture;

    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool value);  // always re-runs PictureUpdated
    bool Center() const { return center_; }
    void setCenter(bool value);
    bool Stretch() const { return stretch_; }
    void setStretch(bool value);
    bool Tiled() const { return tiled_; }
    void setTiled(bool value);

    // The parent need not paint beneath: the picture is a bitmap at least
    // as large as the control.
    bool Opaque() const { return opaque_; }

    // The rectangle the picture is drawn into when not tiled.
    QRect PictureRect() const;

    std::function<void(QObject*)> OnClick;
    std::function<void(QObject*)> OnMouseEnter;
    std::function<void(QObject*)> OnMouseLeave;

    virtual void NotifyMouseEnter();
    virtual void NotifyMouseLeave();

    // The top-left corners of the tiles over a control of the given size,
    // columns outer, rows inner; none for an empty tile.
    static std::vector<QPoint> TileOrigins(QSize control, QSize tile);

    // Draws the control's face into an image of its size.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PictureUpdated();
    void drawFace(QPainter& p) const;

    bool autoSize_ = false;
    bool center_ = false;
    bool stretch_ = false;
    bool tiled_ = false;
    bool opaque_ = false;
};
