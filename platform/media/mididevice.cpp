/*
 * Plays a MIDI file through FluidSynth as a media device. OpenMidiDevice checks, reads and parses
 * the file, then calls start, which must load a sound font before anything can play. Each start of
 * playback builds a new player and audio driver from the bytes in memory; pausing, stopping or
 * reaching the end frees them, while the synthesizer stays. The position is counted in
 * milliseconds from an elapsed clock, and update brings it and the mode up to date before they are
 * used.
 */
#include "mididevice.h"

#include <fluidsynth.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/boundedread.h"
#include "platform/errors.h"
#include "platform/freedmemory.h"
#include "platform/media/audiooutput.h"
#include "platform/media/libfluidsynth.h"
#include "platform/media/mediafile.h"
#include "platform/media/smf.h"

namespace platform {
namespace {

constexpr qint64 kMaxMidiFileBytes = 64 * 1024 * 1024;

// FluidSynth's own gain, the device's full volume.
constexpr double kDefaultGain = 0.2;

// Tried in this order; the first that exists and loads is used.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

// fluidsynth prints its warnings on stderr; the player keeps only errors.
void QuietFluidLog() {
    // A null handler silences its level. The handlers belong to the whole library, so setting them
    // once per process is enough.
    static std::once_flag once;
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
}

class MidiDevice : public FileMediaDevice {
public:
    MidiDevice(QByteArray smf, smf::Song song) : smf_(std::move(smf)), song_(std::move(song)) {
        // Rounded to the nearest millisecond: 2000.6 becomes 2001.
        lengthMs_ = uint32_t(std::llround(song_.lengthMs()));
        // The song ends on the clock it plays by: a timer for that moment.
        end_.setSingleShot(true);
        end_.setTimerType(Qt::PreciseTimer);
        end_.callOnTimeout([this] {
            update();
            if (mode_ == TMPModes::mpPlaying) {
                // The timer can fire slightly before clock_ reaches the end. With a length of
                // 10000 and a position of 9998, it is set again for the remaining 2 ms.
                end_.start(int(lengthMs_ - posMs_));
            } else if (posMs_ >= lengthMs_) {
                notifyEnd();
            }
        });
    }

    ~MidiDevice() override {
        // Freed in the reverse order of creation: the output and the player use the synthesizer,
        // and the synthesizer uses the settings.
        dropPlayer();
        if (synth_) {
            delete_fluid_synth(synth_);
        }
        if (settings_) {
            delete_fluid_settings(settings_);
        }
        ReturnFreedMemory();
    }

    MidiDevice(const MidiDevice&) = delete;
    MidiDevice& operator=(const MidiDevice&) = delete;

    // Builds the synthesizer and the output; raises on failure.
    void start() {
        if (const std::string& failure = LibfluidsynthFailure(); !failure.empty()) {
            throw EMCIDeviceError(texts::kMediaDriverFailed, QString::fromStdString(failure));
        }
        QuietFluidLog();
        // When a later step throws, the destructor frees what was built so far, since it accepts
        // null for either pointer.
        settings_ = new_fluid_settings();
        if (!settings_) {
            throw EMCIDeviceError(texts::kMediaDriverFailed);
        }
        // The synthesizer is used from two threads: the output's thread renders while this one
        // sets the gain or silences notes.
        fluid_settings_setint(settings_, "synth.threadsafe-api", 1);
        synth_ = new_fluid_synth(settings_);
        if (!synth_) {
            throw EMCIDeviceError(texts::kMediaDriverFailed);
        }
        // Starts as failed, so that having no font file and having none that loads end in the same
        // error.
        int font = FLUID_FAILED;
        for (const char* path : kSoundFonts) {
            if (QFile::exists(QString::fromLatin1(path))) {
                // The last argument resets the presets, so the channels take their instruments
                // from this font.
                font = fluid_synth_sfload(synth_, path, 1);
                if (font != FLUID_FAILED) {
                    break;
                }
            }
        }
        if (font == FLUID_FAILED) {
            throw EMCIDeviceError(texts::kMidiNoSoundFont,
                                  QStringLiteral("no sound font in /usr/share/sounds/sf2"));
        }
        // The player runs on the output's clock: the file output into
        // /dev/null renders in real time where there is no sound.
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        fluid_settings_setstr(settings_, "audio.file.name", "/dev/null");
        fluid_settings_setstr(settings_, "audio.file.type", "raw");
        if (SilentAudioRequested()) {
            // Replaces the whole list, so no real sound output is tried.
            drivers_ = {"file"};
        }
    }

    bool hasVideo() const override { return false; }

    MediaTags tags() const override {
        MediaTags tags;
        const auto name =
            smf::SequenceName(std::string_view(smf_.constData(), size_t(smf_.size())));
        if (name) {
            // Names are stored as bytes: UTF-8 when they read as such, else Latin-1.
            const QByteArray bytes = QByteArray::fromStdString(*name);
            QStringDecoder utf8(QStringDecoder::Utf8);
            // Building the QString runs the decoder, so hasError below speaks for these bytes. The
            // byte E9 followed by a plain letter is not valid UTF-8, and the name is then read as
            // Latin-1.
            const QString text = utf8(bytes);
            tags.title = (utf8.hasError() ? QString::fromLatin1(bytes) : text).trimmed();
        }
        return tags;
    }

    bool setVolume(double volume) override {
        // Volume 0 to 1 maps to gain 0 to 0.2, so 0.5 gives 0.1; values outside the range are held
        // to its ends.
        fluid_synth_set_gain(synth_, float(kDefaultGain * std::clamp(volume, 0.0, 1.0)));
        return true;
    }

    std::optional<double> volume() override {
        // The gain is a float: read back to the nearest millionth.
        return std::round(double(fluid_synth_get_gain(synth_)) / kDefaultGain * 1e6) / 1e6;
    }

    bool play() override {
        update();
        if (mode_ == TMPModes::mpPlaying) {
            return true;
        }
        if (posMs_ >= lengthMs_) {
            mode_ = TMPModes::mpStopped;
            return true;  // at the end there is nothing left to play
        }
        dropPlayer();
        player_ = new_fluid_player(synth_);
        if (!player_ ||
            fluid_player_add_mem(player_, smf_.constData(), size_t(smf_.size())) != FLUID_OK) {
            dropPlayer();
            return false;
        }
        // The player seeks in ticks while the device counts milliseconds. A new player already
        // stands at tick 0 and needs no seek.
        const uint64_t tick = song_.msToTicks(posMs_);
        if (tick > 0) {
            fluid_player_seek(player_, int(tick));
        }
        if (fluid_player_play(player_) != FLUID_OK || !startOutput()) {
            // The player may already be running when the output fails to open, so it is freed
            // here; mode_ has not been changed yet.
            dropPlayer();
            return false;
        }
        startMs_ = posMs_;
        clock_.start();
        mode_ = TMPModes::mpPlaying;
        // From 30000 in a song of 45000 ms the timer is set for 15000.
        end_.start(int(lengthMs_ - posMs_));
        return true;
    }

    bool playFrom(uint32_t position) override { return seek(position) && play(); }

    bool stop() override { return halt(TMPModes::mpStopped); }
    bool pause() override { return halt(TMPModes::mpPaused); }
    bool resume() override {
        if (mode_ != TMPModes::mpPaused) {
            return false;
        }
        return play();
    }

    bool seek(int64_t position) override {
        // The length itself is allowed, as seekToEnd needs it. A refused position leaves playback
        // as it was.
        if (position < 0 || position > int64_t(lengthMs_)) {
            return false;
        }
        halt(TMPModes::mpStopped);
        // Set after halt, whose update would otherwise overwrite it with the playing position. The
        // device is left stopped, so playing on takes another play.
        posMs_ = uint32_t(position);
        return true;
    }
    bool seekToStart() override { return seek(0); }
    bool seekToEnd() override { return seek(lengthMs_); }

    std::optional<uint32_t> position() override {
        update();
        return posMs_;
    }
    std::optional<uint32_t> length() override { return lengthMs_; }
    std::optional<TMPModes> mode() override {
        update();
        return mode_;
    }
    void attachDisplay(QWidget*) override {}
    bool setDisplayRect(const QRect&) override { return false; }

private:
    // While playing, the position follows the clock the player runs on;
    // at the last tick the medium has ended.
    void update() {
        if (mode_ != TMPModes::mpPlaying) {
            return;
        }
        // Started at 30000 and running for 1500 ms, the position is 31500.
        const qint64 now = startMs_ + clock_.elapsed();
        if (now >= qint64(lengthMs_)) {
            posMs_ = lengthMs_;
            end_.stop();
            dropPlayer();
            mode_ = TMPModes::mpStopped;
        } else {
            posMs_ = uint32_t(now);
        }
    }

    // Updates first, so the place reached is kept before the player goes. A pause takes effect
    // only while playing: on a stopped device, or when the song has just ended, the mode stays
    // stopped. A stop applies in every mode.
    bool halt(TMPModes mode) {
        update();
        end_.stop();
        dropPlayer();
        if (mode_ == TMPModes::mpPlaying || mode == TMPModes::mpStopped) {
            mode_ = mode;
        }
        return true;
    }

    // The first output that opens, remembered for the next Play; silence
    // when no sound output opens.
    bool startOutput() {
        // An output that fails is removed for good. If pulseaudio fails and alsa opens, the next
        // Play starts with alsa; once the list is empty, play returns false.
        while (!driver_ && !drivers_.empty()) {
            fluid_settings_setstr(settings_, "audio.driver", drivers_.front());
            driver_ = new_fluid_audio_driver(settings_, synth_);
            if (!driver_) {
                drivers_.erase(drivers_.begin());
            }
        }
        return driver_ != nullptr;
    }

    // The output goes first: once its thread has stopped nothing calls
    // into the player, which can then be freed.
    void dropPlayer() {
        if (driver_) {
            delete_fluid_audio_driver(driver_);
            driver_ = nullptr;
        }
        if (!player_) {
            return;
        }
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
        if (synth_) {
            // The synthesizer outlives the player, so notes still held would sound on at the next
            // Play. Channel -1 means all channels.
            fluid_synth_all_sounds_off(synth_, -1);
        }
    }

    QByteArray smf_;
    smf::Song song_;
    uint32_t lengthMs_ = 0;
    // While playing, this is only as recent as the last update.
    uint32_t posMs_ = 0;
    // The position at which clock_ was started.
    uint32_t startMs_ = 0;
    QElapsedTimer clock_;
    QTimer end_;
    TMPModes mode_ = TMPModes::mpStopped;

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    // Set only during playback, like driver_.
    fluid_player_t* player_ = nullptr;
    std::vector<const char*> drivers_{"pulseaudio", "alsa", "file"};
};

}  // namespace

std::unique_ptr<MediaDevice> OpenMidiDevice(const QString& fileName) {
    const QDeadlineTimer deadline(kMediaCheckTimeoutMs);
    const QString path = CheckMediaFile(fileName, deadline);
    // Read away from the windows, within the same deadline as the check.
    const MediaFileBytes read = ReadMediaFile(path, kMaxMidiFileBytes + 1, deadline);
    // The shift by 20 turns bytes into MiB: 67108864 becomes 64.
    const QString tooLarge =
        path + QStringLiteral(": larger than %1 MiB").arg(kMaxMidiFileBytes >> 20);
    if (read.size > kMaxMidiFileBytes) {
        throw EMCIDeviceError(texts::kMidiFileInvalid, tooLarge);
    }
    const QByteArray& raw = read.bytes;
    // The read may bring one byte more than the maximum, which tells a file that is too large from
    // one exactly at the limit.
    if (raw.size() > kMaxMidiFileBytes) {
        throw EMCIDeviceError(texts::kMidiFileInvalid, tooLarge);
    }
    const std::string_view smfData =
        smf::UnwrapRmid(std::string_view(raw.constData(), size_t(raw.size())));
    std::optional<smf::Song> song = smf::Parse(smfData);
    if (!song) {
        throw EMCIDeviceError(texts::kMidiFileInvalid, path + QStringLiteral(": not a MIDI file"));
    }
    // smfData only points into the bytes held by read, which end with this function, so the device
    // gets its own copy.
    auto device = std::make_unique<MidiDevice>(
        QByteArray(smfData.data(), qsizetype(smfData.size())), std::move(*song));
    // May throw; the unique_ptr then destroys the half-built device.
    device->start();
    return device;
}

}  // namespace platform
