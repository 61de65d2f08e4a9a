#pragma once
// The plugin loader and the companion program launcher.
//
// Called by the launch buttons of the main window and the options dialog's
// Update button, on the GUI thread. RunPlugin loads the library at path by
// that absolute path and calls its entry point, waiting for it to return. It
// reports its three failures itself in the "Error" box and never unloads a
// library. An error raised inside the entry point passes to the caller.
// RunUpdatePlugin is the Update action: with the update plugin present it
// minimises the program and runs its "Update" entry. StartCompanion starts a
// program directly (no shell), not waited for, and reports nothing.
#include <QString>

void RunPlugin(const QString& path, const QString& entry);
void RunUpdatePlugin();
void StartCompanion(const QString& path);
