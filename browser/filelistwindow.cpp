/*
 * Builds a window of linked folder controls and plays the file chosen in it. A pick in the combo
 * box moves the folder list, which moves the linked file list and then, through its own change
 * event, the watch and the combo box. A selection that fires the file list's change event goes to
 * the player if the file exists. Changes on disk take another path: a watcher starts a timer,
 * whose timeout rereads both lists without firing change events.
 */
#include "filelistwindow.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include "browser/listboxes.h"
#include "browser/pathcombobox.h"
#include "player/playerservice.h"
#include "skin/dragpanel.h"
#include "skin/shapedimage.h"
#include "skin/skinfile.h"
#include "system/paths.h"
#include "toolkit/fonts.h"
#include "toolkit/toolbarbutton97.h"

using platform::Guarded;

namespace {
// How long the folder must stay calm before it is read again.
constexpr int kRereadCalmMs = 150;
}  // namespace

Tfilelist::Tfilelist(QWidget* parent) : platform::TForm(parent) {
    setObjectName(QStringLiteral("filelist"));
    setWindowTitle(QStringLiteral("File List"));
    setBorderStyle(platform::TBorderStyle::bsToolWindow);
    setClientSize(194, 296);
    move(43, 114);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(platform::VclFont(QStringLiteral("MS Sans Serif"), 11));
    KZTransImage1 = new TKZTransImage(this, QStringLiteral("KZTransImage1"));

    FileListBox1 = new TFileListBox(this, QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(4, 170, 185, 121);
    FileListBox1->setStatusTip(QStringLiteral("Change Current File"));
    FileListBox1->setAccessibleName(QStringLiteral("Change Current File"));
    FileListBox1->setItemHeight(13);

    DirectoryListBox1 = new TDirectoryListBox(this, QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(4, 54, 185, 115);
    DirectoryListBox1->setStatusTip(QStringLiteral("Change Current Directory"));
    DirectoryListBox1->setAccessibleName(QStringLiteral("Change Current Directory"));
    DirectoryListBox1->setItemHeight(16);
    // Linked before the OnChange handlers are set, so bringing the file list to the folder list's
    // folder reaches no handler here.
    DirectoryListBox1->setFileList(FileListBox1);

    PathComboBox1 = new TPathComboBox(this, QStringLiteral("PathComboBox1"));
    PathComboBox1->setGeometry(4, 24, 185, 22);
    PathComboBox1->setStatusTip(QStringLiteral("Change Current Drive"));
    PathComboBox1->setAccessibleName(QStringLiteral("Change Current Drive"));

    KZMovePanel1 = new TKZMovePanel(this, QStringLiteral("KZMovePanel1"));
    KZMovePanel1->setGeometry(4, 3, 185, 14);
    KZMovePanel1->setColor(Qt::black);
    KZMovePanel1->setAlignment(Qt::AlignLeft);
    KZMovePanel1->setFont(platform::VclFont(QStringLiteral("Arial"), 11));
    KZMovePanel1->setFontColor(Qt::white);
    KZMovePanel1->setCaption(QStringLiteral(" File List"));

    // A child of the caption strip, so its position counts from there: 170 + 15 = 185, flush with
    // the strip's right edge.
    ToolbarButton973 =
        new platform::TToolbarButton97(KZMovePanel1, QStringLiteral("ToolbarButton973"));
    ToolbarButton973->setGeometry(170, 0, 15, 14);
    ToolbarButton973->setCaption(QStringLiteral("x"));
    ToolbarButton973->setHint(QStringLiteral("Hide File List"));
    ToolbarButton973->setFont(platform::VclFont(QStringLiteral("MS Sans Serif"), 11));
    ToolbarButton973->setFontColor(Qt::white);
    ToolbarButton973->setOpaque(false);

    setTabOrder(FileListBox1, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, PathComboBox1);

    // The change events run inside the guard of whatever caused them (a
    // click, a key, or the caller of ApplyFilePath), so errors reach it.
    FileListBox1->OnChange() = [this] { FileListBox1Change(FileListBox1); };
    DirectoryListBox1->Logic().OnChange = [this] { DirectoryListBox1Change(DirectoryListBox1); };
    PathComboBox1->OnChange() = [this] { PathComboBox1Change(PathComboBox1); };
    connect(ToolbarButton973, &QAbstractButton::clicked, this,
            Guarded([this] { ToolbarButton973Click(ToolbarButton973); }));

    // DirectoryListBox1Change uses watcher_, so the folder must not change between setting that
    // handler and this line.
    watcher_ = new QFileSystemWatcher(this);
    reread_ = new QTimer(this);
    reread_->setSingleShot(true);
    reread_->setInterval(kRereadCalmMs);
    // Starting a running timer restarts it: changes at 0, 100 and 200 ms give one read at about
    // 350 ms.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, reread_, qOverload<>(&QTimer::start));
    connect(reread_, &QTimer::timeout, this, Guarded([this] { folderChangedOnDisk(); }));
    // The starting folder fired no change event, so its watch is set by hand.
    watchFolder();
}

void Tfilelist::watchFolder() {
    const QString folder = DirectoryListBox1->Directory();
    const QStringList watched = watcher_->directories();
    if (watched == QStringList{folder}) {
        return;
    }
    if (!watched.isEmpty()) {
        watcher_->removePaths(watched);
    }
    watcher_->addPath(folder);
}

void Tfilelist::folderChangedOnDisk() {
    // The watch ends when the folder goes (or is renamed): taken up again.
    const QString folder = DirectoryListBox1->Directory();
    if (!watcher_->directories().contains(folder)) {
        // Added before the reads below, so that a change made during them starts the timer again.
        watcher_->addPath(folder);
    }
    // Neither Refresh fires OnChange, so nothing is opened; the file list finds its selection
    // again by name and drops it if the name is gone.
    DirectoryListBox1->Logic().Refresh();
    FileListBox1->Logic().Refresh();
}

void Tfilelist::FormCreate(QObject*) {
    LoadSkin(*KZTransImage1, QStringLiteral("mpfskin.bmp"));
}

// The drive and folder combo box: the folder list follows it.
void Tfilelist::PathComboBox1Change(QObject*) {
    DirectoryListBox1->setDirectory(PathComboBox1->Path());
}

// The folder list: the combo box follows it.
void Tfilelist::DirectoryListBox1Change(QObject*) {
    // The linked file list has already moved when this runs, since the folder list sets its folder
    // before firing OnChange.
    watchFolder();
    PathComboBox1->SetPath(DirectoryListBox1->Directory());
}

// A file chosen in the list: it is opened and played.
void Tfilelist::FileListBox1Change(QObject*) {
    // The selected file, if it (still) exists.
    const TFileListLogic& list = FileListBox1->Logic();
    // Also runs after a folder or mask change with nothing selected; path is then empty and the
    // index -1, which ItemUnreadable answers with false.
    const QString path = list.FileName();
    // Asked before the existence check: such a name does not encode back to its bytes on disk, so
    // the check could end the handler without an error.
    if (list.ItemUnreadable(list.ItemIndex())) {
        throw EInvalidFileName(texts::kNotTextFileName.arg(path));
    }
    if (!FileExistsAway(path)) {
        return;
    }
    // The main window opens and plays it (the open dialog then starts in
    // this file's folder).
    if (PlayerService* player = PlayerService::Instance()) {
        player->OpenFromFileList(path);
    }
}

// Hide File List.
void Tfilelist::ToolbarButton973Click(QObject*) {
    hide();
    if (PlayerService* player = PlayerService::Instance()) {
        player->SetFileListHint(false);
    }
}

void Tfilelist::SelectQuietly(const QString& fileName) {
    try {
        if (!FileExistsAway(fileName)) {
            return;
        }
    } catch (const EError&) {
        return;
    }
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    // Tested before anything moves. MaskIn gives the mask that will hold after the move: with the
    // list narrowed to one name in /a, a file in /b is tested against the mask from before the
    // narrowing.
    if (name.startsWith(u'.') ||
        !MaskMatches(FileListBox1->Logic().MaskIn(info.absolutePath()), name)) {
        return;
    }
    try {
        // A real move fires FileListBox1Change through the linked file list, but with nothing
        // selected, so nothing is played.
        DirectoryListBox1->setDirectory(info.absolutePath());
    } catch (const EError&) {
        return;
    }
    TFileListLogic& list = FileListBox1->Logic();
    if (list.IndexOf(name) < 0) {
        list.Update();  // the file came after the folder was read
    }
    // Looked up anew because Update may have shifted the indexes; a name still not found gives -1,
    // which clears the selection.
    list.selectQuietly(list.IndexOf(name));
}
