#pragma once
// Start-up and shutdown of the player, as one ordered list.
//
// PlayerSession builds the windows in a fixed order (splash, display
// window, then mainform, Aboutfrm, filelist, Optionsdlg with their creation
// handlers) and its destructor takes them down in reverse. While it lives,
// every orderly end (the main window's close, a quit of the application
// from a plugin or the session, a signal) closes the main window first, so
// the settings written are those of the windows as they are on screen.
// RunPlayer is the whole program: the application object, a session, the
// message loop.
#include <QString>
#include <memory>

class MediaDeviceFactory;
class QObject;

namespace platform {
class TApplication;
}

class PlayerSession {
public:
    struct Options {
        bool showSplash = true;
        bool showMainForm = true;
    };
    PlayerSession(MediaDeviceFactory& devices, Options options);
    explicit PlayerSession(MediaDeviceFactory& devices) : PlayerSession(devices, Options{}) {}
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

private:
    platform::TApplication* application_;
    std::unique_ptr<QObject> orderlyEnd_;
};

int RunPlayer(int argc, char** argv);
