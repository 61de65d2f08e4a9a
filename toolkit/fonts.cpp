#include "fonts.h"

#include <fontconfig/fontconfig.h>

#include <QStringList>
#include <cstdlib>

#include "system/threads.h"

namespace platform {

void LoadFontConfigurationAhead() {
    // FcInit is safe beside Qt's own first call: the second to finish keeps
    // the first's configuration and frees its own.
    StartLeftThread([] { FcInit(); });
}

void InstallFontSubstitutions() {
    // Liberation Sans keeps Arial's metrics, which lie closest to the
    // MS Sans Serif and Tahoma the forms name, at these pixel heights.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont VclFont(const QString& family, int heightPx, bool bold) {
    QFont font(family);
    font.setPixelSize(std::abs(heightPx));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

}  // namespace platform
