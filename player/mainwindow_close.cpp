// Shutdown: what closing the main window writes.
#include <utility>

#include "browser/filelistwindow.h"
#include "player/mainwindow.h"
#include "settings/options.h"
#include "settings/registry.h"
#include "settings/settingstable.h"
#include "state/globals.h"
#include "toolkit/application.h"
#include "toolkit/guard.h"

namespace {
// What the last close that could not write said; empty after one that wrote.
QString g_lastCloseFailure;
}  // namespace

void Tmainform::FormClose(QObject*, platform::TCloseAction& action) {
    try {
        TRegistry& reg = *SettingsRegistry;
        reg.OpenKey(settings::kKeyPath.toString(), true);
        settings::Known& known = Optionsdlg->KnownSettings();
        if (Optionsdlg->CheckBox4->isChecked()) {
            known.Write(reg, settings::filename, CurrentFileName);
        }
        // Minimising hides the file list along with the program; that is
        // not the user's choice.
        known.Write(
            reg, settings::filelist,
            ::filelist->isVisible() || platform::Application()->HiddenByMinimize(::filelist));
        Optionsdlg->FormClose(this, action);
        g_lastCloseFailure.clear();
    } catch (const EError& e) {
        // The first failure keeps the window open with its box; the same
        // failure again means the user has been told: the program ends.
        if (std::exchange(g_lastCloseFailure, e.message()) != e.message()) {
            throw;
        }
        platform::LogLine(
            QStringLiteral("ending without saving the settings: %1").arg(platform::Describe(e)));
    }
}
