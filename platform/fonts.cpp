/*
 * Registers DejaVu Sans and Liberation Sans as substitutes for three Windows font families, and
 * builds fonts from a family, a pixel height and a bold flag.
 */
#include "fonts.h"

#include <QStringList>
#include <cstdlib>

namespace platform {

void InstallFontSubstitutions() {
    // Qt tries the substitutes in list order, so the first installed one wins.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont VclFont(const QString& family, int heightPx, bool bold) {
    QFont font(family);
    // The sign is dropped: -11 and 11 both give 11 pixels.
    font.setPixelSize(std::abs(heightPx));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

}  // namespace platform
