#pragma once
// The handler guard and the player's two message boxes.
//
// Errors are C++ exceptions inside the player. Every edge where control
// comes in from outside it (Qt's event loop, the bus, a plugin) is entered
// through Guard(): an error raised inside ends that handler and is shown in
// the default error box (error icon, caption "Orvid's Media Player", the
// text followed by ".", OK); the program then goes on. Nothing thrown ever
// crosses into Qt's event loop, into libmpv's or FluidSynth's callbacks or
// into a plugin. The edges, and who guards each:
//
// - A control's Qt signal (clicked, triggered): the window that connects it
//   to its handler, through Guarded().
// - An event a component of ours raises (a timer's tick, a label's or a
//   picture's click, the seek bar's change and mouse events, the drag
//   panel, the list boxes and the combo box, the disc events, the
//   application's hint): the component, around the handler it calls.
// - A form's creation and close handlers and the video window's resize:
//   CreateForm() and TForm's close event, and the video window.
// - The bus (each MPRIS method and property refresh), a second launch's
//   file and the command line's: the MPRIS service and the start-up.
// - The plugin exports (Trigger): the export itself, so nothing unwinds
//   into a plugin.
//
// A handler that a guarded one calls runs inside the caller's guard: the
// file list's change events (fired by a click, a key or ApplyFilePath) and
// the player service's operations (which press a button, whose connection
// guards, or guard the seek bar's change handler themselves).
//
// Every box also writes one line to standard error: its caption, its text
// and the cause (the file or value concerned, the underlying reason) that
// the box does not show. GUI thread only.
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "system/errors.h"

namespace platform {

// The default error box for an error that ended a handler; the cause goes
// to the log only.
void ShowDefaultErrorBox(const QString& message, const QString& cause = {});

// The modal box captioned "Error" with the error icon and one OK button.
void MessageDlgError(const QString& text, const QString& cause = {});

// An error's message and its cause as one line for the log.
QString Describe(const EError& error);

// Writes one line to standard error, prefixed with the program's name.
void LogLine(const QString& line);

// Where the boxes go. The program shows real message boxes; tests record them.
struct MessageBoxRecord {
    QString caption;
    QString text;
    QString cause;  // what the log line adds
};
using MessageBoxSink = std::function<void(const MessageBoxRecord&)>;
void SetMessageBoxSink(MessageBoxSink sink);  // empty sink: real boxes again

// Work done for a remote caller. While one lives, a box is logged but not
// shown while a box of such work is open already (one at a time), and the first
// box shown calls onFirstBox before it opens (so the caller's answer goes
// out before the box waits for the user).
class RemoteRequestScope {
public:
    explicit RemoteRequestScope(std::function<void(const MessageBoxRecord&)> onFirstBox = {});
    ~RemoteRequestScope();
    RemoteRequestScope(const RemoteRequestScope&) = delete;
    RemoteRequestScope& operator=(const RemoteRequestScope&) = delete;

    // Runs onFirstBox once, for the first box of this scope.
    void boxShown(const MessageBoxRecord& box);

private:
    std::function<void(const MessageBoxRecord&)> onFirstBox_;
    RemoteRequestScope* outer_;
};

// Runs f; an error it raises is shown in the default error box.
template <class F>
void Guard(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const EError& e) {
        ShowDefaultErrorBox(e.message(), e.cause());
    } catch (const std::exception& e) {
        ShowDefaultErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowDefaultErrorBox(QStringLiteral("Unknown error"));
    }
}

// Wraps a handler for connect(): the slot runs it inside Guard(). The
// signal's arguments are passed on when the handler takes them.
template <class F>
auto Guarded(F f) {
    return [f = std::move(f)](auto&&... args) {
        Guard([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>) {
                f(std::forward<decltype(args)>(args)...);
            } else {
                f();
            }
        });
    };
}

}  // namespace platform
