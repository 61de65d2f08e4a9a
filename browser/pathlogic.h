#pragma once
// The entries of the drive and folder combo box without widgets (QtCore).
//
// "Drives" are the mounted volumes a file manager shows, found once by
// SystemVolumes() and handed in, so tests choose them. The volume of a path
// is the mount point that is its longest prefix. Each entry is a text (the
// path that choosing it hands to SetPath) and a number: level * 4, plus 1
// for the current folder. Levels: 0 desktop, 1 computer, 2 volumes, 3 and
// up the folders of the path below its volume's mount point.
//
// TPathComboLogic holds Path (empty or ending in "/"), rebuilds the entries
// from it and fires OnChange only from inside SetPath; an error OnChange
// raises passes on to the caller of SetPath. GUI thread only.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

enum class TVolumeKind { Root, Home, Removable, Fixed };

struct TVolume {
    QString mountPath;  // ends in "/"
    QString displayName;
    TVolumeKind kind = TVolumeKind::Fixed;
};

// Whether a mount is one a file manager shows: the root file system always;
// otherwise a device-backed file system (device under /dev/, not a pseudo,
// memory or overlay type) mounted at the home folder or below it, or under
// /media, /run/media or /mnt.
bool IsUserVolume(const QString& mountPath, const QByteArray& device, const QByteArray& fsType,
                  const QString& homePath);

// The mounted volumes to show, ordered by mount path; the root file system
// is always among them.
std::vector<TVolume> SystemVolumes();

// The index of the volume whose mount path is the longest prefix of path;
// -1 when there is none.
int VolumeOf(const std::vector<TVolume>& volumes, const QString& path);

struct TPathEntry {
    QString text;
    int32_t number = 0;
    int level() const { return number / 4; }
    bool current() const { return (number & 1) != 0; }
};

struct TPathList {
    std::vector<TPathEntry> entries;
    int selected = -1;
};

// The entries for path (empty or ending in "/"), as BuildList makes them.
// An empty desktopPath (no desktop folder) leaves the desktop entry out.
TPathList BuildPathEntries(const std::vector<TVolume>& volumes, const QString& desktopPath,
                           const QString& path);

class TPathComboLogic {
public:
    TPathComboLogic(std::vector<TVolume> volumes, QString desktopPath, const QString& path);
    TPathComboLogic(const TPathComboLogic&) = delete;
    TPathComboLogic& operator=(const TPathComboLogic&) = delete;

    QString Path() const { return path_; }
    bool ChangeAllowed() const { return changeAllowed_; }
    const std::vector<TVolume>& Volumes() const { return volumes_; }
    const TPathList& List() const { return list_; }

    // Rebuilds the entries from Path; OnListBuilt tells the view.
    void BuildList();
    // Appends "/" to a non-empty P; when that differs from Path (exactly:
    // folder names differ by case on Linux), takes it, rebuilds and fires
    // OnChange. ChangeAllowed is set only while OnChange runs.
    void SetPath(const QString& P);
    // The platform's click step: with entry index chosen and the list
    // closed, a text other than Path goes to SetPath.
    void ClickStep(int index, bool droppedDown);

    // The name shown for entry index: the desktop's and the computer's
    // names, a volume's name, or a folder's own name.
    QString DisplayName(int index) const;
    // The theme icon name for entry index.
    QString IconName(int index) const;

    QString DesktopName;
    QString ComputerName;

    std::function<void()> OnChange;
    std::function<void()> OnListBuilt;

private:
    const TVolume* volumeAt(const QString& text) const;

    std::vector<TVolume> volumes_;
    QString desktopPath_;
    QString path_;
    bool changeAllowed_ = false;
    TPathList list_;
};
