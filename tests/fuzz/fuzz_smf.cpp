// libFuzzer target for the Standard MIDI File reader: any bytes, as a plain
// SMF or inside RIFF RMID, must be refused or give a sane tempo map.
// tests/fuzz/run_corpus.cpp runs the same checks over a corpus without libFuzzer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "media/midi/smf.h"

namespace {

void check(std::string_view bytes) {
    const std::string_view smf = platform::smf::UnwrapRmid(bytes);
    if (smf.data() && !smf.empty() &&
        (smf.data() < bytes.data() || smf.data() + smf.size() > bytes.data() + bytes.size())) {
        std::abort();  // the data chunk lies outside the file
    }
    const auto song = platform::smf::Parse(smf);
    if (!song) {
        return;
    }
    const double length = song->lengthMs();
    if (!std::isfinite(length) || length < 0 || song->ticksPerQuarter == 0) {
        std::abort();
    }
    for (size_t i = 1; i < song->tempos.size(); ++i) {
        if (song->tempos[i - 1].tick > song->tempos[i].tick) {
            std::abort();
        }
    }
    // Milliseconds and ticks convert back within a tick, and never past the end.
    for (uint64_t tick : {uint64_t(0), song->lastTick / 3, song->lastTick / 2, song->lastTick}) {
        const uint64_t back = song->msToTicks(song->ticksToMs(tick));
        if (back > song->lastTick || (back > tick ? back - tick : tick - back) > 1) {
            std::abort();
        }
    }
    if (song->msToTicks(length + 1e6) != song->lastTick) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
