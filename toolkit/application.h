#pragma once
// The application object: title, the current hint and its
// change event, and minimising the whole program.
//
// Hints never pop up: one application-wide event filter swallows tool tips
// and turns each status-tip event (sent by Qt as the mouse enters or leaves a
// control with a status tip) into the current hint. OnHint fires whenever the
// hint text changes. GUI thread only; one instance, created by the start-up.
//
// CloseOnEndRequests() makes SIGTERM, SIGINT, SIGHUP and the session
// manager's end of session close the main window as its close button does,
// so the close writes what it writes; the signal handler only writes to a
// pipe that the message loop reads. A second signal while that close is
// under way ends the program at once (the signal's default action).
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

    // Ends the program through the main window's close on the end signals
    // and the session manager's request. Once per process.
    void CloseOnEndRequests();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreHidden();
    void closeForEndRequest();

    QString title_;
    QString hint_;
    QPointer<QWidget> mainForm_;
    std::vector<QPointer<QWidget>> hiddenByMinimize_;
};

// The one application object; null before the start-up creates it.
TApplication* Application();

}  // namespace platform
