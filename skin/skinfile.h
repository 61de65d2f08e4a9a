#pragma once
// Skin files beside the program: "skins/<name>" in the program folder,
// found without regard to case. LoadSkin loads the file into image and
// shapes its window; a missing file does nothing (false). A file the BMP
// reader rejects raises EInvalidGraphic, with the file as its cause, and
// leaves the window unshaped; a further file of the same skins folder that
// fails the same way is only logged (with its path) and returns false, so a
// broken skin shows one box.
#include <QString>

class TKZTransImage;

QString SkinPath(const QString& fileName);  // empty when there is no such file
bool LoadSkin(TKZTransImage& image, const QString& fileName);
