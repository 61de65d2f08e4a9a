/*
 * Builds the start-up splash from fixed-position child controls and handles its dismissal. The
 * constructor creates the controls and points the timer and the click handlers at Timer1Timer,
 * FormCreate applies the mask afterwards, and Timer1Timer ends the form's life. The global
 * SplashForm is shared state: both dismissal and destruction clear it, but only while it still
 * points at this form.
 */
#include "splash.h"

#include "skin/bmpreader.h"
#include "skin/shapedimage.h"
#include "skin/tiledimage.h"
#include "state/globals.h"
#include "toolkit/fonts.h"
#include "toolkit/pngpixmap.h"

using platform::TLabel;
using platform::VclFont;

namespace {

// The caption is centred within geometry, so the rectangle decides where it sits: x 0 and width
// 349 put the version text's middle near 174, about half of the 350-pixel form. The height
// argument sizes the font, not the label.
TLabel* text(QWidget* parent, const char* name, const QString& caption, QRect geometry, int height,
             bool bold, const QColor& color) {
    auto* l = new TLabel(parent, QLatin1String(name), caption);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setFont(VclFont(QStringLiteral("Tahoma"), height, bold));
    l->setFontColor(color);
    return l;
}

TLabel* picture(QWidget* parent, const char* name, QRect geometry, const QString& resource) {
    auto* l = new TLabel(parent, QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setPixmap(platform::PngPixmap(resource));
    return l;
}

}  // namespace

TSplashForm::TSplashForm(QWidget* parent) : platform::TForm(parent) {
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Splash Form"));
    setBorderStyle(platform::TBorderStyle::bsNone);
    setStayOnTop(true);
    setClientSize(350, 191);
    CenterOnScreen();

    KZTransImage1 = new TKZTransImage(this, QStringLiteral("KZTransImage1"));
    KZTransImage1->AutoSize = true;
    KZTransImage1->Picture.setBitmap(ReadBmpFile(QStringLiteral(":/splash/splash_mask.bmp")));

    // Created before the labels because Qt stacks later siblings on top; it fills the whole client
    // area and would otherwise cover them.
    ProImage1 = new TProImage(this, QStringLiteral("ProImage1"));
    ProImage1->setGeometry(0, 0, 350, 191);
    ProImage1->setTiled(true);
    ProImage1->Picture.setBitmap(ReadBmpFile(QStringLiteral(":/splash/rainbow.bmp")));

    const QColor windowText = palette().color(QPalette::WindowText);
    Version = text(this, "Version", QStringLiteral("Version 1.05"), {0, 64, 349, 13}, 11, true,
                   Qt::black);
    Image1 = picture(this, "Image1", {6, 58, 37, 33}, QStringLiteral(":/icons/program32.png"));
    Label3 = text(this, "Label3", QStringLiteral("Loading Please Wait...."), {2, 90, 347, 13}, 11,
                  false, Qt::black);
    Image2 = picture(this, "Image2", {308, 58, 37, 33}, QStringLiteral(":/icons/note32.png"));
    Label1 = text(this, "Label1", QStringLiteral("Orvid's Media Player"), {0, 30, 347, 24}, 19,
                  false, Qt::black);
    Label2 = text(this, "Label2", QStringLiteral("Companion for Orvid's JPEG Viewer"),
                  {2, 112, 347, 13}, 11, false, windowText);
    Label4 = text(this, "Label4", QStringLiteral("Music, video and audio CDs on your desktop"),
                  {1, 134, 347, 13}, 11, false, windowText);

    Timer1 = new platform::TTimer(this, 1500, true);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->OnTimer = [this](QObject* sender) { Timer1Timer(sender); };
    ProImage1->OnClick = [this](QObject* sender) { Timer1Timer(sender); };
    for (TLabel* l : {Version, Image1, Label3, Image2, Label1, Label2, Label4}) {
        l->OnClick = [this](QObject* sender) { Timer1Timer(sender); };
    }
}

TSplashForm::~TSplashForm() {
    // After a normal dismissal the pointer is already cleared; this covers a form destroyed
    // without one, and leaves a pointer to another form alone.
    if (SplashForm == this) {
        SplashForm = nullptr;
    }
}

void TSplashForm::FormCreate(QObject*) {
    KZTransImage1->ApplyShape();
    // The mask sets the final size.
    CenterOnScreen();
}

void TSplashForm::Timer1Timer(QObject*) {
    // A click and a tick can both arrive before the deferred delete runs; the second one stops
    // here.
    if (dismissed_) {
        return;
    }
    dismissed_ = true;
    Timer1->setEnabled(false);
    hide();
    if (SplashForm == this) {
        SplashForm = nullptr;
    }
    // Deferred because the caller is a handler owned by one of the form's own children, which an
    // immediate delete would destroy while it runs. The form must therefore be allocated with new.
    deleteLater();
}
