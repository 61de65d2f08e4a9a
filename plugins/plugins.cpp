#include "plugins.h"

#include <dlfcn.h>

#include <QFile>
#include <QProcess>

#include "app/globals.h"
#include "platform/application.h"
#include "platform/guard.h"
#include "platform/paths.h"

namespace {

// The path with its file name found without regard to case.
QString resolve(const QString& path) {
    const QString found = platform::FindIgnoringCase(platform::ExtractFilePath(path),
                                                     platform::ExtractFileName(path));
    return found.isEmpty() ? path : found;
}

}  // namespace

void RunPlugin(const QString& path, const QString& entry) {
    const QString file = resolve(path);
    if (!platform::FileExists(file)) {
        platform::MessageDlgError(texts::kPluginNotFound);
        return;
    }
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        platform::MessageDlgError(texts::kPluginInitFailed);
        return;
    }
    using EntryPoint = void (*)();
    auto* fn = reinterpret_cast<EntryPoint>(dlsym(handle, entry.toLatin1().constData()));
    if (!fn) {
        platform::MessageDlgError(texts::kPluginError);
        return;
    }
    fn();
}

void StartCompanion(const QString& path) {
    QProcess::startDetached(resolve(path), {});
}

void RunUpdatePlugin() {
    if (!WebplugPresent) {
        return;
    }
    platform::Application()->Minimize();
    PluginPath = platform::ProgramFolder() + QStringLiteral("webplug.dll");
    PluginEntry = QStringLiteral("Update");
    RunPlugin(PluginPath, PluginEntry);
}
