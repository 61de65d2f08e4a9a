/*
 * Simulates a playing device whose position is kept in milliseconds and moves only through seeks,
 * playFrom and advance. The position is reported and requested in the current time format: toUnits
 * converts on the way out and fromUnits on the way in, where it also refuses what lies outside the
 * medium. The factory looks up a medium by file name, or takes its disc, and hands the device its
 * own log, so opening, transport calls and closing land in one ordered list.
 */
#include "fake_device.h"

#include "system/errors.h"

namespace {
// The factory whose open ran last; a device's destructor uses it to clear current.
FakeDeviceFactory* g_factory = nullptr;
}

FakeDevice::FakeDevice(const FakeMedium& medium, QStringList& log)
    : medium_(medium), log_(log), format_(tfMilliseconds) {}

FakeDevice::~FakeDevice() {
    log_ << QStringLiteral("close");
    // A newer device may have replaced this one as current, and must then stay.
    if (g_factory && g_factory->current == this) {
        g_factory->current = nullptr;
    }
}

// Sums the lengths of the tracks before this one, so the number one past the last track gives the
// whole disc's length. With tracks of 60 and 90 seconds, track 2 starts at 60000 and track 3 gives
// 150000.
uint32_t FakeDevice::trackStartMs(uint32_t track) const {
    uint32_t ms = 0;
    for (uint32_t t = 1; t < track && t <= medium_.trackSeconds.size(); ++t) {
        ms += medium_.trackSeconds[t - 1] * 1000;
    }
    return ms;
}

uint32_t FakeDevice::toUnits(uint32_t ms) const {
    if (format_ != tfTMSF || !isCd()) {
        return ms;
    }
    uint32_t track = 1;
    // Stops at the last track, so the disc's very end is reported as that track's full length
    // rather than as a track that does not exist.
    while (track < medium_.trackSeconds.size() && ms >= trackStartMs(track + 1)) {
        ++track;
    }
    const uint32_t within = ms - trackStartMs(track);
    // A second has 75 frames, rounded down: with tracks of 60 and 90 seconds, 61500 ms is track 2,
    // 0:01, frame 37 (500 * 75 / 1000).
    const uint32_t frames = (within % 1000) * 75 / 1000;
    return MakeTMSF(track, within / 60000, (within / 1000) % 60, frames);
}

std::optional<uint32_t> FakeDevice::fromUnits(int64_t units) const {
    if (units < 0) {
        return std::nullopt;
    }
    uint32_t ms = uint32_t(units);
    if (format_ == tfTMSF && isCd()) {
        const auto t = uint32_t(units);
        const uint32_t track = TMSFTrack(t);
        if (track < 1 || track > medium_.trackSeconds.size()) {
            return std::nullopt;
        }
        // Frames round down again, so 61500 ms, turned into frame 37 by toUnits, comes back as
        // 61493.
        ms = trackStartMs(track) + TMSFMinute(t) * 60000 + TMSFSecond(t) * 1000 +
             TMSFFrame(t) * 1000 / 75;
    }
    const uint32_t total =
        isCd() ? trackStartMs(uint32_t(medium_.trackSeconds.size()) + 1) : medium_.lengthMs;
    // The end itself is a valid position; only what lies past it is refused.
    if (ms > total) {
        return std::nullopt;
    }
    return ms;
}

bool FakeDevice::play() {
    log_ << QStringLiteral("play");
    mode_ = TMPModes::mpPlaying;
    return true;
}

bool FakeDevice::playFrom(uint32_t position) {
    log_ << QStringLiteral("playFrom %1").arg(position);
    // The request is already logged here, so a refused one shows in the log too, while position
    // and mode stay as they were.
    const auto ms = fromUnits(position);
    if (!ms) {
        return false;
    }
    posMs_ = *ms;
    mode_ = TMPModes::mpPlaying;
    return true;
}

bool FakeDevice::stop() {
    log_ << QStringLiteral("stop");
    mode_ = TMPModes::mpStopped;
    return true;
}

bool FakeDevice::pause() {
    log_ << QStringLiteral("pause");
    mode_ = TMPModes::mpPaused;
    return true;
}

bool FakeDevice::resume() {
    log_ << QStringLiteral("resume");
    mode_ = TMPModes::mpPlaying;
    return true;
}

bool FakeDevice::seek(int64_t position) {
    log_ << QStringLiteral("seek %1").arg(position);
    const auto ms = fromUnits(position);
    if (!ms) {
        return false;
    }
    posMs_ = *ms;
    mode_ = TMPModes::mpStopped;
    return true;
}

bool FakeDevice::seekToStart() {
    log_ << QStringLiteral("seekToStart");
    posMs_ = 0;
    mode_ = TMPModes::mpStopped;
    return true;
}

bool FakeDevice::seekToEnd() {
    log_ << QStringLiteral("seekToEnd");
    posMs_ = isCd() ? trackStartMs(uint32_t(medium_.trackSeconds.size()) + 1) : medium_.lengthMs;
    mode_ = TMPModes::mpStopped;
    return true;
}

std::optional<uint32_t> FakeDevice::position() {
    return toUnits(posMs_);
}

std::optional<uint32_t> FakeDevice::length() {
    if (isCd()) {
        const auto n = uint32_t(medium_.trackSeconds.size());
        return format_ == tfTMSF ? toUnits(trackStartMs(n + 1)) : trackStartMs(n + 1);
    }
    return medium_.lengthMs;
}

std::optional<uint32_t> FakeDevice::tracks() {
    return isCd() ? uint32_t(medium_.trackSeconds.size()) : 1u;
}

std::optional<uint32_t> FakeDevice::trackStart(uint32_t track) {
    if (!isCd() || track < 1 || track > medium_.trackSeconds.size()) {
        return std::nullopt;
    }
    return format_ == tfTMSF ? MakeTMSF(track, 0, 0, 0) : trackStartMs(track);
}

std::optional<uint32_t> FakeDevice::trackRemainingMs() {
    if (!isCd()) {
        return std::nullopt;
    }
    // A position on a boundary belongs to the later track, and the end of the disc leaves 0.
    uint32_t track = 1;
    while (track < medium_.trackSeconds.size() && posMs_ >= trackStartMs(track + 1)) {
        ++track;
    }
    return trackStartMs(track + 1) - posMs_;
}

bool FakeDevice::setTimeFormat(int format) {
    // Track-based positions need tracks, so other media keep their old format.
    if (format == tfTMSF && !isCd()) {
        return false;
    }
    format_ = format;
    return true;
}

bool FakeDevice::eject() {
    log_ << QStringLiteral("eject");
    mode_ = TMPModes::mpOpen;
    return true;
}

void FakeDevice::attachDisplay(QWidget* panel) {
    display = panel;
}

bool FakeDevice::setDisplayRect(const QRect& rect) {
    displayRect = rect;
    return true;
}

void FakeDevice::advance(uint32_t ms) {
    if (mode_ != TMPModes::mpPlaying) {
        return;
    }
    const uint32_t total =
        isCd() ? trackStartMs(uint32_t(medium_.trackSeconds.size()) + 1) : medium_.lengthMs;
    posMs_ = std::min(total, posMs_ + ms);
    if (posMs_ == total) {
        // Set before notifyEnd, so a listener that asks for the mode finds the device already
        // stopped.
        mode_ = TMPModes::mpStopped;
        notifyEnd();
    }
}

FakeDeviceFactory::~FakeDeviceFactory() {
    // Devices that outlive their factory must not look it up.
    if (g_factory == this) {
        g_factory = nullptr;
    }
}

std::unique_ptr<MediaDevice> FakeDeviceFactory::open(TMPDeviceTypes type, const QString& fileName) {
    g_factory = this;
    log << QStringLiteral("open %1").arg(type == TMPDeviceTypes::dtCDAudio ? QStringLiteral("cd")
                                                                           : fileName);
    FakeMedium medium;
    if (type == TMPDeviceTypes::dtCDAudio) {
        if (!cdPresent) {
            throw EMCIDeviceError(QStringLiteral("There is no disc in the drive"));
        }
        medium = cd;
    } else {
        const auto it = media.find(fileName);
        if (it == media.end()) {
            throw EMCIDeviceError(openError);
        }
        medium = it->second;
    }
    auto device = std::make_unique<FakeDevice>(medium, log);
    if (const auto t = tags.find(fileName); t != tags.end()) {
        device->tags_ = t->second;
    }
    current = device.get();
    ++opened;
    return device;
}
