#pragma once
// Shared objects of the process: finding a loaded one by its file name and
// looking a symbol up in that object alone (not in its dependencies), as the
// add-ons' entry points are looked up. Called by the loader and the host
// exports on the GUI thread; raises nothing.
#include <QString>

namespace plugins {

// The absolute path of a loaded shared object whose file name equals
// fileName ignoring case; the one in preferredFolder when several are
// loaded. Empty when none is.
QString FindLoadedModule(const QString& fileName, const QString& preferredFolder);

// The address of the symbol called name (exact case) defined by the object
// behind handle itself; null when that object does not define it.
void* OwnSymbol(void* handle, const char* name);

}  // namespace plugins
