#pragma once
// A form: a top-level window with a border style, a creation
// handler and a close handler.
//
// CreateForm() constructs a form and runs its FormCreate inside the guard:
// an error ends the handler and the form is still created. closeEvent runs
// FormClose inside the guard; an error there cancels the close. Closing a
// form that is not the main form hides it; closing the main form ends the
// message loop. GUI thread only.
#include <QWidget>

#include "guard.h"

namespace platform {

enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(TForm)

public:
    explicit TForm(QWidget* parent = nullptr);

    TBorderStyle BorderStyle() const { return borderStyle_; }
    // A tool window (bsToolWindow, bsSizeToolWin) stays one when a skin
    // later makes it borderless (bsNone): it belongs to the main form
    // (transient for it) and has no taskbar entry of its own.
    void setBorderStyle(TBorderStyle style);
    bool StayOnTop() const { return stayOnTop_; }
    void setStayOnTop(bool onTop);
    // Border icons of bsSingle and bsSizeToolWin windows.
    void setBorderIcons(bool systemMenu, bool minimize, bool maximize);

    // The client area; fixed unless the border is sizable.
    void setClientSize(int width, int height);
    // Centres the window on the primary screen.
    void CenterOnScreen();

    bool IsMainForm() const;
    // Shows the form (non-modally) and brings it to the front.
    void Show();
    void Close() { close(); }

    virtual void FormCreate(QObject* /*sender*/) {}
    virtual void FormClose(QObject* /*sender*/, TCloseAction& /*action*/) {}

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyFlags();

    TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
    bool toolWindow_ = false;
    bool stayOnTop_ = false;
    bool systemMenu_ = true;
    bool minimize_ = true;
    bool maximize_ = true;
};

// Constructs a form into ref and runs its creation handler inside the guard.
template <class T, class... Args>
T* CreateForm(T*& ref, Args&&... args) {
    ref = new T(std::forward<Args>(args)...);
    T* form = ref;
    Guard([form] { form->FormCreate(form); });
    return form;
}

}  // namespace platform
