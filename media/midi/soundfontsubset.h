#pragma once
// A SoundFont 2 file cut down to the presets a song can select: the
// presets of the programs it names (in every bank, so that a bank select
// and FluidSynth's fallbacks to bank 0 or to the drum kit find what they
// would in the whole font), their instruments and the headers of the
// samples those use. The sample data is the font's own, at the same place
// in its chunk, so nothing heard changes; only what the synthesizer holds
// of the font shrinks. It reads outside files: every read is bounds-checked,
// and a font whose structure is not plainly regular is refused (nullopt),
// for the caller to load whole. Pure C++, any thread.
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sf2 {

// A stretch of the cut-down file: bytes held here, or size bytes of the
// font file from offset.
struct Piece {
    std::string bytes;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool fromFont = false;
};

// What a cut keeps, and what its presets give a note.
struct Kept {
    size_t presets = 0;  // kept, of
    size_t fontPresets = 0;
    // The most voices a Note On starts (the most zones of a preset and its
    // instrument that one key and velocity fall in), 0 when a modulator of
    // the font can lengthen a release; the longest release of any of them.
    size_t voicesPerNote = 0;
    double releaseMs = 0;
};

struct Subset {
    std::vector<Piece> pieces;
    uint64_t size = 0;
    Kept kept;
};

// Reads size bytes at offset of the font into out; false when it cannot.
using ReadAt = std::function<bool(uint64_t offset, char* out, size_t size)>;

// The font of fontSize bytes that read gives, cut down to the presets of
// programs and of program 0 (every channel's preset before a Program Change).
std::optional<Subset> MakeSubset(uint64_t fontSize, const ReadAt& read,
                                 const std::bitset<128>& programs);

// The preset data (the contents of the "pdta" list) cut down the same way;
// nullopt when it is not regular.
std::optional<std::string> SubsetPresetData(std::string_view pdta, const std::bitset<128>& programs,
                                            Kept* kept = nullptr);

}  // namespace platform::sf2
