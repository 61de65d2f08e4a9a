/*
 * Finds an already loaded object by walking the process's list of them, and looks a symbol up in
 * one object alone. Neither function loads or closes anything.
 */
#include "modules.h"

#include <dlfcn.h>
#include <link.h>

#include <QFile>

#include "system/paths.h"

namespace plugins {

QString FindLoadedModule(const QString& fileName, const QString& preferredFolder) {
    // The callback goes to a C function and so cannot capture; its inputs and results travel
    // through this struct.
    struct Search {
        QString fileName;
        QString preferredFolder;
        QString first;
        QString preferred;
    } search{fileName, preferredFolder, {}, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (!info->dlpi_name || !*info->dlpi_name) {
                return 0;  // the executable itself
            }
            const QString path = QFile::decodeName(info->dlpi_name);
            if (platform::ExtractFileName(path).compare(s->fileName, Qt::CaseInsensitive) != 0) {
                return 0;
            }
            if (s->first.isEmpty()) {
                s->first = path;
            }
            // The folder must match exactly, letter case included. Returning 1 ends the walk,
            // while 0 moves on to the next object.
            if (platform::ExtractFilePath(path) == s->preferredFolder) {
                s->preferred = path;
                return 1;
            }
            return 0;
        },
        &search);
    return search.preferred.isEmpty() ? search.first : search.preferred;
}

void* OwnSymbol(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        return nullptr;
    }
    // dlsym also searches the object's dependencies; only its own count.
    link_map* own = nullptr;
    link_map* owner = nullptr;
    Dl_info info;
    // The two calls report failure in opposite ways: dlinfo with nonzero, dladdr1 with 0.
    // Differing link maps mean a dependency defined the symbol.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        own != owner) {
        return nullptr;
    }
    return symbol;
}

}  // namespace plugins
