#pragma once
// Support for the tests: recording the message boxes, and a whole player
// session over fake devices with its windows created in the program's order.
#include <QString>
#include <memory>
#include <vector>

#include "app/startup.h"
#include "tests/fakes/fake_device.h"
#include "toolkit/guard.h"

// Records every message box instead of showing it, while it lives.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<platform::MessageBoxRecord> boxes;
    void clear() { boxes.clear(); }
};

// A player session over a FakeDeviceFactory: splash, display window and the
// four application forms, no message loop of its own.
class FakeSession {
public:
    explicit FakeSession(PlayerSession::Options options = {false, false});
    ~FakeSession();
    FakeDeviceFactory devices;
    MessageBoxRecorder boxes;

private:
    std::unique_ptr<PlayerSession> session_;
};
