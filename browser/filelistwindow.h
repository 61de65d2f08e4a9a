#pragma once
// Tfilelist: the file list window, a tool window for browsing to a media
// file and playing it with one click: a caption strip with a hide button,
// the drive and folder combo box, the folder list and the file list.
//
// Choosing a file in the list runs FileListBox1Change, which has the main
// window open it and play it (PlayerService::OpenFromFileList). Others hand
// it a file through PlayerService::OpenThroughFileList (may raise
// EInOutError or EInvalidFileName, left to the caller). The lists work
// whether the window is shown or not, and follow the disk: files and
// folders made, removed or renamed in the folder shown appear within a
// second, the selection kept, nothing opened.
// Handlers may raise; user actions enter them through the guard. GUI
// thread only; the window owns its controls.
#include "toolkit/form.h"

class QFileSystemWatcher;
class QTimer;
class TKZTransImage;
class TKZMovePanel;
class TPathComboBox;
class TFileListBox;
class TDirectoryListBox;
namespace platform {
class TToolbarButton97;
}

class Tfilelist : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(Tfilelist)

public:
    explicit Tfilelist(QWidget* parent = nullptr);

    TKZTransImage* KZTransImage1;
    TFileListBox* FileListBox1;
    TDirectoryListBox* DirectoryListBox1;
    TPathComboBox* PathComboBox1;
    TKZMovePanel* KZMovePanel1;
    platform::TToolbarButton97* ToolbarButton973;  // Hide File List

    void FormCreate(QObject* sender) override;
    void PathComboBox1Change(QObject* sender);
    void DirectoryListBox1Change(QObject* sender);
    void FileListBox1Change(QObject* sender);
    void ToolbarButton973Click(QObject* sender);  // Hide File List

    // Open File's part: moves the lists to fileName's folder and selects it
    // there without running FileListBox1Change. A file that does not exist
    // or that the list does not show leaves the lists where they are.
    void SelectQuietly(const QString& fileName);

private:
    // The folder shown is watched; a change is read after a short calm so
    // that a burst of changes is read once.
    void watchFolder();
    void folderChangedOnDisk();

    QFileSystemWatcher* watcher_;
    QTimer* reread_;
};
