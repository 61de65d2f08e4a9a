/*
 * Supplies icons by theme name, settling the search paths and theme once, before the first lookup.
 */
#include "shellicons.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

bool themeInstalled(const QString& theme) {
    const QStringList paths = QIcon::themeSearchPaths();
    for (const QString& base : paths) {
        // A folder counts as a theme only with its index file, as icon folders can exist without
        // one.
        if (QFileInfo::exists(base + u'/' + theme + QStringLiteral("/index.theme"))) {
            return true;
        }
    }
    return false;
}

}  // namespace

void EnsureIconTheme() {
    static bool done = false;
    if (done) {
        return;
    }
    // Set before the work, so the call in each ShellIcon costs one test from then on.
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& extra :
         {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")}) {
        if (!paths.contains(extra) && QDir(extra).exists()) {
            paths << extra;
        }
    }
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    // hicolor is the base that other themes fall back on and seldom has folder or drive icons, so
    // it counts as no choice.
    if (current.isEmpty() || current == QStringLiteral("hicolor") || !themeInstalled(current)) {
        for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze")}) {
            if (themeInstalled(theme)) {
                QIcon::setThemeName(theme);
                break;
            }
        }
    }
    if (QIcon::fallbackThemeName().isEmpty() && themeInstalled(QStringLiteral("Adwaita"))) {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    }
}

QIcon ShellIcon(const QString& name, QFileIconProvider::IconType fallback) {
    EnsureIconTheme();
    QIcon icon = QIcon::fromTheme(name);
    // An icon can be non-null and still have nothing to draw, so a small pixmap is tried as well.
    if (icon.isNull() || icon.pixmap(16, 16).isNull()) {
        const QFileIconProvider provider;
        icon = provider.icon(fallback);
    }
    return icon;
}
