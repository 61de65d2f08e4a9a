// The file list's part in Open File: the list shows the chosen file,
// selected, without opening it a second time (Open File opens it next).
#include "browser/filelistwindow.h"
#include "player/mainwindow.h"
#include "state/globals.h"

void Tmainform::PointFileListAt(const QString& chosen) {
    if (filelist) {
        filelist->SelectQuietly(chosen);
    }
}
