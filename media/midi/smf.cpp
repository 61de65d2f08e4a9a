/*
 * Reads Standard MIDI File bytes into a Song and converts between its ticks and milliseconds.
 * Parse and ChannelEvents share ParseWith, which walks the chunks and hands each track to
 * parseTrack; every track adds to the same Song, so tempos, programs and the last tick cover the
 * whole file. SequenceName walks the chunks by itself and stops at the first track. Reader does
 * the bounds-checked reading inside a track, and a bad length or a cut-off event ends the parse
 * with nullopt. UnwrapRmid belongs before these, since they expect data to begin with the MThd
 * header.
 */
#include "smf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace platform::smf {
namespace {

// Ticks beyond this are refused: the player counts ticks in an int.
constexpr uint64_t kMaxTick = std::numeric_limits<int32_t>::max();
// Tempo changes kept; a file with more is not a song.
constexpr size_t kMaxTempos = 1u << 20;

// The casts to unsigned char matter: a plain char may be signed, and a byte such as 0x80 would
// otherwise spread its sign over the higher bits. The caller checks that four bytes are there.
uint32_t be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

uint16_t be16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] << 8 | u[1]);
}

// RIFF chunk sizes are little-endian, unlike those in the MIDI data, so only UnwrapRmid uses this.
uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[3]) << 24 | uint32_t(u[2]) << 16 | uint32_t(u[1]) << 8 | u[0];
}

// A cursor over one track's bytes. pos_ never passes data_.size(), which keeps the subtraction in
// skip from wrapping. It views the caller's buffer and copies nothing.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool atEnd() const { return pos_ >= data_.size(); }
    std::optional<uint8_t> byte() {
        if (atEnd()) {
            return std::nullopt;
        }
        return uint8_t(data_[pos_++]);
    }
    // A variable-length quantity of at most four bytes.
    std::optional<uint32_t> varlen() {
        // Each byte gives seven bits, the highest first, and a set top bit says that another
        // follows: 0x81 0x48 gives 1 << 7 | 0x48 = 200. A fourth byte that still has its top bit
        // set makes the quantity invalid.
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto b = byte();
            if (!b) {
                return std::nullopt;
            }
            value = value << 7 | (*b & 0x7f);
            if (!(*b & 0x80)) {
                return value;
            }
        }
        return std::nullopt;
    }
    bool skip(uint64_t n) {
        // Compared with what is left rather than as pos_ + n, which could wrap for a large n. On
        // failure the position stays where it was.
        if (n > data_.size() - pos_) {
            return false;
        }
        pos_ += size_t(n);
        return true;
    }
    const char* here() const { return data_.data() + pos_; }

private:
    std::string_view data_;
    size_t pos_ = 0;
};

// One track chunk's events; false when the track is malformed. With
// events, its channel messages are added to them, at most most of them.
bool parseTrack(std::string_view track, Song& song, std::vector<ChannelEvent>* events = nullptr,
                size_t most = 0) {
    Reader r(track);
    uint64_t tick = 0;
    // The last channel status, reused when an event starts with a data byte (below 0x80). Zero
    // means there is none to reuse.
    uint8_t running = 0;
    while (!r.atEnd()) {
        const auto delta = r.varlen();
        if (!delta) {
            return false;
        }
        // A delta has at most 28 bits and tick is checked after every step, so this sum cannot
        // overflow.
        tick += *delta;
        if (tick > kMaxTick) {
            return false;
        }
        const auto first = r.byte();
        if (!first) {
            return false;
        }
        uint8_t status = *first;
        bool haveFirstData = false;
        if (status < 0x80) {
            if (!running) {
                return false;
            }
            status = running;
            // The byte just read was no status but the message's first data byte, so the loop
            // below must not read that one again.
            haveFirstData = true;
        }
        if (status == 0xff) {
            const auto type = r.byte();
            const auto len = r.varlen();
            if (!type || !len) {
                return false;
            }
            // Taken before skip moves the reader on; the payload may be used only once skip has
            // shown that all of it is in the track.
            const char* payload = r.here();
            if (!r.skip(*len)) {
                return false;
            }
            if (*type == 0x51) {
                if (*len != 3) {
                    return false;
                }
                const auto* u = reinterpret_cast<const unsigned char*>(payload);
                // Microseconds per quarter note in three big-endian bytes: 0x07 0xa1 0x20 is
                // 500000, or 120 bpm. Zero is refused because msToTicks divides by the tempo.
                const uint32_t tempo = uint32_t(u[0]) << 16 | uint32_t(u[1]) << 8 | u[2];
                if (tempo == 0 || song.tempos.size() >= kMaxTempos) {
                    return false;
                }
                song.tempos.push_back({tick, tempo});
            } else if (*type == 0x2f) {
                // The end marker's own delta counts, so silence written before it is part of the
                // song's length. Bytes after it in the chunk are ignored.
                song.lastTick = std::max(song.lastTick, tick);
                return true;
            }
        } else if (status == 0xf0 || status == 0xf7) {
            const auto len = r.varlen();
            if (!len || !r.skip(*len)) {
                return false;
            }
            // A system exclusive event cancels running status, so the next channel message must
            // bring its own. Meta events leave it alone here.
            running = 0;
        } else if (status >= 0xf0) {
            return false;  // no other system message belongs in a file
        } else {
            running = status;
            const int kind = status & 0xf0;
            // Program Change and Channel Pressure carry one data byte, the other channel messages
            // two.
            const int needed = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
            // With running status the first byte is already data and the loop starts at 1;
            // otherwise it is the status, and the loop overwrites it.
            std::array<uint8_t, 2> data = {*first, 0};
            for (int i = haveFirstData ? 1 : 0; i < needed; ++i) {
                const auto b = r.byte();
                if (!b) {
                    return false;
                }
                data[size_t(i)] = *b;
            }
            if (kind == 0xc0) {
                song.programs.set(data[0] & 0x7f);
            }
            if (events) {
                // The limit covers all tracks together, as they append to one vector. Going over
                // it fails the parse instead of cutting the list short.
                if (events->size() >= most) {
                    return false;
                }
                events->push_back({tick, status, uint8_t(data[0] & 0x7f), uint8_t(data[1] & 0x7f)});
            }
        }
        song.lastTick = std::max(song.lastTick, tick);
    }
    return true;  // a track without its end marker ends with its chunk
}

// The song in data; with events, its channel messages too.
std::optional<Song> ParseWith(std::string_view data, std::vector<ChannelEvent>* events,
                              size_t most) {
    // Fourteen bytes are the id, the size field and the six header bytes read below.
    if (data.size() < 14 || data.substr(0, 4) != "MThd") {
        return std::nullopt;
    }
    const uint32_t headerSize = be32(data.data() + 4);
    // A longer header is accepted and its extra bytes are skipped. The check also keeps pos within
    // data, so the subtractions in the loop cannot wrap.
    if (headerSize < 6 || headerSize > data.size() - 8) {
        return std::nullopt;
    }
    Song song;
    song.format = be16(data.data() + 8);
    song.tracks = be16(data.data() + 10);
    const uint16_t division = be16(data.data() + 12);
    // A set top bit in the division means SMPTE time, which has no ticks per quarter. Zero is
    // refused because the tick conversion divides by it.
    if (song.format > 2 || song.tracks == 0 || (division & 0x8000) || division == 0) {
        return std::nullopt;
    }
    song.ticksPerQuarter = division;

    size_t pos = 8 + headerSize;
    unsigned found = 0;
    while (found < song.tracks) {
        if (data.size() - pos < 8) {
            return std::nullopt;
        }
        const std::string_view id = data.substr(pos, 4);
        const uint32_t size = be32(data.data() + pos + 4);
        pos += 8;
        if (size > data.size() - pos) {
            return std::nullopt;
        }
        // Chunks of other kinds are stepped over and do not count towards the tracks the header
        // promises.
        if (id == "MTrk") {
            if (!parseTrack(data.substr(pos, size), song, events, most)) {
                return std::nullopt;
            }
            ++found;
        }
        pos += size;
    }
    // Tracks are read one after another, so their tempo changes arrive out of order, and both
    // conversions need them ascending. The stable sort lets the one read last win on a shared
    // tick.
    std::stable_sort(song.tempos.begin(), song.tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    if (song.lengthMs() > double(std::numeric_limits<uint32_t>::max())) {
        return std::nullopt;
    }
    return song;
}

}  // namespace

// Adds up the stretches between tempo changes, each at the tempo then in force. With 480 ticks per
// quarter and a change to 250000 at tick 480, tick 960 is 500 + 250 = 750 ms.
double Song::ticksToMs(uint64_t tick) const {
    double ms = 0;
    uint64_t at = 0;
    uint32_t tempo = 500000;
    for (const TempoChange& t : tempos) {
        if (t.tick >= tick) {
            break;
        }
        ms += double(t.tick - at) * tempo / ticksPerQuarter / 1000.0;
        at = t.tick;
        tempo = t.microsecondsPerQuarter;
    }
    return ms + double(tick - at) * tempo / ticksPerQuarter / 1000.0;
}

// The inverse walk. In the same song 600 ms uses up the first 500 ms, and the other 100 ms are 192
// ticks at the new tempo, giving tick 672. Times before the start give 0, those past the end
// lastTick.
uint64_t Song::msToTicks(double ms) const {
    if (ms <= 0) {
        return 0;
    }
    double done = 0;
    uint64_t at = 0;
    uint32_t tempo = 500000;
    for (const TempoChange& t : tempos) {
        const double span = double(t.tick - at) * tempo / ticksPerQuarter / 1000.0;
        if (done + span > ms) {
            break;
        }
        done += span;
        at = t.tick;
        tempo = t.microsecondsPerQuarter;
    }
    const double ticks = double(at) + (ms - done) * 1000.0 * ticksPerQuarter / tempo;
    return std::min<uint64_t>(uint64_t(std::llround(ticks)), lastTick);
}

std::string_view UnwrapRmid(std::string_view file) {
    if (file.size() < 12 || file.substr(0, 4) != "RIFF") {
        return file;
    }
    if (file.substr(8, 4) != "RMID") {
        return {};
    }
    size_t pos = 12;
    while (file.size() - pos >= 8) {
        const std::string_view id = file.substr(pos, 4);
        const uint32_t size = le32(file.data() + pos + 4);
        pos += 8;
        if (size > file.size() - pos) {
            return {};
        }
        if (id == "data") {
            return file.substr(pos, size);
        }
        // RIFF chunks are padded to an even size, and the pad byte is not in size. The check after
        // it keeps file.size() - pos from wrapping in the loop condition.
        pos += size + (size & 1);
        if (pos > file.size()) {
            return {};
        }
    }
    return {};
}

std::optional<Song> Parse(std::string_view data) {
    return ParseWith(data, nullptr, 0);
}

std::optional<std::vector<ChannelEvent>> ChannelEvents(std::string_view data, size_t most) {
    std::vector<ChannelEvent> events;
    if (!ParseWith(data, &events, most)) {
        return std::nullopt;
    }
    // Events were gathered track by track. On a shared tick the stable sort keeps the earlier
    // track's events first and each track's own order.
    std::stable_sort(events.begin(), events.end(),
                     [](const ChannelEvent& a, const ChannelEvent& b) { return a.tick < b.tick; });
    return events;
}

// Walks events as parseTrack does but keeps no ticks and checks nothing after the name, so a name
// may come from a file that Parse refuses.
std::optional<std::string> SequenceName(std::string_view data) {
    if (data.size() < 14 || data.substr(0, 4) != "MThd") {
        return std::nullopt;
    }
    const uint32_t headerSize = be32(data.data() + 4);
    if (headerSize < 6 || headerSize > data.size() - 8) {
        return std::nullopt;
    }
    size_t pos = 8 + headerSize;
    while (data.size() - pos >= 8) {
        const std::string_view id = data.substr(pos, 4);
        const uint32_t size = be32(data.data() + pos + 4);
        pos += 8;
        if (size > data.size() - pos) {
            return std::nullopt;
        }
        if (id != "MTrk") {
            pos += size;
            continue;
        }
        Reader r(data.substr(pos, size));
        uint8_t running = 0;
        while (!r.atEnd()) {
            const auto delta = r.varlen();
            const auto first = r.byte();
            if (!delta || !first) {
                return std::nullopt;
            }
            uint8_t status = *first;
            int have = 0;
            if (status < 0x80) {
                if (!running) {
                    return std::nullopt;
                }
                status = running;
                have = 1;
            }
            if (status == 0xff) {
                const auto type = r.byte();
                const auto len = r.varlen();
                if (!type || !len) {
                    return std::nullopt;
                }
                const char* payload = r.here();
                if (!r.skip(*len)) {
                    return std::nullopt;
                }
                if (*type == 0x03) {
                    // A name of length zero gives an empty string, not nullopt.
                    return std::string(payload, *len);
                }
                if (*type == 0x2f) {
                    return std::nullopt;
                }
            } else if (status == 0xf0 || status == 0xf7) {
                const auto len = r.varlen();
                if (!len || !r.skip(*len)) {
                    return std::nullopt;
                }
                running = 0;
            } else if (status > 0xf0) {
                return std::nullopt;
            } else {
                running = status;
                const int kind = status & 0xf0;
                // Under running status one data byte is already consumed; have is then 1 and at
                // least one is needed, so the difference cannot wrap.
                if (!r.skip(uint64_t((kind == 0xc0 || kind == 0xd0) ? 1 : 2) - uint64_t(have))) {
                    return std::nullopt;
                }
            }
        }
        return std::nullopt;  // only the first track names the song
    }
    return std::nullopt;
}

}  // namespace platform::smf
