// The functions the executable exports to plugins (see exports.map and
// include/orvids/plugin.h). Nothing inside the player calls them.
#include <dlfcn.h>

#include <QFile>

#include "include/orvids/plugin.h"
#include "player/playerservice.h"
#include "plugins/modules.h"
#include "system/paths.h"
#include "toolkit/guard.h"

namespace {

const char kEmptyText[] = "";
const char kVersionText[] = "10";

// Takes a path from the update plugin's GetName and applies it to the file
// list. Applies nothing when the plugin or its GetName is missing.
void applyUpdatePluginPath() {
    const QString module =
        plugins::FindLoadedModule(QStringLiteral("webplug.dll"), platform::ProgramFolder());
    PlayerService* player = PlayerService::Instance();
    if (module.isEmpty() || !player) {
        return;
    }
    // The plugin is already loaded and stays loaded: this only finds it.
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        return;
    }
    auto* getName = reinterpret_cast<OrvidsGetNameFn>(plugins::OwnSymbol(handle, "GetName"));
    if (!getName) {
        return;
    }
    const char* text = getName();
    const QString path = text ? QFile::decodeName(text) : QString();
    player->OpenThroughFileList(path);
}

}  // namespace

extern "C" {

const char* Trigger(void) {
    // An error from the apply-path operation must not unwind into the
    // plugin (it may be C): it is shown in the default error box here.
    platform::Guard([] { applyUpdatePluginPath(); });
    return kEmptyText;
}

const char* GetVersion(void) {
    return kVersionText;
}

const char* GetFileName(void) {
    return nullptr;
}

}  // extern "C"
