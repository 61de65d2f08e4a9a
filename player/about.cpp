/*
 * Builds the about box at a fixed size, with its children placed by pixel, and closes it again. A
 * click on the button and the keys taken in keyPressEvent() both end in ToolbarButton971Click(),
 * and both enter it through the guard.
 */
#include "about.h"

#include <QKeyEvent>

#include "toolkit/fonts.h"
#include "toolkit/guard.h"
#include "toolkit/pngpixmap.h"

using platform::TLabel;

namespace {

// The name must be Latin-1, as it goes through QLatin1String. The text is centred within the given
// rectangle, so the rectangle's width decides where it appears.
TLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* l = new TLabel(parent, QLatin1String(name), caption);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

}  // namespace

TAboutfrm::TAboutfrm(QWidget* parent) : platform::TForm(parent) {
    setObjectName(QStringLiteral("Aboutfrm"));
    setWindowTitle(QStringLiteral("About"));
    setBorderStyle(platform::TBorderStyle::bsDialog);
    setClientSize(279, 153);
    move(270, 194);
    setFont(platform::VclFont(QStringLiteral("MS Sans Serif"), 11));

    ToolbarButton971 = new platform::TToolbarButton97(this, QStringLiteral("ToolbarButton971"));
    ToolbarButton971->setGeometry(102, 124, 79, 22);
    ToolbarButton971->setCaption(QStringLiteral("OK"));
    ToolbarButton971->setOpaque(false);
    connect(ToolbarButton971, &QAbstractButton::clicked, this,
            platform::Guarded([this] { ToolbarButton971Click(ToolbarButton971); }));

    Image1 = new TLabel(this, QStringLiteral("Image1"));
    Image1->setGeometry(8, 12, 32, 32);
    Image1->setPixmap(platform::PngPixmap(QStringLiteral(":/icons/program32.png")));
    Image2 = new TLabel(this, QStringLiteral("Image2"));
    Image2->setGeometry(238, 12, 32, 32);
    Image2->setPixmap(platform::PngPixmap(QStringLiteral(":/icons/note32.png")));

    Label1 = label(this, "Label1", QStringLiteral("Orvid's Media Player"), {44, 12, 191, 13});
    // Shrinks the label to its text, which undoes the centring by rectangle, so the next line
    // centres the label itself in the 191 pixels from 44: a width of 101 gives 44 + 45 = 89.
    Label1->adjustSize();
    Label1->move(44 + (191 - Label1->width()) / 2, 12);
    Label2 = label(this, "Label2", QStringLiteral("Version 1.05"), {44, 34, 191, 13});
    Label4 = label(this, "Label4", QStringLiteral("See readme file for Disclaimer and license"),
                   {4, 58, 275, 13});
    Label3 = label(this, "Label3", QStringLiteral("Plays with Qt, libmpv, FluidSynth and libcdio"),
                   {4, 82, 277, 13});
    Label3->setFont(platform::VclFont(QStringLiteral("Tahoma"), 11));
}

// OK.
void TAboutfrm::ToolbarButton971Click(QObject*) {
    Close();
}

// Escape and Return do what OK does (OK takes no focus of its own).
void TAboutfrm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The Enter key of the number pad arrives with KeypadModifier set, so that modifier
            // has to be let through. With Ctrl, Shift or Alt held, the key goes on to the base
            // class.
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                // Qt calls this method directly and not through a guarded connection, so the guard
                // is applied here.
                platform::Guard([this] { ToolbarButton971Click(ToolbarButton971); });
                return;
            }
            break;
        default:
            break;
    }
    platform::TForm::keyPressEvent(event);
}
