// ASF's one-frame picture streams: the header names the video streams, the
// data packets carry each stream's media objects in fragments. A stream
// whose first object is a whole picture and that sends no second one is a
// cover. Packets are read one at a time, up to the picture's end and a few
// seconds after it, and never past twice the tag bound.
#include <QByteArray>
#include <algorithm>
#include <map>

#include "media/tags/checkedread.h"
#include "media/tags/containerpictures.h"

namespace platform {
namespace {

using checked::Bytes;
using checked::File;
using checked::Malformed;

const QByteArray kHeaderGuid("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c",
                             16);
const QByteArray kFilePropertiesGuid(
    "\xa1\xdc\xab\x8c\x47\xa9\xcf\x11\x8e\xe4\x00\xc0\x0c\x20\x53\x65", 16);
const QByteArray kStreamPropertiesGuid(
    "\x91\x07\xdc\xb7\xb7\xa9\xcf\x11\x8e\xe6\x00\xc0\x0c\x20\x53\x65", 16);
const QByteArray kVideoMediaGuid("\xc0\xef\x19\xbc\x4d\x5b\xcf\x11\xa8\xfd\x00\x80\x5f\x5c\x44\x2b",
                                 16);
const QByteArray kDataGuid("\x36\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16);

constexpr qint64 kObjectHeaderBytes = 24;  // GUID and 64-bit size
constexpr qint64 kDataHeaderBytes = 50;    // and file id, packet count, reserved
// What is read of the file's and a stream's properties: up to the packet
// sizes, up to the stream number.
constexpr qint64 kFilePropertiesBytes = 80;
constexpr qint64 kStreamPropertiesBytes = 50;
// How long after a picture's last fragment a second object of its stream
// is looked for: a video sends its next frame well within this.
constexpr uint64_t kSecondFrameWindowMs = 5000;

// A field of 0, 1, 2 or 4 bytes, as a packet's length-type bits say.
uint64_t Sized(Bytes& bytes, unsigned type) {
    static constexpr int kBytes[] = {0, 1, 2, 4};
    return bytes.le(kBytes[type & 3]);
}

// What is known of one video stream's first media object.
struct Stream {
    enum class State { Waiting, Assembling, Whole, NoPicture } state = State::Waiting;
    uint64_t object = 0;  // its media object number
    uint64_t size = 0;    // its size, as its fragments' replicated data say
    QByteArray data;
    uint64_t wholeAtMs = 0;  // send time of the packet that completed it
};

class Reader {
public:
    explicit Reader(QIODevice& device) : file_(device) {}

    ContainerPictures pictures() {
        readHeader();
        if (streams_.empty()) {
            return {};
        }
        readPackets();
        ContainerPictures out;
        out.videoIsPictures = true;
        for (const auto& [number, stream] : streams_) {
            if (stream.state == Stream::State::Whole) {
                out.pictures.push_back({false, stream.data, PictureSignatureType(stream.data)});
            } else {
                out.videoIsPictures = false;
            }
        }
        return out;
    }

private:
    // The header's objects are walked by their sizes; only the file's and
    // the streams' properties are read.
    void readHeader() {
        Bytes fields(file_.read(30));
        if (fields.take(16) != kHeaderGuid) {
            throw Malformed("not ASF");
        }
        const uint64_t size = fields.le(8);
        const uint64_t count = fields.le(4);
        if (size < 30 || size > uint64_t(file_.size())) {
            throw Malformed("header size");
        }
        const auto end = qint64(size);
        for (uint64_t i = 0; i < count && file_.pos() + kObjectHeaderBytes <= end; ++i) {
            const qint64 at = file_.pos();
            Bytes object(file_.read(kObjectHeaderBytes));
            const QByteArray guid = object.take(16);
            const uint64_t objectSize = object.le(8);
            if (objectSize < uint64_t(kObjectHeaderBytes) || objectSize > uint64_t(end - at)) {
                throw Malformed("object size");
            }
            const qint64 bodyBytes = qint64(objectSize) - kObjectHeaderBytes;
            if (guid == kFilePropertiesGuid) {
                Bytes body(file_.read(std::min<qint64>(bodyBytes, kFilePropertiesBytes)));
                readFileProperties(body);
            } else if (guid == kStreamPropertiesGuid) {
                Bytes body(file_.read(std::min<qint64>(bodyBytes, kStreamPropertiesBytes)));
                readStreamProperties(body);
            }
            file_.seek(at + qint64(objectSize));
        }
        dataAt_ = end;
    }

    void readFileProperties(Bytes& body) {
        body.skip(16 + 8 + 8);         // file id, file size, creation date
        body.skip(8 + 8 + 8 + 8 + 4);  // packet count, play and send duration, preroll, flags
        const uint64_t minimum = body.le(4);
        const uint64_t maximum = body.le(4);
        // Packets of a file have one size; a file that says otherwise is not read.
        if (minimum != maximum || minimum == 0 || minimum > kMaxTagReadBytes) {
            throw Malformed("packet size");
        }
        packetBytes_ = qint64(minimum);
    }

    void readStreamProperties(Bytes& body) {
        const QByteArray type = body.take(16);
        body.skip(16 + 8 + 4 + 4);  // error correction type, time offset, data lengths
        const unsigned number = body.le(2) & 0x7f;
        if (type == kVideoMediaGuid && number != 0) {
            streams_.try_emplace(number);
        }
    }

    void readPackets() {
        if (packetBytes_ == 0) {
            throw Malformed("no file properties");
        }
        file_.seek(dataAt_);
        Bytes data(file_.read(kDataHeaderBytes));
        if (data.take(16) != kDataGuid) {
            throw Malformed("no data object");
        }
        const uint64_t dataSize = data.le(8);
        if (dataSize < uint64_t(kDataHeaderBytes)) {
            throw Malformed("data size");
        }
        // A file cut short keeps its whole packets.
        const qint64 end = dataAt_ + qint64(std::min(dataSize, uint64_t(file_.size() - dataAt_)));
        const uint64_t budget = 2 * uint64_t(kMaxTagReadBytes);
        uint64_t read = 0;
        while (file_.pos() + packetBytes_ <= end && read + uint64_t(packetBytes_) <= budget &&
               !decided()) {
            const QByteArray packet = file_.read(packetBytes_);
            read += uint64_t(packetBytes_);
            readPacket(packet);
        }
        // A stream still being put together when the packets end is cut short.
        for (auto& [number, stream] : streams_) {
            if (stream.state == Stream::State::Assembling) {
                stream.state = Stream::State::NoPicture;
            }
        }
    }

    // Whether every stream is known to be a picture or not.
    bool decided() const {
        for (const auto& [number, stream] : streams_) {
            if (stream.state == Stream::State::Waiting ||
                stream.state == Stream::State::Assembling ||
                (stream.state == Stream::State::Whole &&
                 sendTimeMs_ < stream.wholeAtMs + kSecondFrameWindowMs)) {
                return false;
            }
        }
        return true;
    }

    void readPacket(const QByteArray& packet) {
        Bytes p(packet);
        uint8_t flags = p.byte();
        if (flags & 0x80) {  // error correction data, then the length types
            p.skip(flags & 0x0f);
            flags = p.byte();
        }
        const uint8_t properties = p.byte();
        const uint64_t length = Sized(p, flags >> 5);
        Sized(p, flags >> 1);  // sequence
        const uint64_t padding = Sized(p, flags >> 3);
        sendTimeMs_ = p.le(4);
        p.skip(2);  // duration
        // A packet shorter than the file's packet size is padded to it.
        const uint64_t used = length == 0 ? uint64_t(packet.size()) : length;
        if (used > uint64_t(packet.size()) || padding > used ||
            used - padding < uint64_t(p.pos())) {
            throw Malformed("packet length");
        }
        Bytes payloads(packet, p.pos(), qint64(used - padding));
        if (flags & 0x01) {
            const uint8_t payloadFlags = payloads.byte();
            const int count = payloadFlags & 0x3f;
            for (int i = 0; i < count; ++i) {
                readPayload(payloads, properties, payloadFlags >> 6, true);
            }
        } else {
            readPayload(payloads, properties, 0, false);
        }
    }

    void readPayload(Bytes& p, uint8_t properties, unsigned lengthType, bool multiple) {
        const unsigned number = p.byte() & 0x7f;
        uint64_t object = Sized(p, properties >> 4);
        const uint64_t offset = Sized(p, properties >> 2);
        const uint64_t replicatedBytes = Sized(p, properties);
        Bytes replicated(p.take(qint64(replicatedBytes)));
        const qint64 length = multiple ? qint64(Sized(p, lengthType)) : p.left();
        const QByteArray data = p.take(length);
        const auto it = streams_.find(number);
        if (it == streams_.end()) {
            return;
        }
        Stream& stream = it->second;
        if (replicatedBytes == 1) {
            // Compressed: whole objects, each after its one-byte length.
            Bytes objects(data);
            while (objects.left() > 0) {
                const QByteArray whole = objects.take(objects.byte());
                fragment(stream, object++, 0, uint64_t(whole.size()), whole);
            }
        } else if (replicatedBytes >= 8) {
            fragment(stream, object, offset, replicated.le(4), data);
        } else {
            stream.state = Stream::State::NoPicture;
        }
    }

    void fragment(Stream& stream, uint64_t object, uint64_t offset, uint64_t size,
                  const QByteArray& data) {
        switch (stream.state) {
            case Stream::State::Waiting:
                if (offset != 0 || size == 0 || size > kMaxTagReadBytes ||
                    PictureSignatureType(data).isEmpty()) {
                    stream.state = Stream::State::NoPicture;
                    return;
                }
                stream.state = Stream::State::Assembling;
                stream.object = object;
                stream.size = size;
                break;
            case Stream::State::Assembling:
                // Fragments of one object come in order; anything else is not read.
                if (object != stream.object || size != stream.size ||
                    offset != uint64_t(stream.data.size())) {
                    stream.state = Stream::State::NoPicture;
                    return;
                }
                break;
            case Stream::State::Whole:
                if (object != stream.object) {
                    stream.state = Stream::State::NoPicture;  // a second frame: a video
                }
                return;
            case Stream::State::NoPicture:
                return;
        }
        if (uint64_t(data.size()) > stream.size - uint64_t(stream.data.size())) {
            stream.state = Stream::State::NoPicture;
            return;
        }
        stream.data += data;
        if (uint64_t(stream.data.size()) == stream.size) {
            stream.state = Stream::State::Whole;
            stream.wholeAtMs = sendTimeMs_;
        }
    }

    File file_;
    std::map<unsigned, Stream> streams_;
    qint64 dataAt_ = 0;
    qint64 packetBytes_ = 0;
    uint64_t sendTimeMs_ = 0;
};

}  // namespace

bool IsAsf(QIODevice& device) {
    return device.peek(16) == kHeaderGuid;
}

ContainerPictures ReadAsfPictures(QIODevice& device) {
    try {
        return Reader(device).pictures();
    } catch (const Malformed&) {
        return {};
    }
}

}  // namespace platform
