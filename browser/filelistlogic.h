#pragma once
// The folder list and the file list without widgets (QtCore only).
//
// TFileListLogic lists the plain, non-hidden files of one folder whose names
// match its mask, sorted without regard to case, with at most one selected.
// TDirectoryListLogic shows the path from "/" down to its current folder and
// that folder's subfolders, and keeps a linked file list in its folder.
// ApplyFilePath moves both to a path and selects the file it names.
//
// The widgets (listboxes.h) are thin views over these; the owner listens on
// OnChange. OnChange handlers run synchronously and nested; an error they
// raise passes on to whoever caused the change. Set-folder raises
// EInOutError with the file system's text when a folder cannot be entered;
// ApplyFilePath also raises EInvalidFileName. GUI thread only; the lists
// own nothing but their names.
//
// Every look at the disk (a folder's stat and entries, a file's existence)
// runs off the GUI thread while the windows paint (system/openwait.h); a
// folder that has not answered within kFolderAnswerMs raises EInOutError
// with the file system's "Connection timed out" and leaves the lists as
// they were (a file list read anew then lists nothing).
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// How long a folder may take to answer a look at it.
constexpr int kFolderAnswerMs = 10000;

// True when name matches one of the ";"-separated patterns of mask, with "*"
// and "?" as wildcards, without regard to case. An empty pattern (as the
// one after a trailing ";") matches nothing.
bool MaskMatches(const QString& mask, const QString& name);

// The mask the file list starts with: the media types the player lists.
extern const QString kMediaFileMask;

// Path with "/" appended unless it already ends in one.
QString WithTrailingSlash(const QString& path);

// platform::FileExists, asked away from the windows; raises EInOutError
// when the folder has not answered within kFolderAnswerMs.
bool FileExistsAway(const QString& path);

// Raises EInOutError with the file system's text unless folder is a folder
// the process may enter.
void CheckFolderEnterable(const QString& folder);

class TDirectoryListLogic;

class TFileListLogic {
public:
    TFileListLogic();
    ~TFileListLogic();
    TFileListLogic(const TFileListLogic&) = delete;
    TFileListLogic& operator=(const TFileListLogic&) = delete;

    // The folder listed, as it was set (absolute, cleaned).
    QString Directory() const { return directory_; }
    // Another folder (compared exactly: names differ by case on Linux) reads
    // the names anew and fires OnChange with nothing selected. A mask
    // narrowed to one file's name gives way to the one it replaced.
    void setDirectory(const QString& folder);

    QString Mask() const { return mask_; }
    // Reads the names anew and fires OnChange with nothing selected.
    void setMask(const QString& mask);
    // True while the mask is a file's own name (taken literally, "*", "?"
    // and ";" included), set by ApplyFilePath to show a file the mask left
    // out; it holds for that folder only.
    bool MaskNarrowed() const { return maskBeforeNarrowing_.has_value(); }
    // The mask the list would use once in folder.
    QString MaskIn(const QString& folder) const;

    // The names listed, sorted without regard to case.
    const QStringList& Items() const { return names_; }
    // Names read from disk whose bytes are not valid text: listed, never
    // opened (their path cannot be spelled).
    bool ItemUnreadable(int index) const;
    int ItemIndex() const { return itemIndex_; }
    // Selects index (-1: nothing); fires OnChange when the selection moves.
    void setItemIndex(int index);
    // Selects index without firing OnChange.
    void selectQuietly(int index);
    // The item named name: the exact name first, else the single one equal
    // ignoring case; -1 when there is none.
    int IndexOf(const QString& name) const;

    // Folder, "/" unless it ends in one, and the selected name; empty when
    // nothing is selected.
    QString FileName() const;

    // Reads the folder again, keeping folder and mask; fires OnChange.
    void Update();
    // Reads the folder again as the disk has it now, keeping the selected
    // name selected while it is there; fires no OnChange (opens nothing).
    void Refresh();

    // Moves the lists to path P and selects the file it names (see the
    // steps in the source); a last part with "*" or "?" is the mask only
    // when no file has that name. Raises EInOutError or EInvalidFileName.
    void ApplyFilePath(const QString& P);

    std::function<void()> OnChange;
    // For the view: the names were read anew / the selection moved.
    std::function<void()> OnItemsReset;
    std::function<void()> OnSelectionMoved;

private:
    friend class TDirectoryListLogic;
    // False when the folder did not answer in time (nothing listed).
    bool readNames();
    void setItemIndexInternal(int index, bool fire);

    QString directory_;
    QString mask_;
    // The mask to go back to when the list leaves the narrowed folder.
    std::optional<QString> maskBeforeNarrowing_;
    QStringList names_;
    std::vector<bool> unreadable_;
    int itemIndex_ = -1;
    TDirectoryListLogic* dirList_ = nullptr;
};

class TDirectoryListLogic {
public:
    enum class TEntryKind { Root, PathFolder, Current, Subfolder };
    struct TEntry {
        QString path;  // absolute, no trailing "/" except "/"
        QString name;  // what is shown
        int level = 0;
        TEntryKind kind = TEntryKind::Subfolder;
    };

    TDirectoryListLogic();
    ~TDirectoryListLogic();
    TDirectoryListLogic(const TDirectoryListLogic&) = delete;
    TDirectoryListLogic& operator=(const TDirectoryListLogic&) = delete;

    // The current folder without a trailing "/" ("/" keeps its "/").
    QString Directory() const { return directory_; }
    // Nothing for an empty path or the current folder's own text. A path
    // naming an existing file moves to its folder; a relative one is taken
    // against the process's current folder. Raises EInOutError with
    // nothing changed when the folder cannot be entered. Then rebuilds,
    // sets the linked file list's folder and fires OnChange.
    void setDirectory(const QString& path);

    // Reads the subfolders again as the disk has it now; fires no OnChange.
    // A folder that does not answer in time keeps the entries it had.
    void Refresh();

    const std::vector<TEntry>& Entries() const { return entries_; }
    // The entry of the current folder.
    int CurrentIndex() const { return currentIndex_; }
    // A double click or Enter on entry index: makes its folder current.
    void OpenEntry(int index);

    TFileListLogic* FileList() const { return fileList_; }
    void setFileList(TFileListLogic* list);

    std::function<void()> OnChange;
    std::function<void()> OnEntriesReset;

private:
    friend class TFileListLogic;
    void rebuild(QStringList children);

    QString directory_;
    std::vector<TEntry> entries_;
    int currentIndex_ = -1;
    TFileListLogic* fileList_ = nullptr;
};
