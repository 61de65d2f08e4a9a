// Add-ons beside the program: presence detection and the launch buttons.
#include "player/mainwindow.h"
#include "plugins/plugins.h"
#include "state/globals.h"
#include "system/paths.h"

void Tmainform::DetectAddOns() {
    const QString folder = platform::ProgramFolder();
    LenzorPresent =
        platform::FileExists(platform::FindIgnoringCase(folder, QStringLiteral("lenzor.dll")));
    PictorPresent =
        platform::FileExists(platform::FindIgnoringCase(folder, QStringLiteral("pictor.exe")));
    WebplugPresent =
        platform::FileExists(platform::FindIgnoringCase(folder, QStringLiteral("webplug.dll")));
    ToolbarButton9716->setVisible(LenzorPresent);
    ToolbarButton9718->setVisible(PictorPresent);
    ToolbarButton9715->setVisible(PimbrelPresent);
    Panel4->setVisible(PimbrelPresent);
    Panel5->setVisible(LenzorPresent);
    Panel6->setVisible(PictorPresent);
    LayOutLaunchRow();
}

// Start Pimbrel: does nothing, as there is no Pimbrel to start; its button
// never shows (PimbrelPresent stays false).
void Tmainform::ToolbarButton9715Click(QObject*) {}

// Start Lenzor.
void Tmainform::ToolbarButton9716Click(QObject*) {
    if (!LenzorPresent) {
        return;
    }
    PluginPath = platform::ProgramFolder() + QStringLiteral("lenzor.dll");
    PluginEntry = QStringLiteral("Startplugin");
    RunPlugin(PluginPath, PluginEntry);
}

// Start Orvid's JPEG Viewer.
void Tmainform::ToolbarButton9718Click(QObject*) {
    StartCompanion(platform::ProgramFolder() + QStringLiteral("pictor.exe"));
}
