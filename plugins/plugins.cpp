/*
 * Loads add-ons into the player's process and calls their entry points, or starts a separate
 * program. Both ways resolve the path first, so a file whose name differs only in letter case is
 * still found.
 */
#include "plugins.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "plugins/modules.h"
#include "state/globals.h"
#include "system/paths.h"
#include "toolkit/application.h"
#include "toolkit/guard.h"

namespace {

// The absolute path with its file name found without regard to case. It
// always holds a "/", so neither dlopen nor QProcess searches a path.
QString resolve(const QString& path) {
    const QString found = platform::FindIgnoringCase(platform::ExtractFilePath(path),
                                                     platform::ExtractFileName(path));
    // Without a match the given path goes on, so the error message can still name it.
    return QFileInfo(found.isEmpty() ? path : found).absoluteFilePath();
}

}  // namespace

void RunPlugin(const QString& path, const QString& entry) {
    const QString file = resolve(path);
    if (!platform::FileExists(file)) {
        platform::MessageDlgError(texts::kPluginNotFound, file);
        return;
    }
    // Loaded for good: the handle is never closed.
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    // Loading an object again yields the same handle, so a plugin's static data survives from one
    // call to the next.
    if (!handle) {
        platform::MessageDlgError(texts::kPluginInitFailed, QString::fromLocal8Bit(dlerror()));
        return;
    }
    using EntryPoint = void (*)();
    // An entry point defined only in a dependency counts as missing.
    auto* fn = reinterpret_cast<EntryPoint>(plugins::OwnSymbol(handle, entry.toUtf8().constData()));
    if (!fn) {
        platform::MessageDlgError(texts::kPluginError,
                                  QStringLiteral("%1: no function %2").arg(file, entry));
        return;
    }
    fn();
}

void RunUpdatePlugin() {
    if (!WebplugPresent) {
        return;
    }
    // Minimised first, because RunPlugin returns only after the plugin's function does.
    platform::Application()->Minimize();
    PluginPath = platform::ProgramFolder() + QStringLiteral("webplug.dll");
    PluginEntry = QStringLiteral("Update");
    RunPlugin(PluginPath, PluginEntry);
}

void StartCompanion(const QString& path) {
    QProcess::startDetached(resolve(path), {});
}
