// The file list's part in Open File.
#include "player/main.h"

void Tmainform::PointFileListAt(const QString&, const QString&) {}
