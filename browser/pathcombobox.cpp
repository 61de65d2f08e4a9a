/*
 * Shows the entry list of TPathComboLogic as a combo box with its own drawing. Whenever the logic
 * rebuilds its list, OnListBuilt makes fillItems replace the items, with number, path and row
 * height stored under item roles. A choice runs the other way: ClickStep hands the current index
 * to the logic, which may take a new path, rebuild and so refill the box. The open list and the
 * closed face share drawEntry, the list adding the indent.
 */
#include "pathcombobox.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "browser/shellicons.h"
#include "toolkit/guard.h"

namespace {

constexpr int kIndentPx = 10;
constexpr int kIconPx = 16;
// Has to stay Qt::UserRole: addItem stores its data argument there, and EntryText reads it back.
constexpr int kTextRole = Qt::UserRole;
constexpr int kNumberRole = Qt::UserRole + 1;

// Picks Qt's stock icon for a theme name the theme lacks. Any name beginning with "drive" matches,
// so "drive-harddisk" gives Drive; a name not listed gives Folder.
QFileIconProvider::IconType fallbackFor(const QString& iconName) {
    if (iconName == QStringLiteral("user-desktop")) {
        return QFileIconProvider::Desktop;
    }
    if (iconName == QStringLiteral("computer")) {
        return QFileIconProvider::Computer;
    }
    if (iconName.startsWith(QStringLiteral("drive")) || iconName == QStringLiteral("user-home")) {
        return QFileIconProvider::Drive;
    }
    return QFileIconProvider::Folder;
}

// Icon at (left + 2), then the name, with only the name highlighted when
// selected and the focus rectangle around what remains.
void drawEntry(QPainter* painter, const QWidget* widget, QRect rect, const QIcon& icon,
               const QString& name, const QPalette& palette, bool selected, bool focus,
               const QFont& font) {
    painter->save();
    painter->setFont(font);
    painter->fillRect(rect, palette.brush(QPalette::Base));
    // Centred vertically: a 20 px row leaves (20 - 16) / 2 = 2 px above the icon.
    icon.paint(painter, QRect(rect.left() + 2, rect.top() + (rect.height() - kIconPx) / 2, kIconPx,
                              kIconPx));
    rect.setLeft(rect.left() + kIconPx + 4);
    const QFontMetrics fm(font);
    if (selected) {
        // Shrinks the box to the name, so the highlight and the focus frame below both hug it. An
        // entry with focus but not selected keeps the full width for its frame.
        rect.setRight(rect.left() + fm.horizontalAdvance(name) + 4);
        painter->fillRect(rect, palette.brush(QPalette::Highlight));
        painter->setPen(palette.color(QPalette::HighlightedText));
    } else {
        painter->setPen(palette.color(QPalette::Text));
    }
    painter->drawText(rect.adjusted(2, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (focus) {
        QStyleOptionFocusRect o;
        o.rect = rect;
        o.palette = palette;
        o.state = QStyle::State_KeyboardFocusChange;
        o.backgroundColor = palette.color(selected ? QPalette::Highlight : QPalette::Base);
        widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, painter, widget);
    }
    painter->restore();
}

// The open list: each entry indented by 10 px per level.
class PathItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QRect rect = option.rect;
        // Fills the whole row first, because drawEntry starts at the indent and would leave the
        // strip to its left unpainted.
        painter->fillRect(rect, option.palette.brush(QPalette::Base));
        // Integer division drops the 1 that marks the current folder: 12 and 13 both give level 3,
        // a 30 px indent.
        rect.setLeft(rect.left() + kIndentPx * (index.data(kNumberRole).toInt() / 4));
        drawEntry(painter, option.widget, rect, index.data(Qt::DecorationRole).value<QIcon>(),
                  index.data(Qt::DisplayRole).toString(), option.palette,
                  (option.state & QStyle::State_Selected) != 0,
                  (option.state & QStyle::State_HasFocus) != 0, option.font);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize hint = index.data(Qt::SizeHintRole).toSize();
        const int level = index.data(kNumberRole).toInt() / 4;
        // Matches what drawEntry uses: icon 16, gap 4, name plus 4. At level 3 an 80 px name needs
        // 30 + 16 + 8 + 80 = 134 px.
        const int width = kIndentPx * level + kIconPx + 8 +
                          option.fontMetrics.horizontalAdvance(index.data().toString());
        return {width, hint.isValid() ? hint.height() : kIconPx + 2};
    }
};

// The desktop folder, or empty when there is none on disk: the location
// names ~/Desktop even where no such folder was ever made.
QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) {
        return {};
    }
    // Paths in the logic end in "/", and the check keeps one that already does from getting a
    // second.
    return desktop.endsWith(u'/') ? desktop : desktop + u'/';
}

QString currentFolder() {
    const QString cwd = QDir::currentPath();
    // The root folder is already "/" and must not become "//".
    return cwd.endsWith(u'/') ? cwd : cwd + u'/';
}

}  // namespace

TPathComboBox::TPathComboBox(QWidget* parent, const QString& name)
    : TPathComboBox(parent, name, SystemVolumes(), desktopFolder(), currentFolder()) {}

TPathComboBox::TPathComboBox(QWidget* parent, const QString& name, std::vector<TVolume> volumes,
                             const QString& desktopPath, const QString& path)
    : QComboBox(parent),
      logic_(std::make_unique<TPathComboLogic>(std::move(volumes), desktopPath, path)) {
    setObjectName(name);
    init();
}

TPathComboBox::~TPathComboBox() {
    // Both callbacks can lead back into this box or its owner, so they are cut before the members
    // and the base class are destroyed.
    logic_->OnListBuilt = nullptr;
    logic_->OnChange = nullptr;
}

// The order matters: fillItems reads the two names and the row height, so these are set first. The
// logic built its list before OnListBuilt was connected, hence the direct call to fillItems.
void TPathComboBox::init() {
    EnsureIconTheme();
    setEditable(false);
    resize(230, height());
    setIconSize(QSize(kIconPx, kIconPx));
    setItemDelegate(new PathItemDelegate(this));
    logic_->DesktopName = QStandardPaths::displayName(QStandardPaths::DesktopLocation);
    logic_->ComputerName = QStringLiteral("Computer");
    logic_->OnListBuilt = [this] { fillItems(); };
    updateItemHeight();
    fillItems();
    // activated comes from user choices and not from setCurrentIndex, so refilling the box does
    // not start another click step.
    connect(this, &QComboBox::activated, this,
            [this](int) { platform::Guard([this] { ClickStep(); }); });
}

void TPathComboBox::updateItemHeight() {
    // Room for the text and never less than the icon: a 15 px font gives 17, a 12 px font gives
    // 16.
    itemHeightPx_ = std::max(QFontMetrics(font()).height() + 2, kIconPx);
}

// Item indexes equal the logic's entry indexes. EntryIcon, DisplayName and ClickStep depend on
// that, so no item may be skipped or sorted here.
void TPathComboBox::fillItems() {
    // clear, addItem and setCurrentIndex would otherwise announce index changes that no user made.
    const QSignalBlocker blocker(this);
    clear();
    const TPathList& list = logic_->List();
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const int index = int(i);
        addItem(EntryIcon(index), logic_->DisplayName(index), list.entries[i].text);
        setItemData(index, list.entries[i].number, kNumberRole);
        setItemData(index, QSize(1, itemHeightPx_), Qt::SizeHintRole);
    }
    // A selected value of -1 leaves the box without a current item, and paintEvent then draws the
    // bare frame.
    setCurrentIndex(list.selected);
    // The open list is as wide as its deepest entry needs.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 4);
    update();
}

int TPathComboBox::EntryNumber(int index) const {
    // An index outside the list has no data and gives 0, the same number as a level 0 entry that
    // is not current.
    return itemData(index, kNumberRole).toInt();
}

QString TPathComboBox::EntryText(int index) const {
    return itemData(index, kTextRole).toString();
}

QIcon TPathComboBox::EntryIcon(int index) const {
    // Asks the logic and not the item, because fillItems calls this before the item exists.
    const QString name = logic_->IconName(index);
    return ShellIcon(name, fallbackFor(name));
}

void TPathComboBox::ClickStep() {
    // False says the list is closed, so the logic acts on the index. Repeating the step is
    // harmless: an entry whose text equals Path changes nothing.
    logic_->ClickStep(currentIndex(), false);
}

void TPathComboBox::keyPressEvent(QKeyEvent* event) {
    // The base class goes first so that currentIndex() is up to date. Arrow keys are not in the
    // test below because the base class emits activated for them.
    QComboBox::keyPressEvent(event);
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        platform::Guard([this] { ClickStep(); });
    }
}

void TPathComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The height comes before BuildList, which refills the items through OnListBuilt and
        // stamps it on them. Path stays the same, so OnChange does not fire.
        updateItemHeight();
        logic_->BuildList();
    }
}

void TPathComboBox::paintEvent(QPaintEvent*) {
    // The closed face: the selected entry's icon and name, not indented.
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The style is left to draw just the frame and arrow; drawEntry adds the icon and name.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const int index = currentIndex();
    if (index < 0) {
        return;
    }
    QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // Focus is passed as selected too, so the name is highlighted while the box has the keyboard.
    drawEntry(&painter, this, field, itemIcon(index), itemText(index), palette(), hasFocus(),
              hasFocus(), font());
}
