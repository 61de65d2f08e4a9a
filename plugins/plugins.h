#pragma once
// The plugin loader and the companion program launcher.
//
// RunPlugin loads the library at path (its file name found without regard
// to case) by absolute path and calls its entry point, on the calling (GUI)
// thread, waiting for it to return. It reports its three failures itself in
// the "Error" box and never unloads a library. An error raised inside the
// entry point passes to the caller. StartCompanion starts a program
// directly (no shell), not waited for, and reports nothing.
#include <QString>

void RunPlugin(const QString& path, const QString& entry);
void StartCompanion(const QString& path);
