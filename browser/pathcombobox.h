#pragma once
// TPathComboBox: the drive and folder combo box. A drop-down list (no edit
// field) of the desktop, the computer, the mounted volumes and the folders
// on the path to the current folder, each with the desktop's name and icon,
// indented by depth in the open list. The entries come from
// TPathComboLogic (pathlogic.h), which it owns.
//
// The owner reads Path() and listens on OnChange(), fired only by SetPath.
// A mouse choice in the open list takes effect as it closes, arrow keys in
// the closed box at once, Enter and Escape run the click step; these enter
// through the handler guard. SetPath may raise what OnChange raises. GUI
// thread only.
#include <QComboBox>
#include <memory>

#include "browser/pathlogic.h"

class TPathComboBox : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY(TPathComboBox)

public:
    // Volumes found now, the desktop folder, Path = the current folder.
    explicit TPathComboBox(QWidget* parent, const QString& name = {});
    // For tests: the volumes, desktop path and start path given.
    TPathComboBox(QWidget* parent, const QString& name, std::vector<TVolume> volumes,
                  const QString& desktopPath, const QString& path);
    ~TPathComboBox() override;

    TPathComboLogic& Logic() { return *logic_; }
    const TPathComboLogic& Logic() const { return *logic_; }

    QString Path() const { return logic_->Path(); }
    bool ChangeAllowed() const { return logic_->ChangeAllowed(); }
    void SetPath(const QString& P) { logic_->SetPath(P); }
    void BuildList() { logic_->BuildList(); }
    std::function<void()>& OnChange() { return logic_->OnChange; }

    // The number attached to entry index (level * 4, + 1 for the current).
    int EntryNumber(int index) const;
    QString EntryText(int index) const;
    QIcon EntryIcon(int index) const;

    // The platform's click step.
    void ClickStep();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init();
    void fillItems();
    void updateItemHeight();

    std::unique_ptr<TPathComboLogic> logic_;
    int itemHeightPx_ = 18;
};
