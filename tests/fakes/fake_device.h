#pragma once
// A media device for tests: a medium of a given length whose clock the test
// moves, with optional CD tracks (TMSF), refusing seeks outside the medium
// like the real devices. FakeDeviceFactory opens them and records requests.
#include <QRect>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "media/mediadevice.h"

class QWidget;

struct FakeMedium {
    uint32_t lengthMs = 10000;
    bool video = false;
    bool canEject = false;
    // CD tracks as lengths in seconds; non-empty makes a TMSF medium.
    std::vector<uint32_t> trackSeconds;
};

class FakeDevice : public MediaDevice {
public:
    FakeDevice(const FakeMedium& medium, QStringList& log);
    ~FakeDevice() override;

    bool canEject() const override { return medium_.canEject; }
    bool hasVideo() const override { return medium_.video; }
    bool play() override;
    bool playFrom(uint32_t position) override;
    bool stop() override;
    bool pause() override;
    bool resume() override;
    bool seek(int64_t position) override;
    bool seekToStart() override;
    bool seekToEnd() override;
    std::optional<uint32_t> position() override;
    std::optional<uint32_t> length() override;
    std::optional<TMPModes> mode() override { return mode_; }
    std::optional<uint32_t> tracks() override;
    std::optional<uint32_t> trackStart(uint32_t track) override;
    std::optional<uint32_t> trackRemainingMs() override;
    int timeFormat() const override { return format_; }
    bool setTimeFormat(int format) override;
    bool eject() override;
    void attachDisplay(QWidget* panel) override;
    bool setDisplayRect(const QRect& rect) override;
    MediaTags tags() const override { return tags_; }
    bool setVolume(double volume) override {
        volume_ = volume;
        return true;
    }
    std::optional<double> volume() override { return volume_; }

    // Moves the medium's clock; a playing medium stops at its end, and
    // says so when it reaches it.
    void advance(uint32_t ms);
    uint32_t positionMs() const { return posMs_; }
    void setMode(TMPModes mode) { mode_ = mode; }
    // The desktop's mixer sets the output's volume.
    void mixerSetsVolume(double volume) {
        volume_ = volume;
        notifyVolumeChanged(volume);
    }

    QWidget* display = nullptr;
    QRect displayRect;

private:
    bool isCd() const { return !medium_.trackSeconds.empty(); }
    uint32_t toUnits(uint32_t ms) const;
    std::optional<uint32_t> fromUnits(int64_t units) const;
    uint32_t trackStartMs(uint32_t track) const;

    FakeMedium medium_;
    QStringList& log_;
    uint32_t posMs_ = 0;
    TMPModes mode_ = TMPModes::mpStopped;
    int format_;
    double volume_ = 1.0;

public:
    MediaTags tags_;
};

class FakeDeviceFactory : public MediaDeviceFactory {
public:
    ~FakeDeviceFactory() override;
    std::unique_ptr<MediaDevice> open(TMPDeviceTypes type, const QString& fileName) override;

    // Media by file name; a name not listed fails to open with openError.
    std::map<QString, FakeMedium> media;
    std::map<QString, MediaTags> tags;  // what the files' tags say, by file name
    FakeMedium cd;                      // what dtCDAudio opens
    bool cdPresent = true;
    QString openError = QStringLiteral("The file is not a valid media file");
    QStringList log;                // "open <name>", "play", "seek 1200", ...
    FakeDevice* current = nullptr;  // the device opened last, while it lives
    int opened = 0;
};
