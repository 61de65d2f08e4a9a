/*
 * Keeps the application-wide state of a Qt program: its title, current hint, main form and the
 * windows hidden while that form is minimized. The object filters events for the whole
 * application, turning status tips into hints and bringing hidden windows back when the main form
 * leaves the minimized state. Once CloseOnEndRequests has run, end signals travel through a pipe
 * into the event loop, where they close the main form just as a session's end request does. The
 * signal handler and the close share one counter, which tells a first request from a repeated one.
 */
#include "application.h"

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStatusTipEvent>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "guard.h"

namespace platform {
namespace {
TApplication* g_application = nullptr;

constexpr std::array kEndSignals{SIGTERM, SIGINT, SIGHUP};
int g_endPipe[2] = {-1, -1};
// End signals received since the last close that did not end the program.
std::atomic<int> g_endSignals{0};
// The handler can interrupt a thread in the middle of an update of this counter; a lock-based
// atomic could then deadlock.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onEndSignal(int signal) {
    if (g_endSignals.fetch_add(1) > 0) {
        // A close is under way already: end now, as the signal would have.
        std::signal(signal, SIG_DFL);
        std::raise(signal);  // delivered as this handler returns
        return;
    }
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_endPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TApplication* Application() {
    return g_application;
}

TApplication::TApplication(QObject* parent) : QObject(parent) {
    g_application = this;
    qApp->installEventFilter(this);
}

TApplication::~TApplication() {
    // A later instance may have taken the pointer over, and must keep it.
    if (g_application == this) {
        g_application = nullptr;
    }
}

void TApplication::setTitle(const QString& title) {
    title_ = title;
}

void TApplication::setHint(const QString& hint) {
    if (hint == hint_) {
        return;
    }
    hint_ = hint;
    if (OnHint) {
        Guard([&] { OnHint(this); });
    }
}

void TApplication::setMainForm(QWidget* form) {
    if (mainForm_) {
        mainForm_->removeEventFilter(this);
    }
    mainForm_ = form;
    if (form) {
        form->installEventFilter(this);
    }
}

void TApplication::Minimize() {
    if (!mainForm_) {
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != mainForm_ && w->isVisible() && w->isWindow()) {
            // Only windows visible now are recorded, so one that was already hidden stays hidden
            // on restore.
            hiddenByMinimize_.emplace_back(w);
            w->hide();
        }
    }
    mainForm_->showMinimized();
}

bool TApplication::HiddenByMinimize(const QWidget* w) const {
    return std::any_of(hiddenByMinimize_.begin(), hiddenByMinimize_.end(),
                       [w](const QPointer<QWidget>& hidden) { return hidden == w; });
}

void TApplication::restoreHidden() {
    // The list is emptied before any window is shown, so HiddenByMinimize is already false for
    // them while show() runs.
    auto hidden = std::move(hiddenByMinimize_);
    hiddenByMinimize_.clear();
    for (const auto& w : hidden) {
        if (w) {
            w->show();
        }
    }
}

void TApplication::CloseOnEndRequests() {
    if (g_endPipe[0] >= 0) {
        return;
    }
    // Non-blocking at both ends: a full pipe can't stall the handler, and the draining read loop
    // ends once the pipe is empty instead of freezing the event loop.
    if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogLine(QStringLiteral("end signals: pipe: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    auto* notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char bytes[16];
        while (::read(g_endPipe[0], bytes, sizeof bytes) > 0) {
        }
        closeForEndRequest();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Blocks the other end signals too while the handler runs, so one can't interrupt another.
    for (const int signal : kEndSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : kEndSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { closeForEndRequest(); });
}

void TApplication::closeForEndRequest() {
    if (!mainForm_) {
        QApplication::quit();
        return;
    }
    // After a SIGTERM the handler has made this 1 and it becomes 2 here; a second SIGTERM during
    // the close, say at a question to the user, finds it above 0 and ends the program.
    ++g_endSignals;  // a request from the session counts as a signal
    mainForm_->close();
    if (mainForm_ && mainForm_->isVisible()) {
        g_endSignals = 0;  // the close was refused: the program goes on
    }
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            return true;
        case QEvent::StatusTip:
            setHint(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        case QEvent::WindowStateChange:
            // The main form's events pass here twice, through the filter on qApp and its own; the
            // first pass empties the list, so the second restores nothing.
            if (watched == mainForm_ && !mainForm_->isMinimized() && !hiddenByMinimize_.empty()) {
                restoreHidden();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
