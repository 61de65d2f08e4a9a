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
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/mediadevice.h"

namespace platform {

// Opens the CD audio device. Raises EMCIDeviceError with one of the CD
// texts of system/errors.h when there is no drive, no disc, or the image cannot be read.
std::unique_ptr<MediaDevice> OpenCDAudioDevice();

// One track of a disc's table of contents: its number, its first sector and
// the first sector after it (the next track's start or the lead-out).
struct DiscTrack {
    uint32_t number;
    int32_t start;
    int32_t end;
    bool audio;
};

// The table of contents of the disc image at `path` (CUE/BIN, TOC, NRG) as
// the CD audio device reads it on open, without playing anything; nothing
// when libcdio cannot read the image or it holds no track.
std::optional<std::vector<DiscTrack>> ReadDiscImageTable(const QString& path);

}  // namespace platform
