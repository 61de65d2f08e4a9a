/*
 * Shows one picture at a time from the list it owns. Key and wheel input moves the list, and load
 * runs only if the position really changed. load decodes the file into image_ or sets error_, then
 * rescale caches a window-sized copy in scaled_. Painting just draws that copy, so smooth scaling
 * happens once per load or resize and not on each repaint.
 */
#include "pictorview.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

PictorView::PictorView(PictureList pictures, QWidget* parent)
    : QWidget(parent), pictures_(std::move(pictures)) {
    setObjectName(QStringLiteral("PictorView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    // Loading comes first because the window size below is taken from image_.
    load();
    // Open at the picture's size, within most of the screen.
    QSize size = image_.isNull() ? QSize(480, 360) : image_.size();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableSize() * 4 / 5);
    }
    resize(size.expandedTo(minimumSize()));
}

void PictorView::load() {
    QImageReader reader(pictures_.CurrentPath());
    // Applies the orientation stored in the file, so image_ and its size are already upright.
    reader.setAutoTransform(true);
    image_ = reader.read();
    error_ = image_.isNull() ? QStringLiteral("Cannot show %1: %2")
                                   .arg(pictures_.CurrentName(), reader.errorString())
                             : QString();
    setWindowTitle(QStringLiteral("%1 (%2/%3)")
                       .arg(pictures_.CurrentName())
                       .arg(pictures_.Index() + 1)
                       .arg(pictures_.Count()));
    rescale();
    update();
}

QRect PictorView::PictureRect() const {
    if (image_.isNull()) {
        return {};
    }
    // Small pictures are enlarged as well. A 1600x800 picture in a 480x360 window becomes 480x240
    // and is centred at (0, 60).
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

void PictorView::rescale() {
    const QRect target = PictureRect();
    // The target is empty for an unreadable picture, and also when a very flat one rounds to zero
    // height. Either way a null pixmap replaces the previous picture's copy.
    scaled_ = target.isEmpty()
                  ? QPixmap()
                  : QPixmap::fromImage(image_.scaled(target.size(), Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation));
}

void PictorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!scaled_.isNull()) {
        painter.drawPixmap(PictureRect().topLeft(), scaled_);
    } else if (!error_.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, error_);
    }
}

void PictorView::resizeEvent(QResizeEvent*) {
    rescale();
}

void PictorView::keyPressEvent(QKeyEvent* event) {
    bool moved = false;
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageDown:
        case Qt::Key_Space:
            moved = pictures_.Step(1);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_Backspace:
            moved = pictures_.Step(-1);
            break;
        case Qt::Key_Home:
            moved = pictures_.First();
            break;
        case Qt::Key_End:
            moved = pictures_.Last();
            break;
        case Qt::Key_Escape:
            close();
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // At either end of the list nothing moves, so the same file is not decoded again.
    if (moved) {
        load();
    }
}

void PictorView::wheelEvent(QWheelEvent* event) {
    // One picture per notch (120); finer wheels add up to a notch.
    wheelAngle_ += event->angleDelta().y();
    // Division truncates toward zero and the remainder is kept with its sign: three turns of 50
    // make 150, which gives one step and leaves 30.
    const int steps = wheelAngle_ / 120;
    wheelAngle_ -= steps * 120;
    // A positive angle means turning away from the user and goes back through the list, hence the
    // minus sign.
    if (steps != 0 && pictures_.Step(-steps)) {
        load();
    }
    event->accept();
}
