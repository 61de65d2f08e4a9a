#pragma once
// The flat tool button: a glyph and/or caption, its hint in
// the status line, opaque (paints its own face) or transparent (drawn over
// what lies below), a raised edge under the mouse, sunken while pressed, a
// greyed glyph when disabled. It takes no keyboard focus.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace platform {

class TToolbarButton97 : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY(TToolbarButton97)

public:
    explicit TToolbarButton97(QWidget* parent, const QString& name = {});

    QPixmap Glyph() const { return glyph_; }
    void setGlyph(const QPixmap& glyph);
    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    // The hint goes to the status line (as its status tip).
    QString Hint() const { return statusTip(); }
    void setHint(const QString& hint);
    bool Opaque() const { return opaque_; }
    void setOpaque(bool opaque);
    void setFontColor(const QColor& color);
    bool Hovered() const { return hovered_; }

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap glyph_;
    QPixmap disabledGlyph_;
    QColor fontColor_ = Qt::black;
    bool opaque_ = true;
    bool hovered_ = false;
};

// The greyed picture of a glyph: its shape embossed in the button's
// highlight and shadow colours.
QPixmap DisabledGlyph(const QPixmap& glyph, const QColor& highlight, const QColor& shadow);

}  // namespace platform
