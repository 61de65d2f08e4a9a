#pragma once
// The file device over libmpv: every audio and video file but MIDI. One
// mpv player per open device, paused until Play, with its video drawn into
// the display panel through the render API (mpvvideo.h). Positions and
// lengths are milliseconds. Made by the system device factory on the GUI
// thread; mpv's own threads only post wake-ups to the GUI thread. Raises
// EMCIDeviceError from OpenMpvDevice only.
#include <QDeadlineTimer>
#include <QString>
#include <memory>

#include "media/mediadevice.h"

namespace platform {

// The whole open (the file's check and mpv's load) ends by the deadline.
std::unique_ptr<MediaDevice> OpenMpvDevice(const QString& fileName, const QDeadlineTimer& deadline);
std::unique_ptr<MediaDevice> OpenMpvDevice(const QString& fileName);

}  // namespace platform
