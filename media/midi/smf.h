#pragma once
// A Standard MIDI File reader: checks the file's structure and builds its
// tempo map, so that the MIDI device can give lengths and positions in
// milliseconds. It reads outside files: every read is bounds-checked and
// nothing here raises or allocates without limit. Pure C++, any thread.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::smf {

struct TempoChange {
    uint64_t tick = 0;
    uint32_t microsecondsPerQuarter = 500000;
};

struct Song {
    uint16_t format = 0;
    uint16_t tracks = 0;
    uint16_t ticksPerQuarter = 0;
    uint64_t lastTick = 0;            // the tick of the last event of any track
    std::vector<TempoChange> tempos;  // sorted by tick; 120 bpm before the first
    std::bitset<128> programs;        // those a Program Change of any channel selects

    double ticksToMs(uint64_t tick) const;
    uint64_t msToTicks(double ms) const;
    double lengthMs() const { return ticksToMs(lastTick); }
};

// The SMF inside a RIFF "RMID" file (its "data" chunk), or the whole buffer
// when it is not RIFF. Empty when a RIFF file holds no usable data chunk.
std::string_view UnwrapRmid(std::string_view file);

// Parses a Standard MIDI File with a ticks-per-quarter division (SMPTE
// divisions are refused). Nullopt when the data is not a valid file.
std::optional<Song> Parse(std::string_view data);

// A channel message (status 0x80 to 0xef) and its data bytes, at its tick.
struct ChannelEvent {
    uint64_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// The channel messages of every track of a valid file, in tick order (a
// track's own order kept within a tick). Nullopt when the file is not
// valid or holds more than most of them.
std::optional<std::vector<ChannelEvent>> ChannelEvents(std::string_view data, size_t most);

// The song's name: the first track's first Sequence/Track Name meta event
// (type 3), as stored. Nullopt when there is none or the file is not valid
// as far as it was read.
std::optional<std::string> SequenceName(std::string_view data);

}  // namespace platform::smf
