#pragma once
// The CD audio device: the default optical drive, or the drive or disc image
// (BIN/CUE, TOC, NRG) named by ORVIDS_CD_DEVICE. The table of contents comes
// from libcdio, playback from libmpv cdda:// on that drive or image.
//
// Called by the system device factory for dtCDAudio, on the GUI thread. The
// device owns its libcdio handle and its mpv player. Positions are in TMSF
// (75 frames a second, minutes and seconds within the track) unless the time
// format is set to milliseconds or MSF. Length is the position the device
// reads at the end of the disc: the last track, at that track's length.
#include <QString>
#include <memory>

#include "player/mediadevice.h"

namespace texts {
inline const QString kNoCdDrive = QStringLiteral("There is no CD drive");
inline const QString kNoCdDriveAt = QStringLiteral("There is no CD drive at %1");
inline const QString kNoDiscInDrive = QStringLiteral("There is no disc in the drive");
inline const QString kDiscImageUnreadable = QStringLiteral("The disc image %1 cannot be read");
inline const QString kDiscUnplayable = QStringLiteral("The disc in %1 cannot be played");
}  // namespace texts

namespace platform {

// Opens the CD audio device. Raises EMCIDeviceError with one of the texts
// above when there is no drive, no disc, or the image cannot be read.
std::unique_ptr<MediaDevice> OpenCDAudioDevice();

}  // namespace platform
