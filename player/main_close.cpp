// Shutdown: what closing the main window writes.
#include "player/main.h"

void Tmainform::FormClose(QObject*, platform::TCloseAction&) {}
