#include "skinfile.h"

#include <QFileInfo>

#include "skin/shapedimage.h"
#include "system/errors.h"
#include "system/paths.h"
#include "toolkit/guard.h"

namespace {
// The skins folder whose broken file has been shown in a box this run.
QString g_toldFolder;
}  // namespace

QString SkinPath(const QString& fileName) {
    const QString path = platform::FindPathIgnoringCase(platform::ProgramFolder(),
                                                        QStringLiteral("skins/") + fileName);
    return platform::FileExists(path) ? path : QString();
}

bool LoadSkin(TKZTransImage& image, const QString& fileName) {
    const QString path = SkinPath(fileName);
    if (path.isEmpty()) {
        return false;
    }
    try {
        image.Picture.LoadFromFile(path);
    } catch (const EInvalidGraphic& e) {
        // The windows' skin files are one skin: one box says it is broken,
        // the log names each file.
        const QString folder = QFileInfo(path).absolutePath();
        if (g_toldFolder == folder) {
            platform::LogLine(
                QStringLiteral("%1 (%2; shown once for the skin)").arg(e.message(), e.cause()));
            return false;
        }
        g_toldFolder = folder;
        throw;
    }
    image.ApplyShape();
    return true;
}
