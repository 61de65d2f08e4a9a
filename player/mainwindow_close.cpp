// Shutdown: what closing the main window writes.
#include "app/forms.h"
#include "app/globals.h"
#include "platform/application.h"
#include "player/mainwindow.h"
#include "settings/registry.h"
#include "settings/settingstable.h"

void Tmainform::FormClose(QObject*, platform::TCloseAction& action) {
    TRegistry& reg = *SettingsRegistry;
    reg.OpenKey(settings::kKeyPath.toString(), true);
    if (Optionsdlg->CheckBox4->isChecked()) {
        settings::Write(reg, settings::filename, CurrentFileName);
    }
    // Minimising hides the file list along with the program; that is not
    // the user's choice.
    settings::Write(
        reg, settings::filelist,
        ::filelist->isVisible() || platform::Application()->HiddenByMinimize(::filelist));
    Optionsdlg->FormClose(this, action);
}
