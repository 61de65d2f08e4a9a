/*
 * Works out the program's own folder, splits paths and looks names up on disk. The program folder
 * comes from an override or, failing that, from the executable's link, read once and kept. The
 * splitting functions work on the text alone. The lookup of a whole path repeats the single-name
 * lookup, feeding each result in as the next folder.
 */
#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace platform {
namespace {

QString& programFolderOverride() {
    static QString folder;
    return folder;
}

QString withSlash(QString folder) {
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder;
}

}  // namespace

QString ProgramFolder() {
    if (!programFolderOverride().isEmpty()) {
        return programFolderOverride();
    }
    static const QString folder = [] {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        return withSlash(QFileInfo(exe).absolutePath());
    }();
    return folder;
}

void SetProgramFolder(const QString& folder) {
    // An empty folder must stay empty: withSlash would turn it into "/", which ProgramFolder would
    // take as an override.
    programFolderOverride() = folder.isEmpty() ? QString() : withSlash(folder);
}

QString ExtractFilePath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString ExtractFileName(const QString& path) {
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString ExtractFileExt(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // In "/a.b/c" the dot at 2 lies before the slash at 4, so there is no extension.
    return dot > slash ? path.mid(dot) : QString();
}

QString LowerFileExt(const QString& path) {
    return ExtractFileExt(path).toLower();
}

bool FileExists(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString FindIgnoringCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (name.isEmpty() || !dir.exists()) {
        return {};
    }
    if (QFileInfo::exists(dir.filePath(name))) {
        return dir.filePath(name);
    }
    QString found;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            // A second match makes the name ambiguous; picking one would depend on the listing
            // order.
            if (!found.isEmpty()) {
                return {};
            }
            found = entry;
        }
    }
    return found.isEmpty() ? QString() : dir.filePath(found);
}

QString FindPathIgnoringCase(const QString& folder, const QString& relative) {
    QString current = folder;
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        current = FindIgnoringCase(current, part);
        // Stop here, because QDir takes an empty path as the current directory and would search
        // there.
        if (current.isEmpty()) {
            return {};
        }
    }
    return current;
}

}  // namespace platform
