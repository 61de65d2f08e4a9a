#pragma once
// The sound font as one song needs it: the font at a path loaded into a
// synthesizer cut down to the presets of the programs the song selects
// (soundfontsubset.h), through file callbacks that read the cut-down
// structure from memory and the samples from the font itself; the whole
// font, as FluidSynth reads it, when it cannot be cut. The synthesizer
// reads the samples of a preset again whenever a channel selects it, so
// the font stays readable until the synthesizer is deleted: delete this
// after it. Any thread.
#include <bitset>
#include <memory>
#include <string>

#include "media/midi/soundfontsubset.h"

// FluidSynth's types, as fluidsynth.h names them.
using fluid_synth_t = struct _fluid_synth_t;
using fluid_settings_t = struct _fluid_hashtable_t;

namespace platform {

class SongSoundFont {
public:
    SongSoundFont() = default;
    ~SongSoundFont();
    SongSoundFont(const SongSoundFont&) = delete;
    SongSoundFont& operator=(const SongSoundFont&) = delete;

    // Cuts the font at path down to programs, ahead of its load; false
    // when it cannot be cut, and the load takes it whole.
    bool cut(const char* path, const std::bitset<128>& programs);

    // Loads the font into synth, which has none yet: the one cut for this
    // path, else the whole font. The font's id, or FLUID_FAILED (-1).
    int load(fluid_synth_t* synth, fluid_settings_t* settings, const char* path);

    // Whether the font loaded was cut, and what the cut kept.
    bool isCut() const { return !name_.empty(); }
    const sf2::Kept& kept() const { return kept_; }

private:
    std::string path_;  // of the font cut
    std::shared_ptr<const void> cut_;
    std::string name_;  // the cut font's name, by which the callbacks find it
    sf2::Kept kept_;
};

}  // namespace platform
