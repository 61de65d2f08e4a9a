#include "voices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace platform::smf {
namespace {

constexpr int kBlockFrames = 64;  // FluidSynth renders and takes events in blocks of this
// Beyond the longest release: a short note lasts FluidSynth's shortest
// note, and a voice that ends frees its place a block or two later.
constexpr double kLingerMs = 50;
// Events FluidSynth queues, at most: for a voice it starts, for a voice a
// message changes (a controller, the pitch wheel, pressure) or releases.
constexpr size_t kEventsPerStart = 96;
constexpr size_t kEventsPerChange = 4;
constexpr size_t kQueuePerVoice = 64;  // FluidSynth's queue: this many events a voice
constexpr uint8_t kSustain = 64;
constexpr uint8_t kSostenuto = 66;
constexpr uint8_t kNrpnLsb = 98;
constexpr uint8_t kNrpnMsb = 99;

// In one tick: pedals going down first, then Note Offs, then Note Ons, then
// the rest, so that a note is held or sounds the longest it could.
int Order(const ChannelEvent& e) {
    const int kind = e.status & 0xf0;
    const bool pedal = kind == 0xb0 && (e.data1 == kSustain || e.data1 == kSostenuto);
    if (pedal && e.data2 >= 64) {
        return 0;
    }
    if (kind == 0x80 || (kind == 0x90 && e.data2 == 0)) {
        return 1;
    }
    if (kind == 0x90) {
        return 2;
    }
    return 3;
}

}  // namespace

size_t VoicesNeeded(const Song& song, const std::vector<ChannelEvent>& events,
                    const FontVoices& font, int rate) {
    if (font.voicesPerNote == 0 || rate <= 0) {
        return 0;
    }
    std::vector<ChannelEvent> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChannelEvent& a, const ChannelEvent& b) {
                         return a.tick != b.tick ? a.tick < b.tick : Order(a) < Order(b);
                     });
    const double release = font.releaseMs + kLingerMs;
    // Ticks to milliseconds along the tempo map, as the ticks go up.
    size_t tempo = 0;
    double tempoMs = 0;
    uint64_t tempoTick = 0;
    uint32_t microseconds = 500000;
    auto toMs = [&](uint64_t tick) {
        while (tempo < song.tempos.size() && song.tempos[tempo].tick <= tick) {
            tempoMs += double(song.tempos[tempo].tick - tempoTick) * microseconds /
                       song.ticksPerQuarter / 1000.0;
            tempoTick = song.tempos[tempo].tick;
            microseconds = song.tempos[tempo].microsecondsPerQuarter;
            ++tempo;
        }
        return tempoMs + double(tick - tempoTick) * microseconds / song.ticksPerQuarter / 1000.0;
    };

    struct Channel {
        bool sustain = false;
        bool sostenuto = false;
        std::array<size_t, 128> sounding{};  // notes on each key
        size_t held = 0;                     // released while a pedal holds them
    };
    std::array<Channel, 16> channels;
    std::vector<std::pair<double, int>> edges;         // (ms, +1 start / -1 end)
    std::map<uint64_t, std::array<size_t, 3>> blocks;  // starts, changes, releases

    for (const ChannelEvent& e : sorted) {
        const double ms = toMs(e.tick);
        Channel& ch = channels[e.status & 0x0f];
        const int kind = e.status & 0xf0;
        auto& block = blocks[uint64_t(ms * rate / 1000.0 / kBlockFrames)];
        if (kind == 0x90 && e.data2 > 0) {
            ++ch.sounding[e.data1];
            edges.emplace_back(ms, +1);
            ++block[0];
        } else if (kind == 0x80 || kind == 0x90) {
            const size_t released = ch.sounding[e.data1];
            if (ch.sustain || ch.sostenuto) {
                ch.held += released;
            } else {
                edges.insert(edges.end(), released, {ms + release, -1});
            }
            block[2] += released;
            ch.sounding[e.data1] = 0;
        } else if (kind == 0xb0 && (e.data1 == kNrpnLsb || e.data1 == kNrpnMsb)) {
            return 0;
        } else if (kind == 0xb0 && (e.data1 == kSustain || e.data1 == kSostenuto)) {
            (e.data1 == kSustain ? ch.sustain : ch.sostenuto) = e.data2 >= 64;
            if (!ch.sustain && !ch.sostenuto) {
                edges.insert(edges.end(), ch.held, {ms + release, -1});
                block[2] += ch.held;
                ch.held = 0;
            }
            ++block[1];
        } else if (kind != 0xc0) {
            ++block[1];
        }
    }
    // Notes still sounding or held at the end have no end.

    std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    size_t notes = 0;
    size_t most = 0;
    for (const auto& [ms, step] : edges) {
        (void)ms;
        notes = step > 0 ? notes + 1 : notes - 1;
        most = std::max(most, notes);
    }
    const size_t voices = most * font.voicesPerNote;
    size_t queue = 0;
    for (const auto& [index, counts] : blocks) {
        (void)index;
        const size_t queued = counts[0] * font.voicesPerNote * kEventsPerStart +
                              counts[1] * voices * kEventsPerChange +
                              counts[2] * font.voicesPerNote * kEventsPerChange;
        queue = std::max(queue, (queued + kQueuePerVoice - 1) / kQueuePerVoice);
    }
    return std::max(voices, queue);
}

}  // namespace platform::smf
