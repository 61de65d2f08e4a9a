#pragma once
// AutorunSwitch: the desktop's "never run software on inserted media" switch,
// GSettings key autorun-never of org.gnome.desktop.media-handling (GIO).
//
// Made by TCDEvents on the GUI thread. At creation it records the key's
// value; setAutoRun writes the key (autorun on = autorun-never false);
// restore writes the recorded value back. Where the schema or the key is
// missing nothing is read and nothing is ever written. GIO is loaded on the
// first read (libgio.h). Raises nothing.
#include <optional>

struct _GSettings;

// Loads what the switch reads with (GIO, its libraries and its settings
// backend's module) on a thread of its own: called by the start-up before
// the windows are made, so that the main window's switch does not wait for
// the loading. Reads and writes nothing.
void LoadAutorunSwitchAhead();

class AutorunSwitch {
public:
    AutorunSwitch();
    ~AutorunSwitch();
    AutorunSwitch(const AutorunSwitch&) = delete;
    AutorunSwitch& operator=(const AutorunSwitch&) = delete;

    // autorun-never as read at creation; nullopt when nothing was read.
    std::optional<bool> recordedNever() const { return recordedNever_; }
    void setAutoRun(bool on);
    void restore();

private:
    void write(bool never);

    _GSettings* settings_ = nullptr;
    std::optional<bool> recordedNever_;
};
