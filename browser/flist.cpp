/*
 * Sets up a black tool window of 194 by 296 pixels with one image control, which FormCreate later
 * fills from a skin file.
 */
#include "flist.h"

#include "platform/fonts.h"
#include "skin/KZTransImg.h"
#include "skin/skinfile.h"

Tfilelist::Tfilelist(QWidget* parent) : platform::TForm(parent) {
    setObjectName(QStringLiteral("filelist"));
    setWindowTitle(QStringLiteral("File List"));
    setBorderStyle(platform::TBorderStyle::bsToolWindow);
    setClientSize(194, 296);
    move(43, 114);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(platform::VclFont(QStringLiteral("MS Sans Serif"), 11));
    KZTransImage1 = new TKZTransImage(this, QStringLiteral("KZTransImage1"));
}

void Tfilelist::FormCreate(QObject*) {
    // Relies on the image control made in the constructor; a loading error is not caught here.
    LoadSkin(*KZTransImage1, QStringLiteral("mpfskin.bmp"));
}
