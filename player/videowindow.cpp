/*
 * Keeps a black panel stretched over the window and, once the display is ready, has the player
 * service fit the video to it after each resize.
 */
#include "videowindow.h"

#include <QResizeEvent>

#include "player/playerservice.h"
#include "state/globals.h"

Tdispfrm::Tdispfrm(QWidget* parent) : platform::TForm(parent) {
    setObjectName(QStringLiteral("dispfrm"));
    setWindowTitle(QStringLiteral("   "));
    setBorderIcons(false, false, true);
    setBorderStyle(platform::TBorderStyle::bsSizeToolWin);
    setStayOnTop(true);
    setClientSize(245, 184);
    move(543, 2);
    Panel1 = new platform::TPanel(this, QStringLiteral("Panel1"));
    Panel1->setCaption(QStringLiteral("  "));
    Panel1->setColor(Qt::black);
    Panel1->setGeometry(rect());
}

void Tdispfrm::resizeEvent(QResizeEvent* event) {
    platform::TForm::resizeEvent(event);
    // The panel must be resized first, because FormResize reads the panel's size and not the
    // window's.
    Panel1->setGeometry(rect());
    platform::Guard([this] { FormResize(this); });
}

void Tdispfrm::FormResize(QObject*) {
    PlayerService* player = PlayerService::Instance();
    if (DisplayReady && player) {
        player->FitDisplay(QRect(0, 0, Panel1->width(), Panel1->height()));
    }
}
