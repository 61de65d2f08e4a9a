#pragma once
// Byte writers for the files the tests build by hand (MIDI, WAV, tags).
#include <QByteArray>
#include <cstdint>

namespace testbytes {

// A MIDI variable-length quantity.
inline QByteArray vlq(uint32_t v) {
    QByteArray out(1, char(v & 0x7f));
    while (v >>= 7) {
        out.prepend(char(0x80 | (v & 0x7f)));
    }
    return out;
}

// v in big-endian order, in the given number of bytes.
inline QByteArray be(uint32_t v, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) {
        out += char((v >> (8 * i)) & 0xff);
    }
    return out;
}

inline QByteArray le32(uint32_t v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        out += char((v >> (8 * i)) & 0xff);
    }
    return out;
}

inline QByteArray le16(uint16_t v) {
    return QByteArray(1, char(v & 0xff)) + char(v >> 8);
}

}  // namespace testbytes
