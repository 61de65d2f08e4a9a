// Shutdown: what closing the main window writes.
#include "app/globals.h"
#include "browser/filelistwindow.h"
#include "player/mainwindow.h"
#include "settings/options.h"
#include "settings/registry.h"
#include "settings/settingstable.h"

void Tmainform::FormClose(QObject*, platform::TCloseAction& action) {
    TRegistry& reg = *SettingsRegistry;
    reg.OpenKey(settings::kKeyPath.toString(), true);
    if (Optionsdlg->CheckBox4->isChecked()) {
        settings::Write(reg, settings::filename, CurrentFileName);
    }
    settings::Write(reg, settings::filelist, ::filelist->isVisible());
    Optionsdlg->FormClose(this, action);
}
