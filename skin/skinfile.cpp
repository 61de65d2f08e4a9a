#include "skinfile.h"

#include "platform/paths.h"
#include "skin/shapedimage.h"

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
    image.Picture.LoadFromFile(path);
    image.ApplyShape();
    return true;
}
