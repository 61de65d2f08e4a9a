/*
 * Supplies icons that look themselves up late. ShellIcon wraps a name and a fallback type in an
 * engine; the first request for a picture or size loads the real icon, and later requests reuse
 * it. Loading calls EnsureIconTheme first, so callers need not, and its work is done once per
 * process.
 */
#include "shellicons.h"

#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QStringList>
#include <optional>

namespace {

// A theme counts as installed when one of the current search paths has its index.theme, so the
// paths must be complete before this is asked.
bool themeInstalled(const QString& theme) {
    const QStringList paths = QIcon::themeSearchPaths();
    for (const QString& base : paths) {
        if (QFileInfo::exists(base + u'/' + theme + QStringLiteral("/index.theme"))) {
            return true;
        }
    }
    return false;
}

QIcon LoadShellIcon(const QString& name, QFileIconProvider::IconType fallback) {
    EnsureIconTheme();
    QIcon icon = QIcon::fromTheme(name);
    // A theme icon can be non-null and still yield no picture, so a 16 px pixmap is tried as well.
    if (icon.isNull() || icon.pixmap(16, 16).isNull()) {
        const QFileIconProvider provider;
        icon = provider.icon(fallback);
    }
    return icon;
}

// The shell icon, loaded on its first use.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QString name, QFileIconProvider::IconType fallback)
        : name_(std::move(name)), fallback_(fallback) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // The copy takes along an icon that is already loaded; one made earlier does its own lookup.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    // Answered from the stored name, without loading anything.
    QString iconName() override { return name_; }
    // Never null: the fallback always has a picture.
    bool isNull() override { return false; }

private:
    const QIcon& icon() {
        if (!icon_) {
            icon_ = LoadShellIcon(name_, fallback_);
        }
        return *icon_;
    }

    QString name_;
    QFileIconProvider::IconType fallback_;
    std::optional<QIcon> icon_;
};

}  // namespace

void EnsureIconTheme() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& extra :
         {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")}) {
        if (!paths.contains(extra) && QDir(extra).exists()) {
            // Appended, so the paths the platform set are searched first.
            paths << extra;
        }
    }
    // Must come before the themeInstalled calls below, which read these paths.
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    // hicolor is the bare base theme and counts as no choice. If it is set and breeze but not
    // Adwaita is installed, breeze is taken; with neither, the name stays.
    if (current.isEmpty() || current == QStringLiteral("hicolor") || !themeInstalled(current)) {
        for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze")}) {
            if (themeInstalled(theme)) {
                QIcon::setThemeName(theme);
                break;
            }
        }
    }
    // The fallback theme serves names that the chosen theme lacks.
    if (QIcon::fallbackThemeName().isEmpty() && themeInstalled(QStringLiteral("Adwaita"))) {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    }
}

QIcon ShellIcon(const QString& name, QFileIconProvider::IconType fallback) {
    // QIcon takes ownership of the engine.
    return QIcon(new DeferredIconEngine(name, fallback));
}
