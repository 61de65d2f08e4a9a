// libFuzzer target for the sound font's cut: any bytes, as a font's preset
// data or as a whole font, must be refused or cut into preset data that is
// itself regular and cuts again to the same, and into pieces that lie
// inside the font and add up to the cut file's size.
// tests/fuzz/run_corpus.cpp runs the same checks over a corpus without libFuzzer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/midi/soundfontsubset.h"

namespace {

void check(std::string_view bytes) {
    // The programs wanted: those the first byte names, and program 0.
    std::bitset<128> programs;
    if (!bytes.empty()) {
        programs.set(uint8_t(bytes[0]) & 0x7f);
    }
    platform::sf2::Kept kept;
    if (const auto cut = platform::sf2::SubsetPresetData(bytes, programs, &kept)) {
        platform::sf2::Kept again;
        const auto twice = platform::sf2::SubsetPresetData(*cut, programs, &again);
        if (!twice || *twice != *cut || again.presets != kept.presets ||
            kept.presets > kept.fontPresets || kept.presets == 0) {
            std::abort();
        }
    }
    const auto read = [bytes](uint64_t offset, char* out, size_t size) {
        if (offset > bytes.size() || size > bytes.size() - offset) {
            return false;
        }
        std::memcpy(out, bytes.data() + offset, size);
        return true;
    };
    if (const auto subset = platform::sf2::MakeSubset(bytes.size(), read, programs)) {
        uint64_t size = 0;
        for (const platform::sf2::Piece& piece : subset->pieces) {
            if (piece.fromFont
                    ? piece.offset > bytes.size() || piece.size > bytes.size() - piece.offset
                    : piece.size != piece.bytes.size()) {
                std::abort();
            }
            size += piece.size;
        }
        if (size != subset->size) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
