/*
 * Maps a path to the rows of the box and keeps those rows in step with it. SystemVolumes filters
 * the mounts through IsUserVolume and ends each mount path in "/", which the prefix tests of
 * VolumeOf and BuildPathEntries count on. In TPathComboLogic a click goes to SetPath, which stores
 * the path, has BuildList replace the rows and tell the view, and then calls OnChange, so a
 * listener finds finished rows. Names and icons are worked out later, from a row's level.
 */
#include "pathlogic.h"

#include <QDir>
#include <QStorageInfo>
#include <algorithm>
#include <utility>

namespace {

// The added slash keeps matches to whole folder names: "/media/usb" is under "/media",
// "/mediathek" is not. folder must come without a trailing slash.
bool under(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + u'/');
}

// "/media/usb/" is trimmed to "/media/usb" and gives "usb"; "/" gives an empty name.
QString lastName(const QString& mountPath) {
    QString trimmed = mountPath;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

}  // namespace

bool IsUserVolume(const QString& mountPath, const QByteArray& device, const QByteArray& fsType,
                  const QString& homePath) {
    // under() needs bare folder names, so trailing slashes go first; the length test keeps "/"
    // itself.
    QString mount = mountPath;
    while (mount.size() > 1 && mount.endsWith(u'/')) {
        mount.chop(1);
    }
    // Decided before the type and device tests, so a root on overlay or tmpfs, as in a container,
    // still counts.
    if (mount == QStringLiteral("/")) {
        return true;
    }
    static const QByteArray kPseudo[] = {
        "tmpfs",     "devtmpfs",    "ramfs",          "overlay", "squashfs", "proc",
        "sysfs",     "cgroup",      "cgroup2",        "autofs",  "devpts",   "mqueue",
        "debugfs",   "tracefs",     "securityfs",     "pstore",  "bpf",      "configfs",
        "fusectl",   "hugetlbfs",   "binfmt_misc",    "nsfs",    "efivarfs", "rpc_pipefs",
        "selinuxfs", "fuse.portal", "fuse.gvfsd-fuse"};
    for (const QByteArray& pseudo : kPseudo) {
        if (fsType == pseudo) {
            return false;
        }
    }
    // A network share such as "server:/export" drops out here, even when it is mounted below /mnt.
    if (!device.startsWith("/dev/")) {
        return false;
    }
    // The closing test admits few places anyway, so this list matters only when the home folder
    // itself lies in one of these.
    for (const char* hidden : {"/proc", "/sys", "/dev", "/snap", "/boot"}) {
        if (under(mount, QLatin1String(hidden))) {
            return false;
        }
    }
    if (under(mount, QStringLiteral("/run")) && !under(mount, QStringLiteral("/run/media"))) {
        return false;
    }
    QString home = homePath;
    while (home.size() > 1 && home.endsWith(u'/')) {
        home.chop(1);
    }
    // The size test guards against an empty home: under() would then look for a leading "/", which
    // every absolute mount path has.
    return (home.size() > 1 && under(mount, home)) || under(mount, QStringLiteral("/media")) ||
           under(mount, QStringLiteral("/run/media")) || under(mount, QStringLiteral("/mnt"));
}

std::vector<TVolume> SystemVolumes() {
    const QString home = QDir::homePath();
    std::vector<TVolume> volumes;
    bool haveRoot = false;
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& info : mounted) {
        if (!info.isValid() || !info.isReady()) {
            continue;
        }
        const QString root = info.rootPath();
        if (!IsUserVolume(root, info.device(), info.fileSystemType(), home)) {
            continue;
        }
        TVolume v;
        // Without the slash a volume at "/mnt/a" would also claim the path "/mnt/ab/".
        v.mountPath = root.endsWith(u'/') ? root : root + u'/';
        // Mounts stacked on one point share a mount path; the first one listed stays.
        if (std::any_of(volumes.begin(), volumes.end(),
                        [&](const TVolume& o) { return o.mountPath == v.mountPath; })) {
            continue;
        }
        if (v.mountPath == QStringLiteral("/")) {
            v.kind = TVolumeKind::Root;
            haveRoot = true;
        } else if (v.mountPath == home + u'/') {
            // Only the home folder's own mount is Home; one below it stays Fixed unless a media
            // folder holds it.
            v.kind = TVolumeKind::Home;
        } else if (under(root, QStringLiteral("/media")) ||
                   under(root, QStringLiteral("/run/media"))) {
            v.kind = TVolumeKind::Removable;
        }
        // Many volumes carry no label; "/media/usb/" is then shown as "usb".
        v.displayName = info.name();
        if (v.displayName.isEmpty()) {
            v.displayName = v.kind == TVolumeKind::Root   ? QStringLiteral("File System")
                            : v.kind == TVolumeKind::Home ? QStringLiteral("Home")
                                                          : lastName(v.mountPath);
        }
        volumes.push_back(v);
    }
    // With "/" in the list, VolumeOf finds a volume for every absolute path.
    if (!haveRoot) {
        volumes.push_back({QStringLiteral("/"), QStringLiteral("File System"), TVolumeKind::Root});
    }
    // A mount path sorts before the longer ones that begin with it, so a nested volume comes after
    // its parent.
    std::sort(volumes.begin(), volumes.end(),
              [](const TVolume& a, const TVolume& b) { return a.mountPath < b.mountPath; });
    return volumes;
}

int VolumeOf(const std::vector<TVolume>& volumes, const QString& path) {
    int best = -1;
    for (size_t i = 0; i < volumes.size(); ++i) {
        const QString& mount = volumes[i].mountPath;
        // The second test accepts a path that lacks its final slash: "/mnt/a" belongs to
        // "/mnt/a/".
        const bool prefix = path.startsWith(mount) || path + u'/' == mount;
        // For "/mnt/a/b/" both "/" (1 character) and "/mnt/a/" (7) match, and the longer wins
        // whatever the order of the volumes.
        if (prefix && (best < 0 || mount.size() > volumes[size_t(best)].mountPath.size())) {
            best = int(i);
        }
    }
    return best;
}

// With a desktop, volumes "/" and "/mnt/usb/" and path "/mnt/usb/music/", the numbers are 0, 4, 8,
// 8 and 13, and selected is 4. The path must end in "/", or its last folder gets no row.
TPathList BuildPathEntries(const std::vector<TVolume>& volumes, const QString& desktopPath,
                           const QString& path) {
    TPathList list;
    // No desktop folder (none configured, or it does not exist): no entry.
    if (!desktopPath.isEmpty()) {
        list.entries.push_back({desktopPath, 0});
    }
    // Row 1 when there is a desktop entry, row 0 when there is none.
    const int computer = int(list.entries.size());
    // The empty text is what choosing the computer hands to SetPath, and an empty path selects
    // this row again.
    list.entries.push_back({QString(), 4});
    auto addVolumes = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < volumes.size(); ++i) {
            list.entries.push_back({volumes[i].mountPath, 8});
        }
    };
    // An empty path is ruled out first, so a match with desktopPath means the desktop entry exists
    // and is row 0.
    if (path.isEmpty() || path == desktopPath) {
        addVolumes(0, volumes.size());
        list.selected = path.isEmpty() ? computer : 0;
        return list;
    }
    const int volume = path.startsWith(u'/') ? VolumeOf(volumes, path) : -1;
    if (volume < 0) {
        // selected stays -1 here, so no row is marked.
        return list;  // outside every volume: the first two entries only
    }
    // Volumes stop at the one holding the path, so its folders come directly beneath it; the
    // others follow after the loop.
    addVolumes(0, size_t(volume) + 1);
    const QString& mount = volumes[size_t(volume)].mountPath;
    int level = 3;
    // The search starts behind the mount path, so "/mnt/usb/" itself adds no folder row. Each
    // later slash closes one folder, a level deeper than the last.
    for (qsizetype slash = path.indexOf(u'/', mount.size()); slash >= 0;
         slash = path.indexOf(u'/', slash + 1)) {
        const QString prefix = path.left(slash + 1);
        const bool isCurrent = prefix.size() == path.size();
        list.entries.push_back({prefix, level * 4 + (isCurrent ? 1 : 0)});
        if (isCurrent) {
            list.selected = int(list.entries.size()) - 1;
        }
        ++level;
    }
    if (list.selected < 0) {
        list.selected = int(list.entries.size()) - 1;  // a volume root
    }
    addVolumes(size_t(volume) + 1, volumes.size());
    return list;
}

TPathComboLogic::TPathComboLogic(std::vector<TVolume> volumes, QString desktopPath,
                                 const QString& path)
    : volumes_(std::move(volumes)), desktopPath_(std::move(desktopPath)) {
    // The volumes may be handed in unordered, while the rows are laid out in the order of this
    // list.
    std::sort(volumes_.begin(), volumes_.end(),
              [](const TVolume& a, const TVolume& b) { return a.mountPath < b.mountPath; });
    path_ = path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
    // OnListBuilt is still unset at this point, so a view has to fetch this first list itself.
    BuildList();
}

void TPathComboLogic::BuildList() {
    list_ = BuildPathEntries(volumes_, desktopPath_, path_);
    if (OnListBuilt) {
        OnListBuilt();
    }
}

void TPathComboLogic::SetPath(const QString& P) {
    // The slash is added before comparing, so "/mnt" is no change when Path is "/mnt/". That also
    // lets OnChange set the same path again without a loop.
    const QString path = P.isEmpty() || P.endsWith(u'/') ? P : P + u'/';
    if (path == path_) {
        return;
    }
    path_ = path;
    BuildList();
    // The destructor clears the flag even when OnChange raises.
    struct Allowed {
        bool& flag;
        explicit Allowed(bool& f) : flag(f) { flag = true; }
        ~Allowed() { flag = false; }
        Allowed(const Allowed&) = delete;
        Allowed& operator=(const Allowed&) = delete;
    } allowed(changeAllowed_);
    if (changeAllowed_ && OnChange) {
        OnChange();
    }
}

void TPathComboLogic::ClickStep(int index, bool droppedDown) {
    // The negative test comes first, as the cast would turn -1 into a huge index. While the list
    // is open a choice is not yet final.
    if (index < 0 || size_t(index) >= list_.entries.size() || droppedDown) {
        return;
    }
    // A copy, since SetPath replaces the entries that hold this text.
    const QString text = list_.entries[size_t(index)].text;
    if (text != path_) {
        SetPath(text);
    }
}

// Matches the whole text, final slash included. The pointer goes into volumes_ and must not
// outlive this object.
const TVolume* TPathComboLogic::volumeAt(const QString& text) const {
    for (const TVolume& v : volumes_) {
        if (v.mountPath == text) {
            return &v;
        }
    }
    return nullptr;
}

QString TPathComboLogic::DisplayName(int index) const {
    if (index < 0 || size_t(index) >= list_.entries.size()) {
        return {};
    }
    const TPathEntry& entry = list_.entries[size_t(index)];
    // Goes by level, not by row, as row 0 is the computer when there is no desktop entry.
    if (entry.level() == 0) {
        return DesktopName;
    }
    if (entry.level() == 1) {
        return ComputerName;
    }
    if (entry.level() == 2) {
        if (const TVolume* v = volumeAt(entry.text)) {
            return v->displayName;
        }
    }
    return lastName(entry.text);
}

QString TPathComboLogic::IconName(int index) const {
    if (index < 0 || size_t(index) >= list_.entries.size()) {
        return {};
    }
    const TPathEntry& entry = list_.entries[size_t(index)];
    if (entry.level() == 0) {
        return QStringLiteral("user-desktop");
    }
    if (entry.level() == 1) {
        return QStringLiteral("computer");
    }
    if (entry.level() == 2) {
        const TVolume* v = volumeAt(entry.text);
        if (v && v->kind == TVolumeKind::Removable) {
            return QStringLiteral("drive-removable-media");
        }
        if (v && v->kind == TVolumeKind::Home) {
            return QStringLiteral("user-home");
        }
        return QStringLiteral("drive-harddisk");
    }
    // Only folder rows carry the current bit: 13 gives the open folder, 12 the closed one.
    return entry.current() ? QStringLiteral("folder-open") : QStringLiteral("folder");
}
