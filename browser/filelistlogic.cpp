#include "filelistlogic.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "media/mediaformats.h"
#include "system/errors.h"
#include "system/openwait.h"
#include "system/paths.h"

const QString kMediaFileMask = platform::FileListMask();

namespace {

// "*" and "?" over case-folded text; no other character is special.
bool wildcardMatch(QStringView pattern, QStringView name) {
    // Greedy match that remembers the last "*" taken and, on a mismatch, lets it swallow one more
    // character. For "*.mp3" against "a.b.mp3", the tries from 0, 1 and 2 fail, and the one from 3
    // matches ".mp3".
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be "*", each matching nothing:
    // "song*" matches "song".
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

bool lessIgnoringCase(const QString& a, const QString& b) {
    // Names equal but for case fall back to the exact comparison. Without it "A.mp3" and "a.mp3"
    // would compare equal, and std::sort could put them in either order.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

bool hasWildcard(const QString& s) {
    return s.contains(u'*') || s.contains(u'?');
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString absoluteClean(const QString& path) {
    // Cleaning works on the text alone: it drops a trailing "/" and resolves "..", but follows no
    // links. The exact comparisons of folders in this code rely on this form.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString parentOf(const QString& cleanAbsolute) {
    const qsizetype slash = cleanAbsolute.lastIndexOf(u'/');
    // A slash at 0, as in "/music", means the parent is the root; cutting there would give an
    // empty path.
    return slash <= 0 ? QStringLiteral("/") : cleanAbsolute.left(slash);
}

// The mask's patterns, case-folded once; empty ones dropped (they match
// nothing). A literal mask is one file's name, whatever it holds ("*", "?"
// and ";" included), matched as it is spelled without regard to case.
class MaskMatcher {
public:
    explicit MaskMatcher(const QString& mask, bool literal = false) : literal_(literal) {
        if (literal) {
            patterns_ << mask.toCaseFolded();
            return;
        }
        const QStringList patterns = mask.split(u';', Qt::SkipEmptyParts);
        for (const QString& pattern : patterns) {
            patterns_ << pattern.toCaseFolded();
        }
    }
    bool matches(const QString& name) const {
        const QString folded = name.toCaseFolded();
        return std::any_of(patterns_.begin(), patterns_.end(), [&](const QString& pattern) {
            return literal_ ? pattern == folded : wildcardMatch(pattern, folded);
        });
    }

private:
    bool literal_;
    QStringList patterns_;
};

// Runs work, which reads the disk under folder, away from the windows (they
// paint meanwhile); a folder that has not answered within kFolderAnswerMs
// raises the file system's "timed out". work must own what it uses.
template <class T>
T awayFromWindows(const QString& folder, std::function<T()> work) {
    // An empty result here means only that time ran out. T may itself be an optional, as in
    // readNames, where the inner one tells that the folder could not be opened.
    std::optional<T> result =
        platform::AwayFromWindows<T>(QDeadlineTimer(kFolderAnswerMs), std::move(work));
    if (!result) {
        throw EInOutError(systemError(ETIMEDOUT), folder);
    }
    return std::move(*result);
}

// The stat and access of CheckFolderEnterable; 0 or the errno.
int folderEnterable(const QString& folder) {
    // The error is returned as a number because errno belongs to the thread that made the calls,
    // not to the one that raises the exception.
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (folder.isEmpty()) {
        return ENOENT;
    }
    if (::stat(native.constData(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    // X_OK asks only for the right to enter. A folder that may be entered but not read passes, and
    // its files are then listed as none.
    if (::access(native.constData(), X_OK) != 0) {
        return errno;
    }
    return 0;
}

struct Found {
    QString name;
    // The name does not encode back to the bytes on disk, so a path built from it would not reach
    // the file.
    bool unreadable;
};

// The plain, non-hidden files of folder whose names match mask (a file's
// own name when literal); nullopt when the folder cannot be opened.
std::optional<std::vector<Found>> listFiles(const QString& directory, const QString& mask,
                                            bool literal) {
    const QByteArray folder = QFile::encodeName(directory);
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
    if (!dir) {
        if (dirFd >= 0) {
            ::close(dirFd);
        }
        return std::nullopt;
    }
    std::vector<Found> found;
    const MaskMatcher matcher(mask, literal);
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.') {
            continue;  // hidden, "." and ".."
        }
        if (entry->d_type != DT_REG) {
            // A link or an unknown type: what it leads to must be a file.
            struct stat st {};
            if ((entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) ||
                ::fstatat(dirFd, raw, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
        }
        const QByteArray bytes(raw);
        const QString name = QFile::decodeName(bytes);
        if (!matcher.matches(name)) {
            continue;
        }
        found.push_back({name, QFile::encodeName(name) != bytes});
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool MaskMatches(const QString& mask, const QString& name) {
    return MaskMatcher(mask).matches(name);
}

QString WithTrailingSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

namespace {

// The subfolders' names, read away from the windows.
QStringList subfoldersAway(const QString& folder) {
    // Names starting with "." stay out, since QDir lists hidden entries only when asked to. A
    // folder that cannot be read gives an empty list, not an error.
    return awayFromWindows<QStringList>(
        folder, [folder] { return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot); });
}

}  // namespace

bool FileExistsAway(const QString& path) {
    // The folder part is passed for the error text, so a timeout names the folder, not the file.
    return awayFromWindows<bool>(platform::ExtractFilePath(path),
                                 [path] { return platform::FileExists(path); });
}

void CheckFolderEnterable(const QString& folder) {
    const int error = awayFromWindows<int>(folder, [folder] { return folderEnterable(folder); });
    if (error != 0) {
        throw EInOutError(systemError(error), folder);
    }
}

// ---- the file list ----

TFileListLogic::TFileListLogic()
    : directory_(QDir::cleanPath(QDir::currentPath())), mask_(kMediaFileMask) {
    // Calls readNames rather than Update, so a current folder that does not answer leaves an empty
    // list instead of making the constructor throw.
    readNames();
}

TFileListLogic::~TFileListLogic() {
    // Without this the folder list would call setDirectory on a destroyed object at its next move.
    if (dirList_ && dirList_->fileList_ == this) {
        dirList_->fileList_ = nullptr;
    }
}

bool TFileListLogic::readNames() {
    names_.clear();
    unreadable_.clear();
    itemIndex_ = -1;
    bool answered = true;
    std::optional<std::vector<Found>> read;
    try {
        read = awayFromWindows<std::optional<std::vector<Found>>>(
            directory_, [directory = directory_, mask = mask_, literal = MaskNarrowed()] {
                return listFiles(directory, mask, literal);
            });
    } catch (const EInOutError&) {
        answered = false;
    }
    if (read) {
        std::vector<Found>& found = *read;
        std::sort(found.begin(), found.end(),
                  [](const Found& a, const Found& b) { return lessIgnoringCase(a.name, b.name); });
        names_.reserve(qsizetype(found.size()));
        unreadable_.reserve(found.size());
        for (const Found& f : found) {
            names_ << f.name;
            unreadable_.push_back(f.unreadable);
        }
    }
    if (OnItemsReset) {
        OnItemsReset();
    }
    return answered;
}

void TFileListLogic::setDirectory(const QString& folder) {
    const QString clean = absoluteClean(folder);
    if (clean == directory_) {
        return;
    }
    directory_ = clean;
    if (maskBeforeNarrowing_) {
        // Brings the wider mask back before Update, so the new folder is read just once, and
        // clears the stored one, which ends the narrowing.
        mask_ = *std::exchange(maskBeforeNarrowing_, std::nullopt);
    }
    Update();
}

QString TFileListLogic::MaskIn(const QString& folder) const {
    // Follows setDirectory's rule without moving. With "*.mp3" narrowed to "a.txt" in /m, /m gives
    // "a.txt" and /n gives "*.mp3".
    if (maskBeforeNarrowing_ && absoluteClean(folder) != directory_) {
        return *maskBeforeNarrowing_;
    }
    return mask_;
}

void TFileListLogic::setMask(const QString& mask) {
    // A mask set from outside replaces a narrowed one for good. ApplyFilePath therefore stores the
    // mask to go back to after calling this, not before.
    maskBeforeNarrowing_.reset();
    mask_ = mask;
    Update();
}

void TFileListLogic::Update() {
    const bool answered = readNames();
    // Listeners hear of the emptied list before the timeout is raised below; throwing first would
    // leave them showing the former selection.
    if (OnChange) {
        OnChange();
    }
    if (!answered) {
        throw EInOutError(systemError(ETIMEDOUT), directory_);
    }
}

void TFileListLogic::Refresh() {
    // Copied out, as readNames clears names_ and the index. If the name is gone or the folder did
    // not answer, indexOf gives -1 and nothing stays selected.
    const QString selected = itemIndex_ >= 0 ? names_[itemIndex_] : QString();
    readNames();
    if (!selected.isEmpty()) {
        const qsizetype exact = names_.indexOf(selected);
        selectQuietly(int(exact));
    }
}

bool TFileListLogic::ItemUnreadable(int index) const {
    return index >= 0 && size_t(index) < unreadable_.size() && unreadable_[size_t(index)];
}

void TFileListLogic::setItemIndexInternal(int index, bool fire) {
    // An index out of range means no selection: with 5 names, 5 becomes -1.
    if (index < -1 || index >= names_.size()) {
        index = -1;
    }
    if (index == itemIndex_) {
        return;
    }
    itemIndex_ = index;
    // The view hears of the move before the owner, since OnChange may run long, raise or move the
    // selection again.
    if (OnSelectionMoved) {
        OnSelectionMoved();
    }
    if (fire && OnChange) {
        OnChange();
    }
}

void TFileListLogic::setItemIndex(int index) {
    setItemIndexInternal(index, true);
}

void TFileListLogic::selectQuietly(int index) {
    setItemIndexInternal(index, false);
}

int TFileListLogic::IndexOf(const QString& name) const {
    const qsizetype exact = names_.indexOf(name);
    if (exact >= 0) {
        return int(exact);
    }
    int found = -1;
    for (qsizetype i = 0; i < names_.size(); ++i) {
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) {
            // A second match makes the name ambiguous: with "A.mp3" and "a.mp3" listed, "A.MP3"
            // gives -1 rather than a guess.
            if (found >= 0) {
                return -1;
            }
            found = int(i);
        }
    }
    return found;
}

QString TFileListLogic::FileName() const {
    if (itemIndex_ < 0) {
        return {};
    }
    return WithTrailingSlash(directory_) + names_[itemIndex_];
}

void TFileListLogic::ApplyFilePath(const QString& P) {
    // 1. Nothing for an empty path or the file already selected. A name
    // that differs from the selected one only by case is the same file
    // unless a file of exactly that name exists beside it.
    if (P.isEmpty()) {
        return;
    }
    const QString absolute = absoluteClean(P);
    const QString current = FileName();
    if (!current.isEmpty()) {
        if (P == current || absolute == current) {
            return;
        }
        if (absolute.compare(current, Qt::CaseInsensitive) == 0 && !FileExistsAway(absolute)) {
            return;
        }
    }

    // 2. Split into folder and file part; raise before anything changes.
    // A name that is an existing file is that file, whatever characters it
    // holds; only one that is not may be a mask.
    QString folder;
    QString filePart;
    bool isMask = false;
    const QString parent = parentOf(absolute);
    const QString last =
        absolute == QStringLiteral("/") ? QString() : platform::ExtractFileName(absolute);
    if (!last.isEmpty()) {
        const QString file = awayFromWindows<QString>(parent, [parent, last] {
            const QString found = platform::FindIgnoringCase(parent, last);
            return platform::FileExists(found) ? found : QString();
        });
        if (!file.isEmpty()) {
            folder = parent;
            filePart = platform::ExtractFileName(file);
        } else if (hasWildcard(last)) {
            folder = parent;
            filePart = last;
            isMask = true;
        } else {
            folder = absolute;
        }
    } else {
        folder = absolute;
    }
    CheckFolderEnterable(folder);

    // 3. The folder list moves (and brings this list along).
    if (dirList_) {
        dirList_->setDirectory(folder);
    } else {
        setDirectory(folder);
    }

    // 4. A wildcard file part is the new mask.
    if (isMask) {
        setMask(filePart);
        return;
    }
    // 5. A folder: done.
    if (filePart.isEmpty()) {
        return;
    }
    // 6. Select the file (the change event opens it).
    auto selectFilePart = [&] {
        selectQuietly(IndexOf(filePart));
        if (OnChange) {
            OnChange();
        }
    };
    if (itemIndex_ < 0 || names_[itemIndex_] != filePart) {
        selectFilePart();
    }
    // 7. The file must still be there.
    if (!FileExistsAway(WithTrailingSlash(directory_) + filePart)) {
        throw EInvalidFileName(texts::kInvalidFileName.arg(P));
    }
    // 8. Not listed: the mask becomes its name alone, taken literally, for
    // this folder only (setDirectory brings the mask it replaced back).
    if (itemIndex_ < 0) {
        const QString wider = maskBeforeNarrowing_.value_or(mask_);
        mask_ = filePart;
        maskBeforeNarrowing_ = wider;
        Update();
        selectFilePart();
    }
}

// ---- the folder list ----

TDirectoryListLogic::TDirectoryListLogic() : directory_(QDir::cleanPath(QDir::currentPath())) {
    QStringList children;
    try {
        children = subfoldersAway(directory_);
    } catch (const EInOutError&) {
        // The current folder did not answer: listed without its subfolders.
    }
    rebuild(children);
}

void TDirectoryListLogic::Refresh() {
    try {
        // The subfolders are read in full before rebuild starts clearing, which is why a timeout
        // leaves the entries whole.
        rebuild(subfoldersAway(directory_));
    } catch (const EInOutError&) {
        // Did not answer: the entries stay as they were read last.
    }
}

TDirectoryListLogic::~TDirectoryListLogic() {
    if (fileList_ && fileList_->dirList_ == this) {
        fileList_->dirList_ = nullptr;
    }
}

void TDirectoryListLogic::setFileList(TFileListLogic* list) {
    // The former list is released first, so it no longer moves this folder list from
    // ApplyFilePath. Passing null only unlinks.
    if (fileList_ && fileList_->dirList_ == this) {
        fileList_->dirList_ = nullptr;
    }
    fileList_ = list;
    if (fileList_) {
        fileList_->dirList_ = this;
        fileList_->setDirectory(directory_);
    }
}

void TDirectoryListLogic::setDirectory(const QString& path) {
    // Compares the text as given. "/music/" while in "/music" goes on, reads the subfolders again
    // and fires OnChange.
    if (path.isEmpty() || path == directory_) {
        return;
    }
    QString target = absoluteClean(path);
    if (FileExistsAway(target)) {
        target = parentOf(target);
    }
    // Entered and read before anything changes.
    const auto [error, children] = awayFromWindows<std::pair<int, QStringList>>(target, [target] {
        const int failed = folderEnterable(target);
        return std::pair(failed, failed != 0
                                     ? QStringList()
                                     : QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    });
    if (error != 0) {
        throw EInOutError(systemError(error), target);
    }
    directory_ = target;
    rebuild(children);
    // The file list moves before OnChange, so a handler finds both lists in the new folder. If the
    // file list raises, this OnChange is not called.
    if (fileList_) {
        fileList_->setDirectory(directory_);
    }
    if (OnChange) {
        OnChange();
    }
}

void TDirectoryListLogic::OpenEntry(int index) {
    if (index >= 0 && size_t(index) < entries_.size()) {
        // The argument refers into entries_, which rebuild clears, so setDirectory must not read
        // path once it has made target from it.
        setDirectory(entries_[size_t(index)].path);
    }
}

void TDirectoryListLogic::rebuild(QStringList children) {
    entries_.clear();
    const QStringList parts = directory_.split(u'/', Qt::SkipEmptyParts);
    // For "/srv/music" the entries are "/" at level 0, "/srv" at 1 and "/srv/music" at 2 as the
    // current one, with subfolders at 3. In "/" itself the root entry is the current one.
    entries_.push_back({QStringLiteral("/"), QStringLiteral("/"), 0,
                        parts.isEmpty() ? TEntryKind::Current : TEntryKind::Root});
    QString path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += u'/' + parts[i];
        entries_.push_back({path, parts[i], int(i) + 1,
                            i + 1 == parts.size() ? TEntryKind::Current : TEntryKind::PathFolder});
    }
    // Taken before the subfolders are added, while the current folder is still the last entry.
    currentIndex_ = int(entries_.size()) - 1;
    const int childLevel = int(parts.size()) + 1;
    std::sort(children.begin(), children.end(), lessIgnoringCase);
    for (const QString& child : children) {
        // At the root this gives "/music", where a plain join would give "//music".
        entries_.push_back(
            {WithTrailingSlash(directory_) + child, child, childLevel, TEntryKind::Subfolder});
    }
    if (OnEntriesReset) {
        OnEntriesReset();
    }
}
