#pragma once
// The cover picture embedded in a file's ID3v2 tag (APIC, or PIC in
// version 2.2). It reads outside files: every read is bounds-checked, and
// a tag it cannot read simply has no picture. Pure C++, any thread.
#include <optional>
#include <string>
#include <string_view>

namespace platform::coverart {

struct Picture {
    std::string mimeType;  // "image/jpeg", "image/png", ... as stored or as the data shows
    std::string data;
};

// The size of the ID3v2 tag at the start of head (its header included),
// or 0 when head does not start with one. head needs 10 bytes.
size_t Id3v2TagSize(std::string_view head);

// The tag's front cover, or its first picture when none is marked as the
// front cover. tag is the file from its start; it may be cut short.
std::optional<Picture> Id3v2Picture(std::string_view tag);

// The usual file name extension for a picture's type ("jpg", "png", ...).
std::string Extension(const std::string& mimeType);

}  // namespace platform::coverart
