#pragma once
// The application object of the design: title, the current hint and its
// change event, and minimising the whole program.
//
// Hints never pop up: one application-wide event filter swallows tool tips
// and turns each status-tip event (sent by Qt as the mouse enters or leaves a
// control with a status tip) into the current hint. OnHint fires whenever the
// hint text changes. GUI thread only; one instance, created by the start-up.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace platform {

class TApplication : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TApplication)

public:
    explicit TApplication(QObject* parent = nullptr);
    ~TApplication() override;

    QString Title() const { return title_; }
    void setTitle(const QString& title);

    QString Hint() const { return hint_; }
    void setHint(const QString& hint);
    std::function<void(QObject*)> OnHint;  // run inside the handler guard

    // The window whose closing ends the program.
    QWidget* MainForm() const { return mainForm_; }
    void setMainForm(QWidget* form);

    // Minimises the whole program: every shown window goes with the main
    // window and comes back when it is restored.
    void Minimize();
    // Whether `w` is hidden only because the program is minimised: it
    // comes back when the main window is restored.
    bool HiddenByMinimize(const QWidget* w) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreHidden();

    QString title_;
    QString hint_;
    QPointer<QWidget> mainForm_;
    std::vector<QPointer<QWidget>> hiddenByMinimize_;
};

// The one application object; null before the start-up creates it.
TApplication* Application();

}  // namespace platform
