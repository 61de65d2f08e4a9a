#include "guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

#include "application.h"

namespace platform {
namespace {

MessageBoxSink& sink() {
    static MessageBoxSink s;
    return s;
}

void showBox(const QString& caption, const QString& text, const QString& cause) {
    LogLine(cause.isEmpty() ? QStringLiteral("%1: %2").arg(caption, text)
                            : QStringLiteral("%1: %2 (%3)").arg(caption, text, cause));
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

void ShowDefaultErrorBox(const QString& message, const QString& cause) {
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(u'.')) {
        text += u'.';
    }
    showBox(texts::kAppTitle, text, cause);
}

void MessageDlgError(const QString& text, const QString& cause) {
    showBox(texts::kErrorCaption, text, cause);
}

QString Describe(const EError& error) {
    return error.cause().isEmpty() ? error.message()
                                   : QStringLiteral("%1: %2").arg(error.message(), error.cause());
}

void LogLine(const QString& line) {
    // One write per line, so lines of the program never interleave.
    const QByteArray bytes = QStringLiteral("orvids-media-player: %1\n").arg(line).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace platform
