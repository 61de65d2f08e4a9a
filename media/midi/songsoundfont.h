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
#include <string>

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

    // Loads the font into synth, which has none yet; the font's id, or
    // FLUID_FAILED (-1). With whole, the font is loaded whole.
    int load(fluid_synth_t* synth, fluid_settings_t* settings, const char* path,
             const std::bitset<128>& programs, bool whole = false);

    // Whether the font was cut down, and how many of its presets it kept.
    bool cut() const { return !name_.empty(); }
    size_t presets() const { return presets_; }
    size_t fontPresets() const { return fontPresets_; }

private:
    std::string name_;  // the cut-down font's name, by which the callbacks find it
    size_t presets_ = 0;
    size_t fontPresets_ = 0;
};

}  // namespace platform
