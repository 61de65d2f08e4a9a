#include "guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <cstdio>
#include <utility>

#include "application.h"

namespace platform {
namespace {

MessageBoxSink& sink() {
    static MessageBoxSink s;
    return s;
}

// The innermost remote request under way, and whether a box of remote
// requests is open: callers outside the player get one at a time.
RemoteRequestScope* g_remote = nullptr;
bool g_remoteBoxOpen = false;

void showBox(const QString& caption, const QString& text, const QString& cause) {
    LogLine(cause.isEmpty() ? QStringLiteral("%1: %2").arg(caption, text)
                            : QStringLiteral("%1: %2 (%3)").arg(caption, text, cause));
    bool remoteBox = false;
    if (g_remote) {
        g_remote->boxShown({caption, text, cause});
        if (g_remoteBoxOpen) {
            LogLine(QStringLiteral("(not shown: a box for another caller is open)"));
            return;
        }
        remoteBox = g_remoteBoxOpen = true;
    }
    const auto closed = qScopeGuard([&] {
        if (remoteBox) {
            g_remoteBoxOpen = false;
        }
    });
    if (sink()) {
        sink()({caption, text, cause});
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

RemoteRequestScope::RemoteRequestScope(std::function<void(const MessageBoxRecord&)> onFirstBox)
    : onFirstBox_(std::move(onFirstBox)), outer_(g_remote) {
    g_remote = this;
}

RemoteRequestScope::~RemoteRequestScope() {
    g_remote = outer_;
}

void RemoteRequestScope::boxShown(const MessageBoxRecord& box) {
    if (auto first = std::exchange(onFirstBox_, {})) {
        first(box);
    }
}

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
