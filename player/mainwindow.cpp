/*
 * Builds the main window and carries out its window commands. The constructor creates the controls
 * in createControls(), joins them to their handlers in wireControls() and then makes the service
 * and the CD events. FormCreate() comes later: it loads the skin, looks for add-ons and takes over
 * the application's hints, which Showhint() writes to the status line. Button clicks reach the
 * handlers through guarded connections, and the two menu entries share the handlers of the
 * Minimize and Close buttons. The other windows are reached by pointers that must be set before
 * their buttons are used.
 */
#include "mainwindow.h"

#include <QAction>
#include <QKeySequence>

#include "browser/filelistwindow.h"
#include "media/mediaformats.h"
#include "player/about.h"
#include "player/seekbar.h"
#include "player/videowindow.h"
#include "settings/options.h"
#include "skin/dragpanel.h"
#include "skin/shapedimage.h"
#include "skin/skinfile.h"
#include "state/globals.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/pngpixmap.h"

using platform::Guarded;
using platform::TToolbarButton97;
using platform::VclFont;

namespace {

// Takes the bare name of a picture in the program's resources: "open" loads ":/glyphs/open.png".
QPixmap glyph(const char* name) {
    return platform::PngPixmap(QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(name)));
}

// The geometry is relative to parent, not to the window. A null glyphName leaves the button
// without a picture; Minimize and Close are made that way and get a caption instead.
TToolbarButton97* button(QWidget* parent, const char* name, QRect geometry, const QString& hint,
                         const char* glyphName, bool opaque) {
    auto* b = new TToolbarButton97(parent, QLatin1String(name));
    b->setGeometry(geometry);
    b->setHint(hint);
    if (glyphName) {
        b->setGlyph(glyph(glyphName));
    }
    b->setOpaque(opaque);
    return b;
}

// Black like the window's own background, so the panel's edges do not show against it.
platform::TPanel* panel(QWidget* parent, const char* name, QRect geometry) {
    auto* p = new platform::TPanel(parent, QLatin1String(name));
    p->setGeometry(geometry);
    p->setColor(Qt::black);
    return p;
}

// The caller chooses only the horizontal alignment; vertical centring is added here. Name and
// caption must be Latin-1.
platform::TLabel* cdLabel(QWidget* parent, const char* name, const char* caption, QRect geometry,
                          Qt::Alignment alignment) {
    auto* l = new platform::TLabel(parent, QLatin1String(name), QLatin1String(caption));
    l->setGeometry(geometry);
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setFont(VclFont(QStringLiteral("MS Sans Serif"), 11));
    l->setFontColor(Qt::white);
    return l;
}

}  // namespace

// The factory is kept by reference and handed on to MediaPlayer1, so it must outlive the window.
Tmainform::Tmainform(MediaDeviceFactory& devices, QWidget* parent)
    : platform::TForm(parent), devices_(devices) {
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(texts::kAppTitle);
    setBorderIcons(true, true, false);
    setBorderStyle(platform::TBorderStyle::bsSingle);
    // The pixel positions in createControls() are made for this size: Panel1, the lowest and one
    // of the rightmost, ends at 172 + 99 = 271 and 102 + 13 = 115.
    setClientSize(274, 117);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(VclFont(QStringLiteral("MS Sans Serif"), 11));
    // Must come before wireControls(), which uses the control pointers, and before the event
    // filters below, which are set on four of these controls.
    createControls();
    wireControls();
    // A wheel turn goes first to the widget under the pointer, so the three buttons on the caption
    // strip are watched as well as the strip.
    for (QWidget* w :
         {static_cast<QWidget*>(KZMovePanel1), static_cast<QWidget*>(ToolbarButton971),
          static_cast<QWidget*>(ToolbarButton972), static_cast<QWidget*>(ToolbarButton973)}) {
        w->installEventFilter(this);  // the volume wheel
    }
    // The service is given the form once its controls exist and are connected.
    Service = CreatePlayerService(*this);
    SetupCDEvents();
    CenterOnScreen();
}

Tmainform::~Tmainform() = default;

void Tmainform::createControls() {
    // Created first, so it lies beneath the window's later children: Qt puts a new sibling on top
    // of the older ones.
    KZTransImage1 = new TKZTransImage(this, QStringLiteral("KZTransImage1"));

    Statusbar1 = new platform::TLabel(this, QStringLiteral("Statusbar1"));
    Statusbar1->setGeometry(8, 100, 265, 14);
    Statusbar1->setFont(VclFont(QStringLiteral("Arial"), 11));
    Statusbar1->setFontColor(Qt::white);
    Statusbar1->setAccessibleName(QStringLiteral("Status"));

    ToolbarButton9714 = button(this, "ToolbarButton9714", {6, 24, 23, 22},
                               QStringLiteral("Open File"), "open", false);
    ToolbarButton9719 = button(this, "ToolbarButton9719", {32, 24, 23, 22},
                               QStringLiteral("Show File List"), "filelist", false);
    ToolbarButton9717 = button(this, "ToolbarButton9717", {58, 24, 23, 22},
                               QStringLiteral("CD Player Mode"), "cd", false);
    ToolbarButton9713 = button(this, "ToolbarButton9713", {84, 24, 23, 22},
                               QStringLiteral("Options"), "options", false);

    KZMovePanel1 = new TKZMovePanel(this, QStringLiteral("KZMovePanel1"));
    KZMovePanel1->setGeometry(4, 4, 265, 15);
    KZMovePanel1->setColor(Qt::black);
    KZMovePanel1->setAlignment(Qt::AlignLeft);
    KZMovePanel1->setFont(VclFont(QStringLiteral("Arial"), 12));
    KZMovePanel1->setFontColor(Qt::white);
    // The leading blanks keep the title clear of the System Menu button, which covers the first 17
    // pixels of the strip.
    KZMovePanel1->setCaption(QStringLiteral("       Orvid's Media Player"));

    // The three window buttons are children of the strip and are placed relative to it. Close ends
    // at 250 + 15 = 265, the strip's full width, with a gap of one pixel after Minimize, which
    // ends at 249.
    ToolbarButton971 = button(KZMovePanel1, "ToolbarButton971", {0, 0, 17, 15},
                              QStringLiteral("System Menu"), "sysmenu", false);
    ToolbarButton972 = button(KZMovePanel1, "ToolbarButton972", {234, 0, 15, 15},
                              QStringLiteral("Minimize"), nullptr, false);
    ToolbarButton972->setCaption(QStringLiteral("_"));
    ToolbarButton972->setFontColor(Qt::white);
    ToolbarButton973 = button(KZMovePanel1, "ToolbarButton973", {250, 0, 15, 15},
                              QStringLiteral("Close"), nullptr, false);
    ToolbarButton973->setCaption(QStringLiteral("x"));
    ToolbarButton973->setFontColor(Qt::white);
    for (auto* b : {ToolbarButton972, ToolbarButton973}) {
        b->setFont(VclFont(QStringLiteral("MS Sans Serif"), 11));
    }

    // Each launch button has a panel of its own, and LayOutLaunchRow() moves the panels, not the
    // buttons. Here they start at 0, 26, 52 and 78 and end at 105, within the row's 113 pixels.
    Panel2 = panel(this, "Panel2", {110, 24, 113, 22});
    Panel4 = panel(Panel2, "Panel4", {0, 0, 26, 22});
    Panel5 = panel(Panel2, "Panel5", {26, 0, 26, 22});
    Panel6 = panel(Panel2, "Panel6", {52, 0, 26, 22});
    Panel7 = panel(Panel2, "Panel7", {78, 0, 27, 22});
    ToolbarButton9715 = button(Panel4, "ToolbarButton9715", {0, 0, 23, 22},
                               QStringLiteral("Start Pimbrel"), "pimbrel", false);
    ToolbarButton9716 = button(Panel5, "ToolbarButton9716", {0, 0, 23, 22},
                               QStringLiteral("Start Lenzor"), "lenzor", false);
    ToolbarButton9718 = button(Panel6, "ToolbarButton9718", {0, 0, 23, 22},
                               QStringLiteral("Start Orvid's JPEG Viewer"), "viewer", false);
    ToolbarButton974 =
        button(Panel7, "ToolbarButton974", {0, 0, 23, 22}, QStringLiteral("About"), "about", false);
    // Only the buttons are hidden, not their panels, so About keeps its place at 78 until the row
    // is laid out again.
    ToolbarButton9715->hide();
    ToolbarButton9716->hide();
    ToolbarButton9718->hide();

    Panel3 = panel(this, "Panel3", {11, 55, 255, 41});
    struct TransportSpec {
        TToolbarButton97** field;
        const char* name;
        int left;
        const char* hint;
        const char* glyph;
    };
    // The table holds the address of each field, so one loop can create the button and store it.
    // The buttons stand 32 pixels apart and are 30 wide; the last ends at 224 + 30 = 254 in a
    // panel of 255.
    const TransportSpec transport[] = {
        {&ToolbarButton975, "ToolbarButton975", 0, "Play", "play"},
        {&ToolbarButton976, "ToolbarButton976", 32, "Pause", "pause"},
        {&ToolbarButton977, "ToolbarButton977", 64, "Stop", "stop"},
        {&ToolbarButton978, "ToolbarButton978", 96, "Prev", "prev"},
        {&ToolbarButton979, "ToolbarButton979", 128, "Next", "next"},
        {&ToolbarButton9710, "ToolbarButton9710", 160, "Back", "back"},
        {&ToolbarButton9711, "ToolbarButton9711", 192, "Step", "step"},
        {&ToolbarButton9712, "ToolbarButton9712", 224, "Eject", "eject"},
    };
    // Every transport button starts disabled. The loop has to reach all eight fields, since
    // wireControls() and TransportButtons() read them without a test.
    for (const TransportSpec& t : transport) {
        *t.field =
            button(Panel3, t.name, {t.left, 0, 30, 20}, QLatin1String(t.hint), t.glyph, true);
        (*t.field)->setEnabled(false);
    }
    TrackBar1 = new TTrackbar2(Panel3, QStringLiteral("TrackBar1"));
    // Fills the panel below the buttons, which end at 20: 22 + 19 = 41 is the panel's height and 2
    // + 253 = 255 its width.
    TrackBar1->setGeometry(2, 22, 253, 19);
    TrackBar1->setStatusTip(QStringLiteral("Media Player Position"));
    TrackBar1->setAccessibleName(QStringLiteral("Media Player Position"));

    // Lies over the right end of Statusbar1, which reaches from 8 to 273. Hidden at the start, it
    // leaves the status line its whole width.
    Panel1 = panel(this, "Panel1", {172, 102, 99, 13});
    Label1 = cdLabel(Panel1, "Label1", "Track:", {0, 0, 36, 13}, Qt::AlignLeft);
    Label4 = cdLabel(Panel1, "Label4", "00", {38, 0, 12, 13}, Qt::AlignLeft);
    // Minutes are aligned right and seconds follow the colon directly, so the digits stay close to
    // it: the minutes end at 71, the colon starts at 72 and the seconds at 75.
    Label3 = cdLabel(Panel1, "Label3", "00", {59, 0, 12, 13}, Qt::AlignRight);
    Label5 = cdLabel(Panel1, "Label5", ":", {72, 0, 3, 13}, Qt::AlignLeft);
    Label2 = cdLabel(Panel1, "Label2", "00", {75, 0, 12, 13}, Qt::AlignRight);
    Panel1->hide();

    MediaPlayer1 = new TMediaPlayer(devices_, this, QStringLiteral("MediaPlayer1"));
    // The display window exists before the main window: it is the player's display.
    if (dispfrm) {
        MediaPlayer1->setDisplay(dispfrm->Panel1);
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Minimize1 = PopupMenu1->addAction(QStringLiteral("Minimize"));
    Minimize1->setObjectName(QStringLiteral("Minimize1"));
    Close1 = PopupMenu1->addAction(QStringLiteral("Close"));
    Close1->setObjectName(QStringLiteral("Close1"));
    Close1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // A copy of the menu's font, so that only the weight differs from the other entry.
    QFont bold = PopupMenu1->font();
    bold.setBold(true);
    Close1->setFont(bold);
    PopupMenu1->setDefaultAction(Close1);
    // An action that is only in a popup menu does not answer its shortcut while the menu is
    // closed; adding it to the window makes Alt+F4 work at any time the window is active.
    addAction(Close1);

    OpenDialog1 = new platform::TOpenDialog(this, QStringLiteral("OpenDialog1"));
    OpenDialog1->Filter = platform::OpenDialogFilter();

    // Created stopped, so no tick comes before something enables it. TTimer raises the interval of
    // 1 ms to its minimum of 10 ms.
    Timer1 = new platform::TTimer(this, 1, false);
    Timer1->setObjectName(QStringLiteral("Timer1"));
}

void Tmainform::wireControls() {
    // The button is captured by value and passed on as the sender. With this as the connection's
    // context, Qt drops the connection when the window is destroyed.
    auto click = [this](TToolbarButton97* b, void (Tmainform::*handler)(QObject*)) {
        connect(b, &QAbstractButton::clicked, this,
                Guarded([this, b, handler] { (this->*handler)(b); }));
    };
    click(ToolbarButton971, &Tmainform::ToolbarButton971Click);
    click(ToolbarButton972, &Tmainform::ToolbarButton972Click);
    click(ToolbarButton973, &Tmainform::ToolbarButton973Click);
    click(ToolbarButton974, &Tmainform::ToolbarButton974Click);
    click(ToolbarButton9713, &Tmainform::ToolbarButton9713Click);
    click(ToolbarButton9714, &Tmainform::ToolbarButton9714Click);
    click(ToolbarButton9715, &Tmainform::ToolbarButton9715Click);
    click(ToolbarButton9716, &Tmainform::ToolbarButton9716Click);
    click(ToolbarButton9717, &Tmainform::ToolbarButton9717Click);
    click(ToolbarButton9718, &Tmainform::ToolbarButton9718Click);
    click(ToolbarButton9719, &Tmainform::ToolbarButton9719Click);
    click(ToolbarButton975, &Tmainform::ToolbarButton975Click);
    click(ToolbarButton976, &Tmainform::ToolbarButton976Click);
    click(ToolbarButton977, &Tmainform::ToolbarButton977Click);
    click(ToolbarButton978, &Tmainform::ToolbarButton978Click);
    click(ToolbarButton979, &Tmainform::ToolbarButton979Click);
    click(ToolbarButton9710, &Tmainform::ToolbarButton9710Click);
    click(ToolbarButton9711, &Tmainform::ToolbarButton9711Click);
    click(ToolbarButton9712, &Tmainform::ToolbarButton9712Click);
    // The menu entries pass the action as sender where the buttons pass themselves, so these two
    // handlers must not take the sender for a button.
    connect(Minimize1, &QAction::triggered, this,
            Guarded([this] { ToolbarButton972Click(Minimize1); }));
    connect(Close1, &QAction::triggered, this, Guarded([this] { ToolbarButton973Click(Close1); }));

    // Needs no Guarded() here, as TTimer already calls OnTimer inside the guard.
    Timer1->OnTimer = [this](QObject* sender) { Timer1Timer(sender); };
    WirePositionTick();
    TrackBar1->OnChange = [this](QObject* sender) { TrackBar1Change(sender); };
    TrackBar1->OnMousedown = [this](QObject* sender, Qt::MouseButton button,
                                    Qt::KeyboardModifiers shift, int x,
                                    int y) { TrackBar1Mousedown(sender, button, shift, x, y); };
    TrackBar1->OnmouseUp = [this](QObject* sender, Qt::MouseButton button,
                                  Qt::KeyboardModifiers shift, int x,
                                  int y) { TrackBar1mouseUp(sender, button, shift, x, y); };
}

void Tmainform::FormCreate(QObject*) {
    LoadSkin(*KZTransImage1, QStringLiteral("mpskin.bmp"));
    // The skin sets the final size.
    CenterOnScreen();
    // May change the launch row, so it runs after the skin has been loaded and the window centred.
    DetectAddOns();
    platform::Application()->OnHint = [this](QObject* sender) { Showhint(sender); };
    // Set last, when the skin, the add-ons and the hint line have been dealt with.
    DisplayReady = true;
}

// The status line shows the current hint.
void Tmainform::Showhint(QObject*) {
    Statusbar1->setText(platform::Application()->Hint());
    // Screen readers hear the status line as it changes: the description
    // carries the hint and its change is announced.
    Statusbar1->setAccessibleDescription(Statusbar1->text());
}

// The window's position is on the screen, while the button's is relative to the strip. For a
// window at 100, 50 and the button at 0, 0 with a height of 15, the menu opens at 104, 68.
QPoint Tmainform::SystemMenuPoint() const {
    return {x() + ToolbarButton971->x() + 4,
            y() + ToolbarButton971->y() + ToolbarButton971->height() + 3};
}

// System Menu: the window menu pops up under the button.
void Tmainform::ToolbarButton971Click(QObject*) {
    // popup() returns at once and does not wait for a choice; the chosen entry arrives later
    // through the triggered connections.
    PopupMenu1->popup(SystemMenuPoint());
}

// Minimize: the whole program.
void Tmainform::ToolbarButton972Click(QObject*) {
    platform::Application()->Minimize();
}

// Close: ends the program.
void Tmainform::ToolbarButton973Click(QObject*) {
    Close();
}

// About.
void Tmainform::ToolbarButton974Click(QObject*) {
    // Not tested for null, unlike dispfrm in createControls(), so the about box must exist before
    // this button can be clicked. The same holds for Optionsdlg and filelist below.
    Aboutfrm->Show();
}

// Options.
void Tmainform::ToolbarButton9713Click(QObject*) {
    Optionsdlg->Show();
}

// Show File List / Hide File List.
void Tmainform::ToolbarButton9719Click(QObject*) {
    filelist->setVisible(!filelist->isVisible());
    // Visibility is read again after the switch, so the hint names what the next click will do:
    // once the list is shown, it offers to hide it.
    ToolbarButton9719->setHint(filelist->isVisible() ? QStringLiteral("Hide File List")
                                                     : QStringLiteral("Show File List"));
}

// The order is part of the contract: ButtonFor() uses a TransportButton value as the index into
// this array, so the two must change together.
std::array<TToolbarButton97*, 8> Tmainform::TransportButtons() const {
    return {ToolbarButton975, ToolbarButton976,  ToolbarButton977,  ToolbarButton978,
            ToolbarButton979, ToolbarButton9710, ToolbarButton9711, ToolbarButton9712};
}

TToolbarButton97* Tmainform::ButtonFor(TransportButton button) const {
    // No range check is made, so the value must lie between 0 and 7; index 2, for example, gives
    // ToolbarButton977.
    return TransportButtons()[size_t(button)];
}

// The order of the list is the order on the screen. Call this after showing or hiding one of the
// four panels, so that the row closes up.
void Tmainform::LayOutLaunchRow() {
    platform::LayOutLeftAligned(Panel2, {Panel4, Panel5, Panel6, Panel7});
}
