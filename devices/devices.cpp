#include "devices.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "cd/cddevice.h"
#include "media/mediacontent.h"
#include "media/mediafile.h"
#include "media/mediaformats.h"
#include "media/midi/mididevice.h"
#include "media/mpv/libmpv.h"
#include "media/mpv/mpvdevice.h"
#include "media/sound/decoders.h"
#include "media/sound/soundengine.h"
#include "system/errors.h"
#include "system/paths.h"

namespace platform {
namespace {

// The engine's sound, and a type the table doesn't know, go to the engine.
bool ForTheEngine(const MediaFormat* format) {
    return !format || format->device == FormatDevice::Engine;
}

// The files whose open is prepared ahead: the engine's and MIDI.
bool Prepared(const MediaFormat* format) {
    return ForTheEngine(format) || format->device == FormatDevice::Midi;
}

// The extension's device refused what the content gives to another.
void LogRefusal(const QString& fileName, const EMCIDeviceError& refused, MediaContent content) {
    const QString reason = refused.cause().isEmpty() ? refused.message() : refused.cause();
    const QByteArray line = QStringLiteral(
                                "orvids-media-player: %1 is not what its name says "
                                "(%2); it holds %3\n")
                                .arg(fileName, reason, QLatin1String(MediaContentName(content)))
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

class SystemDevices : public MediaDeviceFactory {
public:
    // The device the extension names first; when it refuses the file, what
    // the file begins with decides: MIDI, the sound engine, and libmpv
    // last, whose refusal is the one raised.
    std::unique_ptr<MediaDevice> open(TMPDeviceTypes type, const QString& fileName) override {
        // The first open takes the preparation or drops it, whatever it opens.
        hinted_ = true;
        // libmpv loaded ahead stays only with a handle the open made.
        struct DropAhead {
            bool ahead;
            ~DropAhead() {
                if (ahead) {
                    DropLibmpvPreload();
                }
            }
        } const dropAhead{std::exchange(libmpvAhead_, false)};
        std::shared_ptr<PreparedSoundOpen> prepared = std::move(prepared_);
        if (type == TMPDeviceTypes::dtCDAudio) {
            return OpenCDAudioDevice();
        }
        const MediaFormat* format = FindMediaFormat(LowerFileExt(fileName));
        const bool midiNamed = format && format->device == FormatDevice::Midi;
        if (!Prepared(format)) {
            prepared.reset();
        }
        std::shared_ptr<PreparedSoundOpen> preparedMidi;
        if (midiNamed) {
            preparedMidi = std::move(prepared);
        }
        // One deadline for the whole open, the other devices tried included.
        const QDeadlineTimer deadline(kMediaOpenTimeoutMs);
        std::optional<MediaContent> content;
        bool forTheEngine = ForTheEngine(format);
        if (midiNamed) {
            try {
                return OpenMidiDevice(fileName, deadline, std::move(preparedMidi));
            } catch (const EMCIDeviceError& refused) {
                content = SniffMediaFile(CheckMediaFile(fileName, deadline), deadline);
                if (*content == MediaContent::Midi || *content == MediaContent::Unknown) {
                    throw;  // a MIDI file, or nothing another device would know
                }
                LogRefusal(fileName, refused, *content);
                forTheEngine = EngineDecodes(*content);
            }
        }
        if (forTheEngine) {
            MediaContent seen = MediaContent::Unknown;
            if (auto device =
                    OpenSoundEngineDevice(fileName, deadline, std::move(prepared), {}, &seen)) {
                return device;
            }
            content = seen;
            if (seen == MediaContent::Midi && !midiNamed) {
                return OpenMidiDevice(fileName, deadline);
            }
        }
        try {
            return OpenMpvDevice(fileName, deadline);
        } catch (const EMCIDeviceError&) {
            if (midiNamed) {
                throw;
            }
            if (!content) {
                content = SniffMediaFile(CheckMediaFile(fileName, deadline), deadline);
            }
            if (*content != MediaContent::Midi) {
                throw;
            }
        }
        return OpenMidiDevice(fileName, deadline);  // MIDI named as a video
    }

    // The engine's files and MIDI: libmpv is not prepared.
    void prepare(const QString& fileName) override {
        if (hinted_ || fileName.isEmpty()) {
            return;
        }
        hinted_ = true;
        const MediaFormat* format = FindMediaFormat(LowerFileExt(fileName));
        if (format && format->device == FormatDevice::Midi) {
            prepared_ = PrepareMidiOpen(fileName);
        } else if (ForTheEngine(format)) {
            prepared_ = PrepareSoundEngineOpen(fileName, {}, true);
        } else if (format && format->device == FormatDevice::Mpv) {
            PreloadLibmpv();
            libmpvAhead_ = true;
        }
    }

private:
    bool hinted_ = false;       // a hint, or an open, has come: no more hints count
    bool libmpvAhead_ = false;  // libmpv was loaded ahead for the first open
    std::shared_ptr<PreparedSoundOpen> prepared_;
};

}  // namespace

std::unique_ptr<MediaDeviceFactory> CreateSystemDevices() {
    return std::make_unique<SystemDevices>();
}

}  // namespace platform
