/*
 * Finds a cover picture in memory without decoding it: Id3v2Picture() sizes the tag with
 * Id3v2TagSize(), undoes the unsynchronisation, steps over an extended header and then walks the
 * frames, handing picture frames to readPictureFrame(). The walk uses string views that shrink
 * from the front, so the remaining length is checked before each read. The result owns copies of
 * its type and data and so outlives the caller's buffer. An unreadable picture frame is skipped,
 * whereas a frame size that overruns the tag ends the walk.
 */
#include "coverart.h"

#include <cstdint>

namespace platform::coverart {
namespace {

constexpr uint8_t kFrontCover = 3;

// Takes seven bits from each of four bytes: 00 00 02 01 gives 2 * 128 + 1 = 257. The caller makes
// sure that p holds four bytes.
uint32_t synchsafe(std::string_view p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v = v << 7 | (uint8_t(p[size_t(i)]) & 0x7f);
    }
    return v;
}

uint32_t be(std::string_view p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = v << 8 | uint8_t(p[size_t(i)]);
    }
    return v;
}

// Undoes the unsynchronisation scheme: every FF 00 was FF.
std::string resync(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        out += data[i];
        // Only one zero is dropped after an FF, so FF 00 00 becomes FF 00.
        if (uint8_t(data[i]) == 0xff && i + 1 < data.size() && data[i + 1] == '\0') {
            ++i;
        }
    }
    return out;
}

// Skips a terminated string in the given text encoding (0 and 3 end with
// one zero byte, the UTF-16 ones with two on an even offset); false when
// it does not end.
bool skipString(std::string_view& s, uint8_t encoding) {
    if (encoding == 1 || encoding == 2) {
        // Stepping by whole units matters: in 61 00 00 00 a bytewise search would stop at offset
        // 1, inside the letter, and leave the picture data shifted.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            if (s[i] == '\0' && s[i + 1] == '\0') {
                s.remove_prefix(i + 2);
                return true;
            }
        }
        return false;
    }
    const size_t end = s.find('\0');
    if (end == std::string_view::npos) {
        return false;
    }
    s.remove_prefix(end + 1);
    return true;
}

// The data's leading bytes outrank the stored type. Failing those, the stored type is lower-cased
// and short names are mapped, so "JPG" gives image/jpeg; another name without a slash becomes
// application/octet-stream.
std::string sniff(std::string_view data, std::string stored) {
    if (data.substr(0, 3) == "\xff\xd8\xff") {
        return "image/jpeg";
    }
    if (data.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
        return "image/png";
    }
    if (data.substr(0, 4) == "GIF8") {
        return "image/gif";
    }
    for (char& c : stored) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    if (stored == "jpg" || stored == "image/jpg") {
        return "image/jpeg";
    }
    if (stored == "png") {
        return "image/png";
    }
    if (stored.find('/') == std::string::npos) {
        return "application/octet-stream";
    }
    return stored;
}

// An APIC (or, with v22, a PIC) frame's body: its picture type and picture.
std::optional<std::pair<uint8_t, Picture>> readPictureFrame(std::string_view body, bool v22) {
    if (body.size() < 2) {
        return std::nullopt;
    }
    const uint8_t encoding = uint8_t(body[0]);
    body.remove_prefix(1);
    std::string mime;
    if (v22) {
        if (body.size() < 3) {
            return std::nullopt;
        }
        mime = std::string(body.substr(0, 3));
        body.remove_prefix(3);
    } else {
        const size_t end = body.find('\0');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        mime = std::string(body.substr(0, end));
        body.remove_prefix(end + 1);
    }
    if (body.empty()) {
        return std::nullopt;
    }
    const uint8_t type = uint8_t(body[0]);
    body.remove_prefix(1);
    if (!skipString(body, encoding) || body.empty()) {
        return std::nullopt;
    }
    Picture p{sniff(body, mime), std::string(body)};
    return std::make_pair(type, std::move(p));
}

}  // namespace

size_t Id3v2TagSize(std::string_view head) {
    if (head.size() < 10 || head.substr(0, 3) != "ID3" || uint8_t(head[3]) < 2 ||
        uint8_t(head[3]) > 4) {
        return 0;
    }
    // A size byte uses seven bits, so a set top bit means this is no valid header.
    for (int i = 6; i < 10; ++i) {
        if (uint8_t(head[size_t(i)]) & 0x80) {
            return 0;
        }
    }
    return 10 + size_t(synchsafe(head.substr(6, 4)));
}

std::optional<Picture> Id3v2Picture(std::string_view file) {
    const size_t tagSize = Id3v2TagSize(file);
    if (tagSize == 0) {
        return std::nullopt;
    }
    const int version = uint8_t(file[3]);
    const uint8_t flags = uint8_t(file[5]);
    std::string_view frames = file.substr(10, tagSize - 10);  // cut short when file is
    // frames may point into this copy, so it has to live until the walk ends.
    std::string resynced;
    // Before version 4 the scheme covers the whole tag, so it is undone before any size is read.
    // Version 4 frames are resynced one by one in the loop.
    if ((flags & 0x80) && version < 4) {
        resynced = resync(frames);
        frames = resynced;
    }
    if (flags & 0x40) {
        if (version == 2) {
            return std::nullopt;  // compressed: no scheme was ever defined
        }
        if (frames.size() < 4) {
            return std::nullopt;
        }
        // Version 3 does not count the size field itself: a stored 6 means 10 bytes to skip.
        // Version 4 counts it. The 64-bit sum cannot wrap for a huge stored size.
        const uint64_t extended =
            version == 3 ? uint64_t(be(frames, 4)) + 4 : uint64_t(synchsafe(frames));
        if (extended > frames.size()) {
            return std::nullopt;
        }
        frames.remove_prefix(size_t(extended));
    }
    const size_t idSize = version == 2 ? 3 : 4;
    const size_t headerSize = version == 2 ? 6 : 10;
    std::optional<Picture> first;
    // A zero where an id should start is padding, which ends the frames.
    while (frames.size() >= headerSize && frames[0] != '\0') {
        const std::string_view id = frames.substr(0, idSize);
        const uint32_t size = version == 2   ? be(frames.substr(3), 3)
                              : version == 3 ? be(frames.substr(4), 4)
                                             : synchsafe(frames.substr(4));
        // The loop condition keeps this subtraction from going below zero. A frame cut short ends
        // the walk, but a picture found earlier is still returned.
        if (size > frames.size() - headerSize) {
            break;
        }
        std::string_view body = frames.substr(headerSize, size);
        const uint8_t formatFlags = version == 2 ? 0 : uint8_t(frames[9]);
        // Moving on before the checks below lets each continue go straight to the next frame.
        frames.remove_prefix(headerSize + size);
        if (id != (version == 2 ? "PIC" : "APIC")) {
            continue;
        }
        std::string frameResynced;
        if (version == 3 && (formatFlags & 0xc0)) {
            continue;  // compressed or encrypted
        }
        if (version == 4) {
            if (formatFlags & 0x0c) {
                continue;  // compressed or encrypted
            }
            if (formatFlags & 0x01) {
                if (body.size() < 4) {
                    continue;
                }
                body.remove_prefix(4);  // the data length indicator
            }
            if ((formatFlags & 0x02) || (flags & 0x80)) {
                frameResynced = resync(body);
                body = frameResynced;
            }
        }
        auto picture = readPictureFrame(body, version == 2);
        if (!picture) {
            continue;
        }
        if (picture->first == kFrontCover) {
            return std::move(picture->second);
        }
        // Kept as the fallback while the walk goes on looking for a front cover.
        if (!first) {
            first = std::move(picture->second);
        }
    }
    return first;
}

std::string Extension(const std::string& mimeType) {
    if (mimeType == "image/jpeg") {
        return "jpg";
    }
    if (mimeType == "image/png") {
        return "png";
    }
    if (mimeType == "image/gif") {
        return "gif";
    }
    if (mimeType == "image/webp") {
        return "webp";
    }
    if (mimeType == "image/bmp") {
        return "bmp";
    }
    return "img";
}

}  // namespace platform::coverart
