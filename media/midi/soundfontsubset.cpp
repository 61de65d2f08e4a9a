#include "soundfontsubset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace platform::sf2 {
namespace {

// The preset data's chunks, in the order a reader takes them, and the
// size of one record of each.
enum Chunk : size_t { kPhdr, kPbag, kPmod, kPgen, kInst, kIbag, kImod, kIgen, kShdr, kChunks };
constexpr std::array<std::string_view, kChunks> kIds = {"phdr", "pbag", "pmod", "pgen", "inst",
                                                        "ibag", "imod", "igen", "shdr"};
constexpr std::array<size_t, kChunks> kRecord = {38, 4, 10, 4, 22, 4, 10, 4, 46};

// Where a header's first bag is, and a bag's first generator and modulator.
constexpr size_t kPresetBagAt = 24;
constexpr size_t kInstBagAt = 20;
constexpr size_t kPresetNumberAt = 20;
constexpr size_t kSampleLinkAt = 42;
constexpr size_t kSampleTypeAt = 44;
constexpr uint16_t kLinkedTypes = 0x000e;  // right, left and linked samples name another
// Generators that name an instrument (in a preset zone) and a sample (in an
// instrument zone).
constexpr uint16_t kInstrumentGen = 41;
constexpr uint16_t kSampleGen = 53;

// The structure of a font is small; a chunk larger than this is refused.
constexpr uint64_t kMaxStructureBytes = 64u << 20;

uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] | u[1] << 8);
}

uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[3]) << 24 | uint32_t(u[2]) << 16 | uint32_t(u[1]) << 8 | u[0];
}

void put16(std::string& s, size_t at, size_t value) {
    s[at] = char(value & 0xff);
    s[at + 1] = char((value >> 8) & 0xff);
}

std::string le32s(uint64_t value) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[size_t(i)] = char((value >> (8 * i)) & 0xff);
    }
    return s;
}

// One chunk's records.
struct Records {
    std::string_view data;
    size_t record = 0;
    size_t count() const { return data.size() / record; }
    std::string_view at(size_t i) const { return data.substr(i * record, record); }
    uint16_t field(size_t i, size_t offset) const {
        return le16(data.data() + i * record + offset);
    }
};

// A level of the structure: headers (presets or instruments) that own
// bags, which own generators and modulators. Checks that every index runs
// up from 0 and ends where the next chunk's records do, as a reader walks
// them, so that a cut keeps each zone what it was.
struct Level {
    Records headers, bags, mods, gens;
    size_t bagAt = 0;

    size_t headerCount() const { return headers.count() - 1; }  // without the terminal one
    size_t bag(size_t header) const { return headers.field(header, bagAt); }
    size_t gen(size_t b) const { return bags.field(b, 0); }
    size_t mod(size_t b) const { return bags.field(b, 2); }

    bool regular() const {
        if (headers.count() < 1 || bags.count() < 1 || bag(0) != 0) {
            return false;
        }
        for (size_t i = 1; i < headers.count(); ++i) {
            if (bag(i) < bag(i - 1)) {
                return false;
            }
        }
        const size_t lastBag = bag(headers.count() - 1);
        if (lastBag + 1 != bags.count() || gen(0) != 0 || mod(0) != 0) {
            return false;
        }
        for (size_t b = 1; b < bags.count(); ++b) {
            if (gen(b) < gen(b - 1) || mod(b) < mod(b - 1)) {
                return false;
            }
        }
        // The terminal generator and modulator records may be missing.
        const size_t g = gen(lastBag);
        const size_t m = mod(lastBag);
        return (gens.count() == g || gens.count() == g + 1) &&
               (mods.count() == m || mods.count() == m + 1);
    }

    // Every generator of the kept headers' zones whose amount is an index
    // into the level below (oper), checked against its count.
    bool references(const std::vector<bool>& kept, uint16_t oper, size_t below,
                    std::vector<bool>& used) const {
        for (size_t h = 0; h < headerCount(); ++h) {
            if (!kept[h]) {
                continue;
            }
            for (size_t g = gen(bag(h)); g < gen(bag(h + 1)); ++g) {
                if (gens.field(g, 0) == oper) {
                    const size_t index = gens.field(g, 2);
                    if (index >= below) {
                        return false;
                    }
                    used[index] = true;
                }
            }
        }
        return true;
    }

    // The kept headers with their bags, generators and modulators, the
    // indices renumbered; a generator of oper takes its new index from
    // renumber.
    void write(const std::vector<bool>& kept, uint16_t oper, const std::vector<size_t>& renumber,
               std::array<std::string, 4>& out) const {
        std::string& h = out[0];
        std::string& b = out[1];
        std::string& m = out[2];
        std::string& g = out[3];
        auto bagRecord = [&](std::string_view original) {
            std::string record(original);
            put16(record, 0, g.size() / kRecord[kPgen]);
            put16(record, 2, m.size() / kRecord[kPmod]);
            b += record;
        };
        for (size_t i = 0; i < headerCount(); ++i) {
            if (!kept[i]) {
                continue;
            }
            std::string header(headers.at(i));
            put16(header, bagAt, b.size() / kRecord[kPbag]);
            h += header;
            for (size_t z = bag(i); z < bag(i + 1); ++z) {
                bagRecord(bags.at(z));
                for (size_t k = gen(z); k < gen(z + 1); ++k) {
                    std::string gen(gens.at(k));
                    if (gens.field(k, 0) == oper) {
                        put16(gen, 2, renumber[gens.field(k, 2)]);
                    }
                    g += gen;
                }
                for (size_t k = mod(z); k < mod(z + 1); ++k) {
                    m += mods.at(k);
                }
            }
        }
        std::string terminal(headers.at(headerCount()));
        put16(terminal, bagAt, b.size() / kRecord[kPbag]);
        h += terminal;
        const size_t lastBag = bag(headerCount());
        bagRecord(bags.at(lastBag));
        if (gens.count() > gen(lastBag)) {
            g += gens.at(gen(lastBag));
        }
        if (mods.count() > mod(lastBag)) {
            m += mods.at(mod(lastBag));
        }
    }
};

constexpr uint16_t kKeyRangeGen = 43;
constexpr uint16_t kVelRangeGen = 44;
constexpr uint16_t kReleaseGen = 38;  // the volume envelope's release, in timecents
constexpr int kShortestRelease = -12000;
constexpr int kLongestRelease = 8000;

// What a zone plays over and how long it may ring, as FluidSynth reads it:
// a key range counts only as a zone's first generator, a velocity range
// only after nothing but a key range; the release is the longest the zone
// states.
struct Zone {
    int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    bool hasRelease = false;
    int release = kShortestRelease;
    int target = -1;  // the instrument or sample it names
};

Zone ReadZone(const Level& level, size_t bag, uint16_t targetOper) {
    Zone zone;
    const size_t first = level.gen(bag);
    for (size_t g = first; g < level.gen(bag + 1); ++g) {
        const uint16_t oper = level.gens.field(g, 0);
        const char* amount = level.gens.data.data() + g * level.gens.record + 2;
        const bool firstGen = g == first;
        if (oper == kKeyRangeGen && firstGen) {
            zone.keyLo = uint8_t(amount[0]);
            zone.keyHi = uint8_t(amount[1]);
        } else if (oper == kVelRangeGen &&
                   (firstGen || (g == first + 1 && level.gens.field(first, 0) == kKeyRangeGen))) {
            zone.velLo = uint8_t(amount[0]);
            zone.velHi = uint8_t(amount[1]);
        } else if (oper == kReleaseGen) {
            const auto value = int(int16_t(le16(amount)));
            zone.release = zone.hasRelease ? std::max(zone.release, value) : value;
            zone.hasRelease = true;
        } else if (oper == targetOper && zone.target < 0) {
            zone.target = le16(amount);
        }
    }
    return zone;
}

// Whether a modulator of the zones of header h drives the release.
bool ModulatesRelease(const Level& level, size_t h) {
    for (size_t m = level.mod(level.bag(h)); m < level.mod(level.bag(h + 1)); ++m) {
        if ((level.mods.field(m, 2) & 0x7fff) == kReleaseGen) {
            return true;
        }
    }
    return false;
}

// The zones of header h that name a target; global is the longest release
// its zones without one (its global zone) give the others, or fallback.
std::vector<Zone> ReadZones(const Level& level, size_t h, uint16_t targetOper, int fallback,
                            int& global) {
    std::vector<Zone> zones;
    global = fallback;
    for (size_t b = level.bag(h); b < level.bag(h + 1); ++b) {
        const Zone zone = ReadZone(level, b, targetOper);
        if (zone.target < 0) {
            if (zone.hasRelease) {
                global = std::max(global, zone.release);
            }
        } else {
            zones.push_back(zone);
        }
    }
    return zones;
}

// What the kept presets give a note: the most zone pairs one key and
// velocity fall in, and the longest release of a pair.
void NoteVoices(const Level& presets, const Level& instruments, const std::vector<bool>& kept,
                Kept& out) {
    int longest = kShortestRelease;
    size_t most = 0;
    std::vector<uint32_t> grid(size_t(128) * 128);
    for (size_t p = 0; p < presets.headerCount(); ++p) {
        if (!kept[p]) {
            continue;
        }
        if (ModulatesRelease(presets, p)) {
            out.voicesPerNote = 0;
            return;
        }
        std::fill(grid.begin(), grid.end(), 0);
        int presetGlobal = 0;
        for (const Zone& pz : ReadZones(presets, p, kInstrumentGen, 0, presetGlobal)) {
            const auto i = size_t(pz.target);
            if (i >= instruments.headerCount()) {
                continue;
            }
            if (ModulatesRelease(instruments, i)) {
                out.voicesPerNote = 0;
                return;
            }
            const int presetRelease = std::max(presetGlobal, pz.hasRelease ? pz.release : 0);
            int instGlobal = kShortestRelease;
            for (const Zone& iz :
                 ReadZones(instruments, i, kSampleGen, kShortestRelease, instGlobal)) {
                const int keyLo = std::max(pz.keyLo, iz.keyLo);
                const int keyHi = std::min({pz.keyHi, iz.keyHi, 127});
                const int velLo = std::max(pz.velLo, iz.velLo);
                const int velHi = std::min({pz.velHi, iz.velHi, 127});
                if (keyLo > keyHi || velLo > velHi) {
                    continue;
                }
                const int instRelease = std::max(instGlobal, iz.release);
                longest = std::max(longest, std::clamp(presetRelease + instRelease,
                                                       kShortestRelease, kLongestRelease));
                for (int k = keyLo; k <= keyHi; ++k) {
                    for (int v = velLo; v <= velHi; ++v) {
                        most = std::max<size_t>(most, ++grid[size_t(k * 128 + v)]);
                    }
                }
            }
        }
    }
    out.voicesPerNote = most;
    out.releaseMs = 1000.0 * std::exp2(longest / 1200.0);
}

// New indices of the used entries, in their order.
std::vector<size_t> Renumber(const std::vector<bool>& used) {
    std::vector<size_t> out(used.size(), 0);
    size_t next = 0;
    for (size_t i = 0; i < used.size(); ++i) {
        if (used[i]) {
            out[i] = next++;
        }
    }
    return out;
}

std::string SubChunk(std::string_view id, const std::string& body) {
    return std::string(id) + le32s(body.size()) + body;
}

}  // namespace

std::optional<std::string> SubsetPresetData(std::string_view pdta, const std::bitset<128>& programs,
                                            Kept* kept) {
    std::array<Records, kChunks> chunks;
    size_t pos = 0;
    for (size_t c = 0; c < kChunks; ++c) {
        if (pdta.size() - pos < 8 || pdta.substr(pos, 4) != kIds[c]) {
            return std::nullopt;
        }
        const uint32_t size = le32(pdta.data() + pos + 4);
        pos += 8;
        if (size > pdta.size() - pos || size % kRecord[c] != 0) {
            return std::nullopt;
        }
        chunks[c] = {pdta.substr(pos, size), kRecord[c]};
        pos += size;
    }
    const Level presets{chunks[kPhdr], chunks[kPbag], chunks[kPmod], chunks[kPgen], kPresetBagAt};
    const Level instruments{chunks[kInst], chunks[kIbag], chunks[kImod], chunks[kIgen], kInstBagAt};
    const Records& samples = chunks[kShdr];
    if (!presets.regular() || !instruments.regular() || samples.count() < 1) {
        return std::nullopt;
    }

    std::bitset<128> wanted = programs;
    wanted.set(0);
    std::vector<bool> keptPresets(presets.headerCount(), false);
    size_t keptCount = 0;
    for (size_t i = 0; i < presets.headerCount(); ++i) {
        const uint16_t number = presets.headers.field(i, kPresetNumberAt);
        if (number < 128 && wanted.test(number)) {
            keptPresets[i] = true;
            ++keptCount;
        }
    }
    if (keptCount == 0) {
        return std::nullopt;
    }
    std::vector<bool> usedInstruments(instruments.headerCount(), false);
    std::vector<bool> usedSamples(samples.count() - 1, false);
    if (!presets.references(keptPresets, kInstrumentGen, instruments.headerCount(),
                            usedInstruments) ||
        !instruments.references(usedInstruments, kSampleGen, samples.count() - 1, usedSamples)) {
        return std::nullopt;
    }
    // A stereo sample's other half comes along, so its link still names it.
    const std::vector<bool> referenced = usedSamples;
    for (size_t s = 0; s < referenced.size(); ++s) {
        const size_t link = samples.field(s, kSampleLinkAt);
        if (referenced[s] && (samples.field(s, kSampleTypeAt) & kLinkedTypes) != 0 &&
            link < usedSamples.size()) {
            usedSamples[link] = true;
        }
    }

    std::array<std::string, 4> p;
    presets.write(keptPresets, kInstrumentGen, Renumber(usedInstruments), p);
    std::array<std::string, 4> i;
    instruments.write(usedInstruments, kSampleGen, Renumber(usedSamples), i);
    const std::vector<size_t> sampleIndex = Renumber(usedSamples);
    std::string shdr;
    for (size_t s = 0; s < usedSamples.size(); ++s) {
        if (usedSamples[s]) {
            std::string header(samples.at(s));
            const size_t link = samples.field(s, kSampleLinkAt);
            put16(header, kSampleLinkAt,
                  link < usedSamples.size() && usedSamples[link] ? sampleIndex[link] : 0);
            shdr += header;
        }
    }
    shdr += samples.at(samples.count() - 1);

    if (kept) {
        kept->presets = keptCount;
        kept->fontPresets = presets.headerCount();
        NoteVoices(presets, instruments, keptPresets, *kept);
    }
    return SubChunk("phdr", p[0]) + SubChunk("pbag", p[1]) + SubChunk("pmod", p[2]) +
           SubChunk("pgen", p[3]) + SubChunk("inst", i[0]) + SubChunk("ibag", i[1]) +
           SubChunk("imod", i[2]) + SubChunk("igen", i[3]) + SubChunk("shdr", shdr);
}

std::optional<Subset> MakeSubset(uint64_t fontSize, const ReadAt& read,
                                 const std::bitset<128>& programs) {
    char head[12];
    if (fontSize < 12 || !read(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "sfbk", 4) != 0 || le32(head + 4) != fontSize - 8) {
        return std::nullopt;
    }
    // The three lists a reader expects, in its order: INFO, sdta, pdta.
    struct List {
        uint64_t at = 0;    // of its "LIST"
        uint64_t size = 0;  // after the size field
    };
    std::array<List, 3> lists;
    constexpr std::array<std::string_view, 3> kLists = {"INFO", "sdta", "pdta"};
    uint64_t pos = 12;
    for (size_t l = 0; l < lists.size(); ++l) {
        char chunk[12];
        if (fontSize - pos < 12 || !read(pos, chunk, sizeof chunk) ||
            std::memcmp(chunk, "LIST", 4) != 0 || kLists[l] != std::string_view(chunk + 8, 4)) {
            return std::nullopt;
        }
        const uint64_t size = le32(chunk + 4);
        if (size < 4 || size > fontSize - pos - 8) {
            return std::nullopt;
        }
        lists[l] = {pos, size};
        pos += 8 + size;
    }
    const List& info = lists[0];
    const List& sdta = lists[1];
    const List& pdta = lists[2];
    if (info.size > kMaxStructureBytes || pdta.size > kMaxStructureBytes) {
        return std::nullopt;
    }
    std::string infoBytes(size_t(8 + info.size), '\0');
    std::string pdtaBytes(size_t(pdta.size - 4), '\0');
    if (!read(info.at, infoBytes.data(), infoBytes.size()) ||
        !read(pdta.at + 12, pdtaBytes.data(), pdtaBytes.size())) {
        return std::nullopt;
    }
    Subset subset;
    std::optional<std::string> presets = SubsetPresetData(pdtaBytes, programs, &subset.kept);
    if (!presets) {
        return std::nullopt;
    }
    pdtaBytes = {};
    const uint64_t size = 12 + infoBytes.size() + 8 + sdta.size + 12 + presets->size();
    if (size - 8 > UINT32_MAX) {
        return std::nullopt;
    }
    Piece start;
    start.bytes =
        "RIFF" + le32s(size - 8) + "sfbk" + infoBytes + "LIST" + le32s(sdta.size) + "sdta";
    start.size = start.bytes.size();
    Piece samples;
    samples.fromFont = true;
    samples.offset = sdta.at + 12;
    samples.size = sdta.size - 4;
    Piece end;
    end.bytes = "LIST" + le32s(4 + presets->size()) + "pdta" + *presets;
    end.size = end.bytes.size();
    subset.pieces = {std::move(start), samples, std::move(end)};
    subset.size = size;
    return subset;
}

}  // namespace platform::sf2
