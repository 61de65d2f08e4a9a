#pragma once
// Checked reads for the container readers (containerpictures.h): every
// length is checked against what is left of the bytes or the file before
// anything is read or set aside, and a read past either throws Malformed.
#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "media/tags/tagreader.h"

namespace platform::checked {

// A file that is not what it claims to be, or ends before it should.
class Malformed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Little-endian fields from bytes in memory.
class Bytes {
public:
    explicit Bytes(QByteArray bytes, qint64 at = 0, qint64 end = -1)
        : bytes_(std::move(bytes)), at_(at), end_(end < 0 ? bytes_.size() : end) {
        if (at_ < 0 || at_ > end_ || end_ > bytes_.size()) {
            throw Malformed("out of bounds");
        }
    }
    qint64 pos() const { return at_; }
    qint64 left() const { return end_ - at_; }
    void skip(qint64 n) {
        need(n);
        at_ += n;
    }
    uint64_t le(int n) {
        need(n);
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) {
            v = (v << 8) | uint8_t(bytes_[qsizetype(at_ + i)]);
        }
        at_ += n;
        return v;
    }
    uint8_t byte() { return uint8_t(le(1)); }
    QByteArray take(qint64 n) {
        need(n);
        QByteArray out = bytes_.mid(qsizetype(at_), qsizetype(n));
        at_ += n;
        return out;
    }

private:
    void need(qint64 n) const {
        if (n < 0 || n > left()) {
            throw Malformed("cut short");
        }
    }
    QByteArray bytes_;  // shared with the caller's, not copied
    qint64 at_;
    qint64 end_;
};

// A file read at checked positions.
class File {
public:
    explicit File(QIODevice& device) : device_(device), size_(device.size()) {}
    qint64 size() const { return size_; }
    qint64 pos() const { return at_; }
    void seek(qint64 at) {
        if (at < 0 || at > size_) {
            throw Malformed("out of bounds");
        }
        at_ = at;
    }
    // Exactly n bytes from the position, which moves past them.
    QByteArray read(qint64 n) {
        QByteArray out = peek(n);
        if (out.size() != n) {
            throw Malformed("cut short");
        }
        at_ += n;
        return out;
    }
    // At most n bytes from the position, which stays.
    QByteArray peek(qint64 n) {
        if (n < 0 || n > qint64(kMaxTagReadBytes)) {
            throw Malformed("too large");
        }
        n = std::min(n, size_ - at_);
        if (device_.pos() != at_ && !device_.seek(at_)) {
            throw Malformed("seek failed");
        }
        QByteArray out = device_.read(n);
        if (out.size() != n) {
            throw Malformed("read failed");
        }
        return out;
    }

private:
    QIODevice& device_;
    qint64 size_;
    qint64 at_ = 0;
};

}  // namespace platform::checked
