#include "mididevice.h"

#include <fluidsynth.h>

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "media/mediafile.h"
#include "media/midi/libfluidsynth.h"
#include "media/midi/smf.h"
#include "media/midi/songsoundfont.h"
#include "media/midi/voices.h"
#include "media/sound/audiooutput.h"
#include "media/sound/soundengine.h"
#include "system/boundedread.h"
#include "system/errors.h"

namespace platform {
namespace {

constexpr qint64 kMaxMidiFileBytes = 64 * 1024 * 1024;

// FluidSynth's own gain: the output's volume does the rest.
constexpr double kGain = 0.2;

const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

// fluidsynth prints its warnings on stderr; the player keeps only errors.
void QuietFluidLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
}

// The synthesizer as a source of sound: its player runs on the samples
// rendered, so the song plays at the pace the output takes them.
class SynthSource : public PcmSource {
public:
    SynthSource(QByteArray smf, smf::Song song) : smf_(std::move(smf)), song_(std::move(song)) {
        frames_ = uint64_t(std::llround(song_.lengthMs() * kRate / 1000.0));
    }

    ~SynthSource() override {
        dropPlayer();
        if (synth_) {
            delete_fluid_synth(synth_);
        }
        if (settings_) {
            delete_fluid_settings(settings_);
        }
    }

    SynthSource(const SynthSource&) = delete;
    SynthSource& operator=(const SynthSource&) = delete;

    // Builds the synthesizer; raises on failure.
    void start() {
        if (const std::string& failure = LibfluidsynthFailure(); !failure.empty()) {
            throw EMCIDeviceError(texts::kMediaDriverFailed, QString::fromStdString(failure));
        }
        QuietFluidLog();
        settings_ = new_fluid_settings();
        if (!settings_) {
            throw EMCIDeviceError(texts::kMediaDriverFailed);
        }
        fluid_settings_setint(settings_, "synth.threadsafe-api", 1);
        fluid_settings_setnum(settings_, "synth.sample-rate", double(kRate));
        fluid_settings_setnum(settings_, "synth.gain", kGain);
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        // Only the samples of the presets the song selects are read, when it
        // selects them, and those of a preset no channel holds any more go.
        fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
        // Only the presets the song can select are loaded: the rest of the
        // font's structure would be most of what the synthesizer holds.
        int font = FLUID_FAILED;
        for (const char* path : kSoundFonts) {
            if (!QFile::exists(QString::fromLatin1(path))) {
                continue;
            }
            soundFont_.cut(path, song_.programs);
            fluid_settings_setint(settings_, "synth.polyphony", polyphony());
            synth_ = new_fluid_synth(settings_);
            if (!synth_) {
                throw EMCIDeviceError(texts::kMediaDriverFailed);
            }
            font = soundFont_.load(synth_, settings_, path);
            if (font != FLUID_FAILED) {
                break;
            }
            delete_fluid_synth(synth_);
            synth_ = nullptr;
        }
        if (font == FLUID_FAILED) {
            throw EMCIDeviceError(texts::kMidiNoSoundFont,
                                  QStringLiteral("no sound font in /usr/share/sounds/sf2"));
        }
        if (!seek(0)) {
            throw EMCIDeviceError(texts::kMediaDriverFailed, QStringLiteral("no MIDI player"));
        }
    }

    int rate() const override { return kRate; }
    int channels() const override { return 2; }
    uint64_t frames() const override { return frames_; }

    size_t read(float* out, size_t count) override {
        if (!player_ || rendered_ >= frames_) {
            return 0;
        }
        const auto n = int(std::min<uint64_t>(count, frames_ - rendered_));
        if (fluid_synth_write_float(synth_, n, out, 0, 2, out, 1, 2) != FLUID_OK) {
            return 0;
        }
        rendered_ += uint64_t(n);
        return size_t(n);
    }

    // A new player from the tick of that frame, the notes of the old one silenced.
    bool seek(uint64_t frame) override {
        dropPlayer();
        player_ = new_fluid_player(synth_);
        if (!player_ ||
            fluid_player_add_mem(player_, smf_.constData(), size_t(smf_.size())) != FLUID_OK) {
            dropPlayer();
            return false;
        }
        const uint64_t tick = song_.msToTicks(double(frame) * 1000.0 / kRate);
        if (tick > 0) {
            fluid_player_seek(player_, int(tick));
        }
        if (fluid_player_play(player_) != FLUID_OK) {
            dropPlayer();
            return false;
        }
        rendered_ = frame;
        return true;
    }

private:
    static constexpr int kRate = 44100;
    // FluidSynth's own number of voices, and the fewest a song is given.
    static constexpr int kMostVoices = 256;
    static constexpr int kFewestVoices = 32;
    static constexpr size_t kMostEvents = 1u << 20;

    // As many voices as the song can sound at once from the cut font
    // (voices.h), so none is ever taken from a sounding note and what is
    // heard is what FluidSynth's own number gives; that number when the
    // song needs more or cannot tell. Each voice and its share of the
    // event queue hold some 10 KiB.
    int polyphony() const {
        if (!soundFont_.kept().voicesPerNote) {
            return kMostVoices;
        }
        const auto events = smf::ChannelEvents(
            std::string_view(smf_.constData(), size_t(smf_.size())), kMostEvents);
        if (!events) {
            return kMostVoices;
        }
        const smf::FontVoices font{soundFont_.kept().voicesPerNote, soundFont_.kept().releaseMs};
        const size_t needed = smf::VoicesNeeded(song_, *events, font, kRate);
        if (needed == 0 || needed >= size_t(kMostVoices)) {
            return kMostVoices;
        }
        return std::max(int(needed), kFewestVoices);
    }

    void dropPlayer() {
        if (!player_) {
            return;
        }
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
        fluid_synth_all_sounds_off(synth_, -1);
    }

    QByteArray smf_;
    smf::Song song_;
    uint64_t frames_ = 0;
    uint64_t rendered_ = 0;
    // Deleted after the synthesizer, which reads it while it lives.
    SongSoundFont soundFont_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
};

MediaTags SongTags(std::string_view smf) {
    MediaTags tags;
    if (const auto name = smf::SequenceName(smf)) {
        // Names are stored as bytes: UTF-8 when they read as such, else Latin-1.
        const QByteArray bytes = QByteArray::fromStdString(*name);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        tags.title = (utf8.hasError() ? QString::fromLatin1(bytes) : text).trimmed();
    }
    return tags;
}

// The synthesizer for the song in the file at path, with its tags, as it
// blocks: the read, the parse and the sound font's load. Any thread;
// raises EMCIDeviceError.
std::unique_ptr<PcmSource> OpenSynthesizer(const QString& path, MediaTags& tags) {
    const MediaFileBytes read = ReadMediaFile(path, kMaxMidiFileBytes + 1);
    const QString tooLarge =
        path + QStringLiteral(": larger than %1 MiB").arg(kMaxMidiFileBytes >> 20);
    if (read.size > kMaxMidiFileBytes) {
        throw EMCIDeviceError(texts::kMidiFileInvalid, tooLarge);
    }
    const QByteArray& raw = read.bytes;
    if (raw.size() > kMaxMidiFileBytes) {
        throw EMCIDeviceError(texts::kMidiFileInvalid, tooLarge);
    }
    const std::string_view smfData =
        smf::UnwrapRmid(std::string_view(raw.constData(), size_t(raw.size())));
    std::optional<smf::Song> song = smf::Parse(smfData);
    if (!song) {
        throw EMCIDeviceError(texts::kMidiFileInvalid, path + QStringLiteral(": not a MIDI file"));
    }
    auto source = std::make_unique<SynthSource>(
        QByteArray(smfData.data(), qsizetype(smfData.size())), std::move(*song));
    source->start();
    tags = SongTags(smfData);
    return source;
}

}  // namespace

std::shared_ptr<PreparedSoundOpen> PrepareMidiOpen(const QString& fileName) {
    return PrepareSoundEngineOpen(fileName, OpenSynthesizer, true);
}

std::unique_ptr<MediaDevice> OpenMidiDevice(const QString& fileName, const QDeadlineTimer& deadline,
                                            std::shared_ptr<PreparedSoundOpen> prepared) {
    std::unique_ptr<MediaDevice> device =
        OpenSoundEngineDevice(fileName, deadline, std::move(prepared), OpenSynthesizer);
    if (!device) {
        throw EMCIDeviceError(texts::kMidiFileInvalid, fileName);
    }
    return device;
}

}  // namespace platform
