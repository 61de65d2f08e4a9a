#include "guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "application.h"

namespace platform {
namespace {

MessageBoxSink& sink() {
    static MessageBoxSink s;
    return s;
}

void showBox(const QString& caption, const QString& text) {
    if (sink()) {
        sink()({caption, text});
        return;
    }
    // The box belongs to the main window, never to a window that may go
    // while it is open (the splash releases itself on its timer), and it
    // stays above the splash.
    QWidget* owner = nullptr;
    if (const TApplication* app = Application();
        app && app->MainForm() && app->MainForm()->isVisible()) {
        owner = app->MainForm();
    }
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->exec();
    delete box.data();
}

}  // namespace

void SetMessageBoxSink(MessageBoxSink s) {
    sink() = std::move(s);
}

void ShowDefaultErrorBox(const QString& message) {
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(u'.')) {
        text += u'.';
    }
    showBox(texts::kAppTitle, text);
}

void MessageDlgError(const QString& text) {
    showBox(texts::kErrorCaption, text);
}

}  // namespace platform
