#include "guard.h"

#include <QApplication>
#include <QMessageBox>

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
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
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
