#pragma once
// A panel: a filled rectangle with an optional caption, no bevel
// (the only kind the player uses), a colour, and its own font.
#include <QColor>
#include <QString>
#include <QWidget>

namespace platform {

class TPanel : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(TPanel)

public:
    explicit TPanel(QWidget* parent, const QString& name = {});

    QString Caption() const { return caption_; }
    void setCaption(const QString& caption);
    QColor Color() const { return color_; }
    void setColor(const QColor& color);
    Qt::Alignment Alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    void setFontColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor color_ = Qt::black;
    QColor fontColor_ = Qt::black;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

// Lays the visible children of row side by side from its left edge, in the
// order given; a hidden one takes no room (panels aligned to the left).
void LayOutLeftAligned(QWidget* row, const QList<QWidget*>& children);

}  // namespace platform
