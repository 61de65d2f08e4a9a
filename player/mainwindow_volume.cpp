// The main window's volume wheel: over the caption strip each notch turns
// the player's volume by five percent, and the status line shows the new
// value for a moment before the hint comes back.
#include <QWheelEvent>
#include <cmath>

#include "player/mainwindow.h"
#include "skin/dragpanel.h"
#include "toolkit/guard.h"

void Tmainform::ChangeVolumeBy(int steps) {
    if (steps == 0) {
        return;
    }
    // Whole steps from where it stands, so 5 % steps land on multiples of 5.
    const double now = std::round(MediaPlayer1->Volume() / kVolumeStep);
    MediaPlayer1->setVolume((now + steps) * kVolumeStep);
    Statusbar1->setText(
        QStringLiteral("Volume: %1%").arg(std::lround(MediaPlayer1->Volume() * 100.0)));
    Statusbar1->setAccessibleDescription(Statusbar1->text());
    if (!volumeShown_) {
        volumeShown_ = new QTimer(this);
        volumeShown_->setSingleShot(true);
        connect(volumeShown_, &QTimer::timeout, this, [this] { Showhint(this); });
    }
    volumeShown_->start(kVolumeShownMs);
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
    const bool onStrip = watched == KZMovePanel1 || watched == ToolbarButton971 ||
                         watched == ToolbarButton972 || watched == ToolbarButton973;
    if (onStrip && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        wheelAngle_ += wheel->angleDelta().y();
        const int steps = wheelAngle_ / QWheelEvent::DefaultDeltasPerStep;
        wheelAngle_ -= steps * QWheelEvent::DefaultDeltasPerStep;
        platform::Guard([&] { ChangeVolumeBy(steps); });
        wheel->accept();
        return true;
    }
    return platform::TForm::eventFilter(watched, event);
}
