/*
 * Turns the text of a CUE sheet or a TOC file into one table of tracks, each with its first frame
 * and the frame after its last. The two readers share only the SheetTrack list, the mm:ss:ff
 * parser and Table(), which makes the closing range checks and numbers the tracks. The CUE reader
 * goes line by line, collects starts and works out the lengths afterwards from the file's size.
 * The TOC reader cuts the text into tokens and adds up lengths as it goes, so a track's start is
 * known once the track before it is complete. Any refusal drops the whole sheet.
 */
#include "discsheet.h"

#include <QList>
#include <array>
#include <limits>
#include <string_view>

namespace platform {
namespace {

constexpr uint32_t kMaxTracks = 99;
constexpr int64_t kSamplesPerFrame = 588;
// One sector of audio: 588 samples of 4 bytes each make 2352.
constexpr int64_t kAudioFrameBytes = 2352;
// The most frames a table may reach: beyond any disc, within DiscTrack's int32_t.
constexpr int64_t kMaxFrames = std::numeric_limits<int32_t>::max();

// One track as a sheet gives it: its start and length in frames.
struct SheetTrack {
    // In frames; -1 until the CUE reader meets the track's INDEX 01. TOC tracks get theirs at
    // once.
    int64_t start = -1;
    int64_t frames = 0;
    // What one frame of this track takes up in the data file. It turns byte counts into frames and
    // differs between tracks of a mixed disc.
    int64_t sectorBytes = kAudioFrameBytes;
    bool audio = true;
};

// The bound on length matters as much as the digits: the callers convert the word without checking
// for overflow, and rely on this having refused an empty, signed or overlong one.
bool AllDigits(const QByteArray& word, int most) {
    if (word.isEmpty() || word.size() > most) {
        return false;
    }
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// mm:ss:ff (75 frames a second) as frames.
std::optional<int64_t> Msf(const QByteArray& word) {
    // split() keeps empty parts, so "1::2" also has three; the empty one is refused by AllDigits
    // below.
    const QList<QByteArray> parts = word.split(':');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    std::array<int64_t, 3> v{};
    for (int i = 0; i < 3; ++i) {
        // Minutes may take four digits, the others two. The largest time, 9999:59:74, is 44999999
        // frames, well within int32_t.
        if (!AllDigits(parts[i], i == 0 ? 4 : 2)) {
            return std::nullopt;
        }
        v[size_t(i)] = parts[i].toLongLong();
    }
    if (v[1] >= 60 || v[2] >= 75) {
        return std::nullopt;
    }
    // For example 01:02:03 is (1 * 60 + 2) * 75 + 3 = 4653 frames.
    return (v[0] * 60 + v[1]) * 75 + v[2];
}

// The table of tracks laid end to end from their starts and lengths.
std::optional<std::vector<DiscTrack>> Table(const std::vector<SheetTrack>& tracks, uint32_t first) {
    // The size is checked before the sum, so the sum cannot wrap. Two tracks from number 98 pass
    // as 98 and 99; three do not.
    if (tracks.empty() || tracks.size() > kMaxTracks || first < 1 ||
        first + tracks.size() - 1 > kMaxTracks) {
        return std::nullopt;
    }
    std::vector<DiscTrack> table;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const SheetTrack& t = tracks[i];
        // Compared by subtraction so that nothing overflows; t.frames is known to be at least 1 by
        // then. This is also where a track that got no data at all is refused, for both readers.
        if (t.start < 0 || t.frames < 1 || t.start > kMaxFrames - t.frames) {
            return std::nullopt;
        }
        table.push_back(
            {first + uint32_t(i), int32_t(t.start), int32_t(t.start + t.frames), t.audio});
    }
    return table;
}

// ---- CUE sheets

struct CueMode {
    std::string_view name;
    int64_t sectorBytes;
    bool audio;
};
constexpr std::array<CueMode, 8> kCueModes{{{"AUDIO", 2352, true},
                                            {"CDG", 2448, false},
                                            {"MODE1/2048", 2048, false},
                                            {"MODE1/2352", 2352, false},
                                            {"MODE2/2336", 2336, false},
                                            {"MODE2/2352", 2352, false},
                                            {"CDI/2336", 2336, false},
                                            {"CDI/2352", 2352, false}}};

// The words of a line; a quoted word (a file's name) keeps its spaces.
std::vector<QByteArray> Words(const QByteArray& line) {
    std::vector<QByteArray> words;
    qsizetype i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '"') {
            const qsizetype end = line.indexOf('"', i + 1);
            // A quote left open takes the rest of the line; i then stands past the end and the
            // loop stops.
            const qsizetype stop = end < 0 ? line.size() : end;
            words.push_back(line.mid(i + 1, stop - i - 1));
            i = stop + 1;
        } else {
            // A quote inside an unquoted word does not end it, only a blank does.
            qsizetype end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' &&
                   line[end] != '\r') {
                ++end;
            }
            words.push_back(line.mid(i, end - i));
            i = end;
        }
    }
    return words;
}

}  // namespace

// Works in two passes: the lines give each track's start and sector size, then the starts and the
// file's size give the lengths. Keywords and modes match in either case, and lines with other
// keywords are passed over.
std::optional<std::vector<DiscTrack>> ReadCueSheet(const QByteArray& sheet,
                                                   const SheetFileSize& fileSize) {
    // Also tells whether a FILE line has been read: TRACK needs one before it, and a second FILE
    // is refused.
    std::optional<int64_t> fileBytes;
    std::vector<SheetTrack> tracks;
    uint32_t first = 0;
    for (const QByteArray& line : sheet.split('\n')) {
        const std::vector<QByteArray> words = Words(line);
        if (words.empty()) {
            continue;
        }
        const QByteArray keyword = words[0].toUpper();
        if (keyword == "FILE") {
            // One data file: a second would start where the first ends.
            if (fileBytes || words.size() < 2) {
                return std::nullopt;
            }
            fileBytes = fileSize(words[1]);
            if (!fileBytes || *fileBytes < 0) {
                return std::nullopt;
            }
        } else if (keyword == "TRACK") {
            if (!fileBytes || words.size() < 3 || !AllDigits(words[1], 2)) {
                return std::nullopt;
            }
            const auto number = uint32_t(words[1].toUInt());
            // The first track may have a number other than 1, and the rest must follow on: after
            // tracks 3 and 4 comes 5. A first number of 0 gets through here and is refused by
            // Table().
            if (tracks.empty()) {
                first = number;
            } else if (number != first + tracks.size() || tracks.back().start < 0) {
                return std::nullopt;
            }
            const QByteArray mode = words[2].toUpper();
            const CueMode* found = nullptr;
            for (const CueMode& m : kCueModes) {
                if (mode == QByteArray(m.name.data(), qsizetype(m.name.size()))) {
                    found = &m;
                }
            }
            if (!found) {
                return std::nullopt;
            }
            tracks.push_back({-1, 0, found->sectorBytes, found->audio});
        } else if (keyword == "INDEX") {
            if (tracks.empty() || words.size() < 3 || !AllDigits(words[1], 2)) {
                return std::nullopt;
            }
            const std::optional<int64_t> at = Msf(words[2]);
            if (!at) {
                return std::nullopt;
            }
            // Only INDEX 01 sets the start. Other indexes have their time checked and dropped, so
            // the frames between a track's INDEX 00 and its INDEX 01 count to the track before. A
            // second INDEX 01 is refused.
            if (words[1].toInt() == 1) {
                if (tracks.back().start >= 0) {
                    return std::nullopt;
                }
                tracks.back().start = *at;
            }
        } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
            if (tracks.empty() || words.size() < 2 || !Msf(words[1])) {
                return std::nullopt;
            }
        }
        // CD-Text, REM, FLAGS, ISRC, CATALOG and the like name no sector.
    }
    // Checking the last track is enough: each earlier one was checked when the next TRACK line
    // came.
    if (tracks.empty() || tracks.back().start < 0) {
        return std::nullopt;
    }
    // Each track runs to the next one's start; the file's bytes before a
    // track's start are those of the tracks before it (the first track's
    // own before its start), and the last runs to the file's end.
    int64_t bytes = tracks.front().start * tracks.front().sectorBytes;
    // Starts that do not rise give a length below 1 and are refused. Frames are turned into bytes
    // track by track because sector sizes may differ.
    for (size_t i = 0; i + 1 < tracks.size(); ++i) {
        tracks[i].frames = tracks[i + 1].start - tracks[i].start;
        if (tracks[i].frames < 1) {
            return std::nullopt;
        }
        bytes += tracks[i].frames * tracks[i].sectorBytes;
    }
    SheetTrack& last = tracks.back();
    if (bytes > *fileBytes) {
        return std::nullopt;
    }
    // For example, a MODE1/2048 track at 0 and an AUDIO track at 00:04:00 (frame 300) in a file of
    // 1320000 bytes: the first takes 300 * 2048 = 614400, leaving 705600 / 2352 = 300 frames. A
    // part of a sector at the end is dropped; with less than one sector left the length is 0 and
    // Table() refuses it.
    last.frames = (*fileBytes - bytes) / last.sectorBytes;
    return Table(tracks, first);
}

namespace {

// ---- TOC files

struct TocMode {
    std::string_view name;
    int64_t sectorBytes;
    bool audio;
};
constexpr std::array<TocMode, 9> kTocModes{{{"AUDIO", 2352, true},
                                            {"MODE0", 2336, false},
                                            {"MODE1", 2048, false},
                                            {"MODE1_RAW", 2352, false},
                                            {"MODE2", 2336, false},
                                            {"MODE2_FORM1", 2048, false},
                                            {"MODE2_FORM2", 2324, false},
                                            {"MODE2_FORM_MIX", 2336, false},
                                            {"MODE2_RAW", 2352, false}}};

// The case must match, unlike in a CUE sheet. The result points into the constant table, so it
// stays valid.
const TocMode* FindTocMode(const QByteArray& word) {
    for (const TocMode& m : kTocModes) {
        if (word == QByteArray(m.name.data(), qsizetype(m.name.size()))) {
            return &m;
        }
    }
    return nullptr;
}

struct Token {
    QByteArray text;
    // Keeps a string apart from a keyword or brace with the same text: a quoted "}" closes no
    // block, and a file's name must be quoted.
    bool quoted = false;
};

// Words, quoted strings (a backslash keeps the next character) and braces;
// comments (// to the end of the line) are dropped. Nothing when a string
// is left open.
std::optional<std::vector<Token>> Tokens(const QByteArray& text) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            // Stops at the line's end, which the next round skips as a blank. A // inside a word
            // starts no comment, as it is looked for only where a token begins.
            while (i < n && text[i] != '\n') {
                ++i;
            }
        } else if (c == '"') {
            QByteArray s;
            ++i;
            while (i < n && text[i] != '"') {
                // Steps over the backslash so that the next character is taken as it is, even a
                // quote. A backslash that ends the text is kept, but the string is then open and
                // refused.
                if (text[i] == '\\' && i + 1 < n) {
                    ++i;
                }
                s.append(text[i]);
                ++i;
            }
            if (i >= n) {
                return std::nullopt;
            }
            ++i;
            tokens.push_back({s, true});
        } else if (c == '{' || c == '}') {
            tokens.push_back({QByteArray(1, c), false});
            ++i;
        } else {
            qsizetype end = i;
            while (end < n && !QByteArrayView(" \t\r\n{}\"").contains(text[end])) {
                ++end;
            }
            tokens.push_back({text.mid(i, end - i), false});
            i = end;
        }
    }
    return tokens;
}

// A length or an offset: mm:ss:ff, or a count of samples (588 a frame).
std::optional<int64_t> TocFrames(const Token& token) {
    if (token.quoted) {
        return std::nullopt;
    }
    if (AllDigits(token.text, 12)) {
        // Part of a frame is dropped: 1176 samples are 2 frames, 1175 are 1. Twelve digits at most
        // come to about 1.7 thousand million frames, below kMaxFrames.
        return token.text.toLongLong() / kSamplesPerFrame;
    }
    return Msf(token.text);
}

// Walks the tokens once, from front to back, with at_ as its only position. The helpers move it
// past what they accept; a failure ends the reading, so nothing is ever put back.
class TocReader {
public:
    TocReader(std::vector<Token> tokens, const SheetFileSize& fileSize)
        : tokens_(std::move(tokens)), fileSize_(fileSize) {}

    std::optional<std::vector<DiscTrack>> read() {
        // Each item() takes at least one token, so the loop ends. A sheet without tracks is
        // refused by Table().
        while (at_ < tokens_.size()) {
            if (!item()) {
                return std::nullopt;
            }
        }
        return Table(tracks_, 1);
    }

private:
    bool more() const { return at_ < tokens_.size(); }
    // Only to be called when more() holds.
    const Token& peek() const { return tokens_[at_]; }
    bool next(const char* word) const { return more() && !peek().quoted && peek().text == word; }

    // A { ... } block, braces nested.
    bool skipBlock() {
        if (!next("{")) {
            return false;
        }
        // Counts the open braces: for { a { b } } the depth goes 1, 2, 1, 0. Running out of tokens
        // first is a failure.
        int depth = 0;
        while (more()) {
            const Token& t = tokens_[at_++];
            if (!t.quoted && t.text == "{") {
                ++depth;
            } else if (!t.quoted && t.text == "}" && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    std::optional<int64_t> frames() {
        if (!more()) {
            return std::nullopt;
        }
        // The token is used up even when it is no length, so where a length is optional the
        // callers look with TocFrames(peek()) first.
        return TocFrames(tokens_[at_++]);
    }

    std::optional<QByteArray> name() {
        if (!more() || !peek().quoted) {
            return std::nullopt;
        }
        return tokens_[at_++].text;
    }

    bool add(int64_t length) {
        // Written as a subtraction so the sum cannot overflow. It bounds one track only; Table()
        // checks where the track ends on the disc.
        if (tracks_.empty() || length < 0 || length > kMaxFrames - tracks_.back().frames) {
            return false;
        }
        tracks_.back().frames += length;
        return true;
    }

    bool item() {
        const Token token = tokens_[at_++];
        if (token.quoted) {
            return false;
        }
        const QByteArray& word = token.text;
        // The disc's type is accepted only before the first track.
        if (word == "CD_DA" || word == "CD_ROM" || word == "CD_ROM_XA" || word == "CD_I") {
            return tracks_.empty();
        }
        if (word == "CATALOG" || word == "ISRC") {
            return name().has_value();
        }
        if (word == "CD_TEXT") {
            return skipBlock();
        }
        if (word == "TRACK") {
            const TocMode* mode = more() ? FindTocMode(tokens_[at_++].text) : nullptr;
            if (!mode || tracks_.size() == kMaxTracks) {
                return false;
            }
            if (next("RW") || next("RW_RAW")) {
                ++at_;
            }
            // The track before has its full length by now, since add() only ever extends the last
            // one.
            const int64_t start =
                tracks_.empty() ? 0 : tracks_.back().start + tracks_.back().frames;
            tracks_.push_back({start, 0, mode->sectorBytes, mode->audio});
            return true;
        }
        // Every statement from here on belongs to a track.
        if (tracks_.empty()) {
            return false;
        }
        if (word == "NO") {
            if (!next("COPY") && !next("PRE_EMPHASIS")) {
                return false;
            }
            ++at_;
            return true;
        }
        if (word == "COPY" || word == "PRE_EMPHASIS" || word == "TWO_CHANNEL_AUDIO" ||
            word == "FOUR_CHANNEL_AUDIO") {
            return true;
        }
        if (word == "SILENCE") {
            const std::optional<int64_t> length = frames();
            return length && add(*length);
        }
        if (word == "ZERO") {
            // The mode and the subchannel word are optional and stand before the length, so they
            // have to be stepped over first.
            if (more() && FindTocMode(peek().text)) {
                ++at_;
            }
            if (next("RW") || next("RW_RAW")) {
                ++at_;
            }
            const std::optional<int64_t> length = frames();
            return length && add(*length);
        }
        if (word == "FILE" || word == "AUDIOFILE") {
            const std::optional<QByteArray> file = name();
            const std::optional<int64_t> start = file ? frames() : std::nullopt;
            if (!start) {
                return false;
            }
            // The length is optional: a token that does not read as one is left for the next item.
            if (more() && TocFrames(peek())) {
                return add(*frames());
            }
            // To the end of the file.
            const std::optional<int64_t> bytes = fileSize_(*file);
            if (!bytes || *bytes / kAudioFrameBytes < *start) {
                return false;
            }
            // A file of 2352000 bytes holds 1000 frames; from frame 100 on, 900 are added.
            return add(*bytes / kAudioFrameBytes - *start);
        }
        if (word == "DATAFILE") {
            const std::optional<QByteArray> file = name();
            if (!file) {
                return false;
            }
            int64_t offset = 0;
            // An optional #offset, in bytes, comes before the optional length.
            if (more() && !peek().quoted && peek().text.startsWith('#')) {
                const QByteArray digits = tokens_[at_++].text.mid(1);
                if (!AllDigits(digits, 15)) {
                    return false;
                }
                offset = digits.toLongLong();
            }
            if (more() && TocFrames(peek())) {
                return add(*frames());
            }
            const std::optional<int64_t> bytes = fileSize_(*file);
            if (!bytes || *bytes < offset) {
                return false;
            }
            // Counted in the track's own sector size: with 2048 bytes a sector, a file of 206848
            // bytes read from offset 2048 gives 100 frames.
            return add((*bytes - offset) / tracks_.back().sectorBytes);
        }
        if (word == "FIFO") {
            const std::optional<int64_t> length = name() ? frames() : std::nullopt;
            return length && add(*length);
        }
        if (word == "START") {
            if (more() && TocFrames(peek())) {
                ++at_;
            }
            return true;
        }
        if (word == "PREGAP" || word == "INDEX") {
            return frames().has_value();
        }
        // An unknown word refuses the sheet, where the CUE reader passes over one: line ends are
        // gone from the tokens, so there is no telling where its statement stops.
        return false;
    }

    std::vector<Token> tokens_;
    // A reference, so the caller's function has to outlive the reader.
    const SheetFileSize& fileSize_;
    size_t at_ = 0;
    std::vector<SheetTrack> tracks_;
};

}  // namespace

std::optional<std::vector<DiscTrack>> ReadTocFile(const QByteArray& toc,
                                                  const SheetFileSize& fileSize) {
    std::optional<std::vector<Token>> tokens = Tokens(toc);
    if (!tokens) {
        return std::nullopt;
    }
    return TocReader(std::move(*tokens), fileSize).read();
}

}  // namespace platform
