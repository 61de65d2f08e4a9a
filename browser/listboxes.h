#pragma once
// The file list and folder list widgets: thin views over TFileListLogic and
// TDirectoryListLogic (filelistlogic.h), which they own.
//
// TFileListBox shows the names without icons; a selection moved by mouse or
// keyboard selects the item in the logic, which fires OnChange. Clicking the
// selected item does nothing. TDirectoryListBox indents its folders by depth
// with closed and open folder icons; a double click or Enter opens an entry.
// User actions enter the logic through the handler guard. GUI thread only.
#include <QListView>

#include "browser/filelistlogic.h"

class QAbstractListModel;

class TFileListBox : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY(TFileListBox)

public:
    explicit TFileListBox(QWidget* parent, const QString& name = {});
    ~TFileListBox() override;

    TFileListLogic& Logic() { return logic_; }
    const TFileListLogic& Logic() const { return logic_; }

    // The row height of every name, in pixels.
    void setItemHeight(int heightPx);
    int ItemHeight() const { return itemHeightPx_; }

    // The apply-path operation: moves the lists to P and selects (and so
    // opens) the file it names. Raises EInOutError or EInvalidFileName.
    void ApplyFilePath(const QString& P) { logic_.ApplyFilePath(P); }
    QString FileName() const { return logic_.FileName(); }
    QString Mask() const { return logic_.Mask(); }
    void setMask(const QString& mask) { logic_.setMask(mask); }

    // The change event of the list (the selection-change action).
    std::function<void()>& OnChange() { return logic_.OnChange; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void showSelection();
    void userSelected();

    TFileListLogic logic_;
    QAbstractListModel* model_;
    int itemHeightPx_ = 13;
    bool syncing_ = false;
};

class TDirectoryListBox : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY(TDirectoryListBox)

public:
    explicit TDirectoryListBox(QWidget* parent, const QString& name = {});
    ~TDirectoryListBox() override;

    TDirectoryListLogic& Logic() { return logic_; }
    const TDirectoryListLogic& Logic() const { return logic_; }

    void setItemHeight(int heightPx);
    int ItemHeight() const { return itemHeightPx_; }

    QString Directory() const { return logic_.Directory(); }
    void setDirectory(const QString& path) { logic_.setDirectory(path); }
    void setFileList(TFileListBox* list) { logic_.setFileList(list ? &list->Logic() : nullptr); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrent();
    void scrollToCurrent();

    TDirectoryListLogic logic_;
    QAbstractListModel* model_;
    int itemHeightPx_ = 16;
};
