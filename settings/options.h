#pragma once
// TOptionsdlg: the options dialog. Non-modal, created last at start-up and
// kept for the whole run; its controls hold the live settings.
//
// FormCreate (run once by the start-up, inside the guard) makes
// SettingsRegistry, reads the settings and carries out what they ask for:
// it shows the file list window, applies the remembered file to it and,
// with Autostart, opens and plays that file. A failed read raises out of it
// and ends the sequence there. FormClose (every close, by OK or the close
// box, and from Tmainform::FormClose) writes the dialog's five values
// through what the player knows of the store (settings::Known: a value this
// player did not change is left to what the store holds); a failed write
// raises and the dialog stays open. GUI thread only; the dialog
// owns its controls and the registry accessor.
#include <QCheckBox>
#include <QGroupBox>
#include <memory>

#include "toolkit/form.h"
#include "toolkit/toolbarbutton97.h"

class TComboBox97;
class TRegistry;
namespace settings {
class Known;
}

class TOptionsdlg : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(TOptionsdlg)

public:
    explicit TOptionsdlg(QWidget* parent = nullptr);
    ~TOptionsdlg() override;

    QGroupBox* GroupBox2;                          // General
    QCheckBox* CheckBox1;                          // Autostart
    QCheckBox* CheckBox2;                          // Loop (hidden)
    QCheckBox* CheckBox3;                          // Minimize to tray (hidden)
    QCheckBox* CheckBox4;                          // Remember Filename
    QGroupBox* GroupBox3;                          // Auto Update (requires internet plugin)
    platform::TToolbarButton97* ToolbarButton972;  // Update
    QGroupBox* GroupBox1;                          // CD Player
    TComboBox97* ComboBox971;                      // CD display
    platform::TToolbarButton97* ToolbarButton971;  // OK

    void FormCreate(QObject* sender) override;
    void FormClose(QObject* sender, platform::TCloseAction& action) override;
    void ToolbarButton971Click(QObject* sender);  // OK
    void ToolbarButton972Click(QObject* sender);  // Update

    // What this player knows the store to hold; the closes write through it.
    settings::Known& KnownSettings() { return *known_; }

protected:
    bool event(QEvent* event) override;
    // Escape closes the dialog as OK does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Centres the window with its frame on the screen.
    void centreWithFrame();

    std::unique_ptr<TRegistry> registry_;
    std::unique_ptr<settings::Known> known_;
    // Until the window manager has framed the first shown window, its
    // frame is not known: it is centred again once it is.
    bool centreWhenFramed_ = true;
};
