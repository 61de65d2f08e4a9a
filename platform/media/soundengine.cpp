/*
 * Plays sound files by joining a decoder, an audio output and a SoundStream behind the media
 * device interface. OpenSoundEngineDevice checks the file, opens decoder, tags and output through
 * AwayFromWindows, and hands them to MakeSoundDevice, whose device forwards transport calls to the
 * stream. The stream counts in frames and callers in milliseconds, so the device converts both
 * ways with the stream's rate. A null result means that no decoder took the file, while running
 * out of time raises EMCIDeviceError.
 */
#include "soundengine.h"

#include <QDeadlineTimer>
#include <algorithm>

#include "platform/errors.h"
#include "platform/freedmemory.h"
#include "platform/media/mediafile.h"
#include "platform/media/mpegdecoder.h"
#include "platform/media/sndfiledecoder.h"
#include "platform/media/soundstream.h"
#include "platform/media/tagreader.h"
#include "platform/openwait.h"
#include "platform/paths.h"

namespace platform {
namespace {

// The scan of a 4-hour MP3 takes under a second; a file system that does
// not answer is given up on after this.
constexpr int kOpenTimeoutMs = 15000;

// The match is exact, so the extension must come with its dot and in lower case, as OpenDecoder
// passes it.
bool IsMpegExtension(const QString& ext) {
    for (const char* mpeg : {".mp3", ".mp2", ".mp1", ".mpa"}) {
        if (ext == QLatin1String(mpeg)) {
            return true;
        }
    }
    return false;
}

// A decoder of the engine for the file, or null. Any thread.
std::unique_ptr<PcmSource> OpenDecoder(const QString& path) {
    QString failure;
    // These extensions go to the MPEG decoder alone; its refusal is final and libsndfile is not
    // tried.
    if (IsMpegExtension(LowerFileExt(path))) {
        return OpenMpegDecoder(path, &failure);
    }
    if (auto decoder = OpenSndfileDecoder(path, &failure)) {
        return decoder;
    }
    // MPEG frames inside a WAV file.
    if (LowerFileExt(path) == QLatin1String(".wav")) {
        return OpenMpegDecoder(path, &failure);
    }
    return nullptr;
}

class SoundDevice : public FileMediaDevice {
public:
    SoundDevice(std::unique_ptr<PcmSource> source, std::unique_ptr<AudioOutput> output,
                MediaTags tags)
        : tags_(std::move(tags)) {
        // The end callback holds a bare pointer to this device, so the stream must not call it
        // after the device is gone.
        stream_ = SoundStream::Start(std::move(source), std::move(output), [this] { notifyEnd(); });
        rate_ = uint64_t(stream_->rate());
        // Rounded down to whole milliseconds: 100000 frames at 44100 Hz give 2267.
        lengthMs_ = uint32_t(std::min<uint64_t>(stream_->frames() * 1000 / rate_, UINT32_MAX));
    }

    // The stream is shared, so dropping this reference alone would not end it if another holder
    // remained; hence close comes first. Memory is returned last, once the reference is gone.
    ~SoundDevice() override {
        stream_->close();
        stream_.reset();
        ReturnFreedMemory();
    }

    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    bool hasVideo() const override { return false; }

    bool play() override {
        stream_->play();
        return true;
    }
    bool playFrom(uint32_t position) override { return seek(position) && play(); }
    bool stop() override {
        stream_->stop();
        return true;
    }
    bool pause() override {
        stream_->pause();
        return true;
    }
    bool resume() override {
        if (!stream_->paused()) {
            return false;
        }
        stream_->resume();
        return true;
    }
    // At 44100 Hz, 1 ms becomes (44100 + 999) / 1000 = frame 45, which position() turns back into
    // 1; frame 44 would read as 0. Seeking to the length itself is allowed and, as that was
    // rounded down, never lands beyond the last frame count.
    bool seek(int64_t position) override {
        if (position < 0 || position > int64_t(lengthMs_)) {
            return false;
        }
        // The first frame at or after the millisecond, so that it reads back as given.
        return stream_->seek((uint64_t(position) * rate_ + 999) / 1000);
    }
    bool seekToStart() override { return seek(0); }
    bool seekToEnd() override { return seek(lengthMs_); }

    std::optional<uint32_t> position() override {
        return uint32_t(std::min<uint64_t>(stream_->position() * 1000 / rate_, lengthMs_));
    }
    std::optional<uint32_t> length() override { return lengthMs_; }
    std::optional<TMPModes> mode() override {
        if (stream_->playing()) {
            return TMPModes::mpPlaying;
        }
        return stream_->paused() ? TMPModes::mpPaused : TMPModes::mpStopped;
    }

    void attachDisplay(QWidget*) override {}
    bool setDisplayRect(const QRect&) override { return false; }

    MediaTags tags() const override { return tags_; }

    bool setVolume(double volume) override {
        stream_->setVolume(std::clamp(volume, 0.0, 1.0));
        return true;
    }
    std::optional<double> volume() override { return stream_->volume(); }

private:
    std::shared_ptr<SoundStream> stream_;
    MediaTags tags_;
    uint64_t rate_ = 1;
    uint32_t lengthMs_ = 0;
};

// What the open made away from the windows.
struct Opened {
    std::unique_ptr<PcmSource> source;
    std::unique_ptr<AudioOutput> output;
    MediaTags tags;
};

}  // namespace

std::unique_ptr<MediaDevice> MakeSoundDevice(std::unique_ptr<PcmSource> source,
                                             std::unique_ptr<AudioOutput> output, MediaTags tags) {
    return std::make_unique<SoundDevice>(std::move(source), std::move(output), std::move(tags));
}

// Starts a time limit of its own, unlike OpenSoundEngineDevice, which spends its caller's deadline
// on both the file check and the open.
std::unique_ptr<AudioOutput> OpenOutputAwayFromWindows(int rate, int channels) {
    auto opened = AwayFromWindows<std::unique_ptr<AudioOutput>>(
        QDeadlineTimer(kOpenTimeoutMs),
        [rate, channels] { return OpenAudioOutput(rate, channels); });
    if (!opened) {
        throw EMCIDeviceError(texts::kMediaOpenTimeout, QStringLiteral("the audio output"));
    }
    return std::move(*opened);
}

std::unique_ptr<MediaDevice> OpenSoundEngineDevice(const QString& fileName,
                                                   const QDeadlineTimer& deadline) {
    const QString path = CheckMediaFile(fileName, deadline);
    // The work holds its own copy of path and returns everything in one Opened, sharing no locals
    // with the waiting caller. The output is opened only after a decoder is found, since its rate
    // and channels come from there.
    auto opened = AwayFromWindows<Opened>(deadline, [path] {
        Opened made;
        made.source = OpenDecoder(path);
        if (made.source) {
            made.tags = ReadFileTags(path);
            made.output = OpenAudioOutput(made.source->rate(), made.source->channels());
        }
        return made;
    });
    if (!opened) {
        throw EMCIDeviceError(texts::kMediaOpenTimeout, path);
    }
    // Null rather than an exception, so the caller can tell an undecodable file from a timeout.
    if (!opened->source) {
        return nullptr;
    }
    return MakeSoundDevice(std::move(opened->source), std::move(opened->output),
                           std::move(opened->tags));
}

}  // namespace platform
