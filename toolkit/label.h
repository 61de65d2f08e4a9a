#pragma once
// The label and picture controls: fixed size, transparent, with
// an OnClick run inside the guard.
#include <QLabel>
#include <functional>

namespace platform {

class TLabel : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY(TLabel)

public:
    TLabel(QWidget* parent, const QString& name, const QString& caption = {});

    void setFontColor(const QColor& color);
    std::function<void(QObject*)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace platform
