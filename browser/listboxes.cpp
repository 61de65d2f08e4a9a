/*
 * Puts the logic objects' names and folders on screen as Qt lists and feeds user actions back to
 * them. The models copy no entries: they read the logic and the row height through references, so
 * a change shows after a reset, which the logic's callbacks trigger. In the file list a selection
 * change travels to the logic, and syncing_ marks the changes the program makes itself so that
 * they are not sent back. The folder list needs no such flag, because moving its selection does
 * nothing in the logic; a double click or Enter does.
 */
#include "listboxes.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "browser/shellicons.h"
#include "toolkit/guard.h"

namespace {

constexpr int kFolderIndentPx = 10;

// A name as one line: control characters (a newline in a file name) shown
// as the replacement character.
QString oneLine(const QString& name) {
    // Works on a copy and swaps character for character, so the length stays the same: "a",
    // newline, "b" is still three characters.
    QString shown = name;
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control) {
            c = QChar(0xFFFD);
        }
    }
    return shown;
}

// The references point at members of the owning view. The model is also the view's child, so Qt
// deletes it after those members are gone; a destructor added here must not read them.
class FileNamesModel : public QAbstractListModel {
public:
    FileNamesModel(const TFileListLogic& logic, const int& itemHeightPx, QObject* parent)
        : QAbstractListModel(parent), logic_(logic), itemHeightPx_(itemHeightPx) {}

    int rowCount(const QModelIndex& parent) const override {
        // A flat list: a valid parent is one of the names, and names have no children.
        return parent.isValid() ? 0 : int(logic_.Items().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // An index kept from a longer list gets an empty value instead of a read past the end.
        if (!index.isValid() || index.row() >= logic_.Items().size()) {
            return {};
        }
        switch (role) {
            case Qt::DisplayRole:
                return oneLine(logic_.Items()[index.row()]);
            case Qt::AccessibleTextRole:
                // The name as it is, without the replacement characters of the display text.
                return logic_.Items()[index.row()];
            case Qt::SizeHintRole:
                // The height is what counts: a vertical list view stretches its rows to the
                // viewport, so a width of 1 is enough.
                return QSize(1, itemHeightPx_);
            default:
                return {};
        }
    }
    // Makes the view drop its layout and selection and ask for counts, texts and heights again.
    // The caller has to restore the selection afterwards.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const TFileListLogic& logic_;
    const int& itemHeightPx_;
};

constexpr int kLevelRole = Qt::UserRole + 1;

class FoldersModel : public QAbstractListModel {
public:
    // The three icons are made once and shared by the rows; ShellIcon puts off the theme lookup
    // until one is drawn.
    FoldersModel(const TDirectoryListLogic& logic, const int& itemHeightPx, QObject* parent)
        : QAbstractListModel(parent),
          logic_(logic),
          itemHeightPx_(itemHeightPx),
          drive_(ShellIcon(QStringLiteral("drive-harddisk"), QFileIconProvider::Drive)),
          closed_(ShellIcon(QStringLiteral("folder"), QFileIconProvider::Folder)),
          open_(ShellIcon(QStringLiteral("folder-open"), QFileIconProvider::Folder)) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(logic_.Entries().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= logic_.Entries().size()) {
            return {};
        }
        const auto& entry = logic_.Entries()[size_t(index.row())];
        using Kind = TDirectoryListLogic::TEntryKind;
        switch (role) {
            case Qt::DisplayRole:
                return oneLine(entry.name);
            case Qt::AccessibleTextRole:
            case Qt::ToolTipRole:
                return entry.path;
            case Qt::DecorationRole:
                // Any kind other than Root and Subfolder gets the open folder.
                return entry.kind == Kind::Root        ? drive_
                       : entry.kind == Kind::Subfolder ? closed_
                                                       : open_;
            case Qt::SizeHintRole:
                return QSize(1, itemHeightPx_);
            case kLevelRole:
                return entry.level;
            default:
                return {};
        }
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const TDirectoryListLogic& logic_;
    const int& itemHeightPx_;
    QIcon drive_;
    QIcon closed_;
    QIcon open_;
};

// Indents each folder by its depth.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Moves the left edge of a copied option and leaves the right edge in place: level 3 starts 30
    // px further in and has 30 px less room for its text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() +
                              kFolderIndentPx * index.data(kLevelRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

void setUpList(QListView* view, const QString& name) {
    view->setObjectName(name);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure one row and use that for the rest, which holds because the models give
    // every row the same height.
    view->setUniformItemSizes(true);
    view->setLayoutMode(QListView::Batched);
    // Long lists are laid out in steps with event handling in between: 1200 names take passes of
    // 500, 500 and 200.
    view->setBatchSize(500);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

}  // namespace

// ---- TFileListBox ----

TFileListBox::TFileListBox(QWidget* parent, const QString& name) : QListView(parent) {
    setUpList(this, name);
    auto* model = new FileNamesModel(logic_, itemHeightPx_, this);
    model_ = model;
    // setModel gives the view a new selection model, so the connect below has to come after it.
    setModel(model);
    logic_.OnItemsReset = [this, model] {
        // Losing the selection in a reset must not look like the user deselecting.
        syncing_ = true;
        model->reset();
        syncing_ = false;
    };
    logic_.OnSelectionMoved = [this] { showSelection(); };
    // The selection, not the cursor: gaining focus moves the cursor only.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { userSelected(); });
}

TFileListBox::~TFileListBox() {
    // The callbacks capture this, and logic_ is destroyed after this body. Clearing them first
    // keeps a late call from reaching a view or owner that is partly gone.
    logic_.OnItemsReset = nullptr;
    logic_.OnSelectionMoved = nullptr;
    logic_.OnChange = nullptr;
}

void TFileListBox::setItemHeight(int heightPx) {
    // Stored before the reset, since the model reads the new height through its reference as the
    // view lays out again.
    itemHeightPx_ = heightPx;
    static_cast<FileNamesModel*>(model_)->reset();
    showSelection();
}

void TFileListBox::showSelection() {
    syncing_ = true;
    const int row = logic_.ItemIndex();
    if (row < 0) {
        // clear() drops the cursor as well as the selection; clearSelection() would leave the
        // cursor on its old row.
        selectionModel()->clear();
    } else {
        const QModelIndex index = model_->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    syncing_ = false;
}

// Runs on every selection change and lets through those made by the user. With row 2 selected, a
// click on row 5 passes 5 to the logic; a Ctrl+click on row 2 empties the selection, and
// showSelection puts row 2 back.
void TFileListBox::userSelected() {
    if (syncing_) {
        return;
    }
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        showSelection();  // a list box keeps its selection
        return;
    }
    const int row = selected.front().row();
    platform::Guard([&] { logic_.setItemIndex(row); });
}

void TFileListBox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Qt puts the cursor on the first name when the list gains focus; with
    // nothing selected the first arrow key is to select the first name.
    if (logic_.ItemIndex() < 0) {
        // Done after the base handler, which is what sets the cursor; the flag keeps userSelected
        // out of it.
        syncing_ = true;
        selectionModel()->clear();
        syncing_ = false;
    }
}

// ---- TDirectoryListBox ----

TDirectoryListBox::TDirectoryListBox(QWidget* parent, const QString& name) : QListView(parent) {
    setUpList(this, name);
    setItemDelegate(new IndentDelegate(this));
    setIconSize(QSize(16, 16));
    auto* model = new FoldersModel(logic_, itemHeightPx_, this);
    model_ = model;
    setModel(model);
    logic_.OnEntriesReset = [this, model] {
        // The reset loses the selection, so the current folder is selected again right after it.
        model->reset();
        showCurrent();
    };
    // The callback was set after logic_ was built, so the folder it already holds is shown by
    // hand.
    showCurrent();
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        platform::Guard([&] { logic_.OpenEntry(index.row()); });
    });
}

TDirectoryListBox::~TDirectoryListBox() {
    logic_.OnEntriesReset = nullptr;
    logic_.OnChange = nullptr;
}

void TDirectoryListBox::setItemHeight(int heightPx) {
    itemHeightPx_ = heightPx;
    static_cast<FoldersModel*>(model_)->reset();
    showCurrent();
}

// Selects the logic's current folder; with none, the selection stays as it is.
void TDirectoryListBox::showCurrent() {
    const int row = logic_.CurrentIndex();
    if (row >= 0) {
        const QModelIndex index = model_->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollToCurrent();
    }
}

void TDirectoryListBox::scrollToCurrent() {
    const int row = logic_.CurrentIndex();
    if (row < 0) {
        return;
    }
    // The top stays in view when the current folder fits below it;
    // otherwise the current folder becomes the last whole row.
    if ((row + 1) * itemHeightPx_ <= viewport()->height()) {
        verticalScrollBar()->setValue(0);
    } else {
        scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
    }
}

void TDirectoryListBox::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The folder may have been placed before the list had its size.
    scrollToCurrent();
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The row under the cursor, which arrow keys may have moved away from the logic's current
        // folder.
        const int row = currentIndex().row();
        platform::Guard([&] { logic_.OpenEntry(row); });
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
