#include "options.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScreen>

#include "browser/filelistwindow.h"
#include "player/playerservice.h"
#include "plugins/plugins.h"
#include "settings/registry.h"
#include "settings/settingstable.h"
#include "state/globals.h"
#include "toolkit/flatcombobox.h"
#include "toolkit/fonts.h"
#include "toolkit/guard.h"

namespace {

QGroupBox* groupBox(QWidget* parent, const char* name, const QRect& r, const QString& title) {
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(r);
    // The classic frame: an etched line, shadow and light, all round and
    // inside the box, with the title set into it.
    g->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 2px groove #a0a0a0; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 8px; padding: 0 2px; }"));
    return g;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QRect& r, const QString& text) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(r);
    return c;
}

platform::TToolbarButton97* flatButton(QWidget* parent, const char* name, const QRect& r,
                                       const QString& caption) {
    auto* b = new platform::TToolbarButton97(parent, QString::fromLatin1(name));
    b->setGeometry(r);
    b->setCaption(caption);
    return b;
}

}  // namespace

TOptionsdlg::TOptionsdlg(QWidget* parent)
    : platform::TForm(parent), known_(std::make_unique<settings::Known>()) {
    setObjectName(QStringLiteral("Optionsdlg"));
    setWindowTitle(QStringLiteral("Options"));
    setBorderStyle(platform::TBorderStyle::bsDialog);
    setClientSize(287, 236);
    setFont(platform::VclFont(QStringLiteral("MS Sans Serif"), 11));

    // Made in tab order: the CD Player group, then General (boxes 1 to 4),
    // then Auto Update; the flat buttons take no focus.
    GroupBox1 = groupBox(this, "GroupBox1", {0, 138, 287, 65}, QStringLiteral("CD Player"));
    ComboBox971 = new TComboBox97(GroupBox1, QStringLiteral("ComboBox971"));
    ComboBox971->setGeometry(34, 24, 215, 21);
    ComboBox971->addItems({QStringLiteral("Show Clock Time"), QStringLiteral("Show Time Remaining"),
                           QStringLiteral("Show Time Elapsed")});
    ComboBox971->setCurrentIndex(-1);

    GroupBox2 = groupBox(this, "GroupBox2", {0, 0, 287, 75}, QStringLiteral("General"));
    CheckBox1 = checkBox(GroupBox2, "CheckBox1", {36, 20, 97, 17}, QStringLiteral("Autostart"));
    CheckBox2 = checkBox(GroupBox2, "CheckBox2", {36, 44, 97, 17}, QStringLiteral("Loop"));
    CheckBox3 =
        checkBox(GroupBox2, "CheckBox3", {36, 44, 97, 17}, QStringLiteral("Minimize to tray"));
    CheckBox4 =
        checkBox(GroupBox2, "CheckBox4", {36, 44, 123, 17}, QStringLiteral("Remember Filename"));
    CheckBox2->hide();
    CheckBox3->hide();

    GroupBox3 = groupBox(this, "GroupBox3", {0, 76, 287, 61},
                         QStringLiteral("Auto Update (requires internet plugin)"));
    ToolbarButton972 =
        flatButton(GroupBox3, "ToolbarButton972", {104, 23, 73, 22}, QStringLiteral("Update"));

    ToolbarButton971 =
        flatButton(this, "ToolbarButton971", {104, 210, 77, 22}, QStringLiteral("OK"));

    connect(ToolbarButton971, &QAbstractButton::clicked, this,
            platform::Guarded([this] { ToolbarButton971Click(this); }));
    connect(ToolbarButton972, &QAbstractButton::clicked, this,
            platform::Guarded([this] { ToolbarButton972Click(this); }));
    // The group boxes' style sheet stops the form font from reaching the
    // controls inside them; every control takes it explicitly.
    for (QWidget* control : findChildren<QWidget*>()) {
        control->setFont(font());
    }
    CenterOnScreen();
}

TOptionsdlg::~TOptionsdlg() {
    if (SettingsRegistry == registry_.get()) {
        SettingsRegistry = nullptr;
    }
}

void TOptionsdlg::FormCreate(QObject*) {
    // The registry accessor for the whole run.
    registry_ = std::make_unique<TRegistry>(HKEY_CURRENT_USER);
    SettingsRegistry = registry_.get();
    TRegistry& reg = *SettingsRegistry;

    // The Update button works only with the update plugin.
    if (!WebplugPresent) {
        ToolbarButton972->setEnabled(false);
    }

    // The settings. A store that cannot be read shows its error and counts
    // as missing; a damaged file has been kept aside once the box is shown:
    // the store is empty and start-up goes on as for a first run.
    const QString key = settings::kKeyPath.toString();
    bool keyExists = false;
    try {
        keyExists = reg.KeyExists(key);
    } catch (const ERegistryException& e) {
        platform::ShowDefaultErrorBox(e.message(), e.cause());
    }
    if (!keyExists) {
        ComboBox971->setCurrentIndex(settings::kCDWhenKeyMissing);
    } else {
        // A value missing from the key reads as its fallback and the rest
        // are read on, so one lost value costs no other (the remembered
        // file included, which the next close would otherwise blank). A
        // value of the wrong type still ends the sequence.
        reg.OpenKey(key, false);
        QString missing;
        const auto read = [&](const auto& setting) {
            return settings::ReadOrFallback(reg, setting, missing, known_.get());
        };
        const int cd = read(settings::CD);
        ComboBox971->setCurrentIndex(cd >= 0 && cd < ComboBox971->count() ? cd : -1);
        CheckBox1->setChecked(read(settings::autostart));
        CheckBox2->setChecked(read(settings::loop));
        CheckBox3->setChecked(read(settings::tray));
        CheckBox4->setChecked(read(settings::remfile));
        if (read(settings::filelist)) {
            filelist->show();
        } else {
            filelist->hide();
        }
        if (CheckBox4->isChecked()) {
            QString absent;  // reads as empty, and is no error
            CurrentFileName =
                settings::ReadOrFallback(reg, settings::filename, absent, known_.get());
        }
        reg.CloseKey();
        if (!missing.isEmpty()) {
            platform::ShowDefaultErrorBox(texts::kFailedToGetData.arg(missing));
        }
    }

    PlayerService* player = PlayerService::Instance();
    if (!player) {
        return;  // no main window to point at
    }
    // The Show File List button's hint follows the window.
    if (filelist->isVisible()) {
        player->SetFileListHint(true);
    }

    // The remembered file: selecting it in the file list opens and plays it.
    if (!CurrentFileName.isEmpty()) {
        player->OpenThroughFileList(CurrentFileName);
    }

    // The media player's file and the open dialog's folder; Autostart
    // opens and plays it once more.
    player->OpenAtStartUp(CurrentFileName, CheckBox1->isChecked());
}

void TOptionsdlg::FormClose(QObject*, platform::TCloseAction&) {
    TRegistry& reg = *SettingsRegistry;
    reg.OpenKey(settings::kKeyPath.toString(), true);
    known_->Write(reg, settings::CD, ComboBox971->currentIndex());
    known_->Write(reg, settings::autostart, CheckBox1->isChecked());
    known_->Write(reg, settings::loop, CheckBox2->isChecked());
    known_->Write(reg, settings::tray, CheckBox3->isChecked());
    known_->Write(reg, settings::remfile, CheckBox4->isChecked());
}

bool TOptionsdlg::event(QEvent* event) {
    const bool handled = platform::TForm::event(event);
    // Centred as a whole window: the frame counts, and it is known only
    // once the window manager has framed the window (a move follows).
    if (centreWhenFramed_ && (event->type() == QEvent::Show || event->type() == QEvent::Move) &&
        isVisible() && frameGeometry() != geometry()) {
        centreWhenFramed_ = false;
        centreWithFrame();
    }
    return handled;
}

void TOptionsdlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        platform::Guard([this] { ToolbarButton971Click(ToolbarButton971); });
        return;
    }
    platform::TForm::keyPressEvent(event);
}

void TOptionsdlg::centreWithFrame() {
    if (const QScreen* shownOn = screen()) {
        const QRect frame = frameGeometry();
        move(pos() + (shownOn->geometry().center() - frame.center()));
    }
}

// OK.
void TOptionsdlg::ToolbarButton971Click(QObject*) {
    Close();
}

// Update: the update plugin's Update.
void TOptionsdlg::ToolbarButton972Click(QObject*) {
    RunUpdatePlugin();
}
