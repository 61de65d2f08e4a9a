#pragma once
// Icons of the desktop for the file browser: theme icons by their XDG
// names, with Qt's file icon provider as the fallback so no icon is blank.
// EnsureIconTheme() picks an installed theme when the platform gives none
// (as under a bare X server). GUI thread only.
#include <QFileIconProvider>
#include <QIcon>

// Selects an icon theme that exists when the platform chose none; idempotent.
void EnsureIconTheme();

// The theme's icon called name, else the provider's icon of type fallback.
// It is looked up when it is first drawn or asked for a picture: windows
// made but not shown (the file list at start-up) read no icon theme.
QIcon ShellIcon(const QString& name, QFileIconProvider::IconType fallback);
