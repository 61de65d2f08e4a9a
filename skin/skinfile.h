#pragma once
// Skin files beside the program: "skins/<name>" in the program folder,
// found without regard to case. LoadSkin loads the file into image and
// shapes its window; a missing file does nothing (false). A file the BMP
// reader rejects raises EInvalidGraphic and leaves the window unshaped.
#include <QString>

class TKZTransImage;

QString SkinPath(const QString& fileName);  // empty when there is no such file
bool LoadSkin(TKZTransImage& image, const QString& fileName);
