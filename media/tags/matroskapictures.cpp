// Matroska's pictures: the attachments (cover.jpg and the like) and the
// video tracks that hold one picture as their only frame. The segment's
// top-level elements are walked in order, each skipped by its size; the
// first clusters are looked into only while a video track may be a
// picture, and the rest are passed by the seek head's way to the
// attachments where it names them. Nesting is walked to a fixed depth:
// segment, its top-level elements, their entries, the entries' fields.
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <utility>

#include "media/tags/checkedread.h"
#include "media/tags/containerpictures.h"

namespace platform {
namespace {

using checked::File;
using checked::Malformed;

constexpr uint32_t kEbml = 0x1A45DFA3;
constexpr uint32_t kDocType = 0x4282;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kSeekHead = 0x114D9B74;
constexpr uint32_t kSeek = 0x4DBB;
constexpr uint32_t kSeekId = 0x53AB;
constexpr uint32_t kSeekPosition = 0x53AC;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTimecodeScale = 0x2AD7B1;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kTrackType = 0x83;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kClusterTimecode = 0xE7;
constexpr uint32_t kSimpleBlock = 0xA3;
constexpr uint32_t kBlockGroup = 0xA0;
constexpr uint32_t kBlock = 0xA1;
constexpr uint32_t kCues = 0x1C53BB6B;
constexpr uint32_t kAttachments = 0x1941A469;
constexpr uint32_t kAttachedFile = 0x61A7;
constexpr uint32_t kFileName = 0x466E;
constexpr uint32_t kFileMimeType = 0x4660;
constexpr uint32_t kFileData = 0x465C;
constexpr uint32_t kChapters = 0x1043A770;
constexpr uint32_t kTags = 0x1254C367;

constexpr uint64_t kVideoTrack = 1;
constexpr qint64 kMaxTextBytes = 4096;  // a longer name or media type is not read
// How long after a picture track's first frame its clusters are looked
// into for a second one: a video sends its next frame well within this.
constexpr int64_t kSecondFrameWindowNs = 5'000'000'000;
constexpr int64_t kDefaultTimecodeScaleNs = 1'000'000;
// Clusters looked into for a track's first frame before it is taken for
// no picture, and at most in all.
constexpr int kMaxClustersBefore = 4;
constexpr int kMaxClusters = 4096;
// Clusters passed on the way to attachments in a file without a seek head.
constexpr int kMaxClustersPassed = 64;

bool TopLevel(uint32_t id) {
    switch (id) {
        case kSeekHead:
        case kInfo:
        case kTracks:
        case kCluster:
        case kCues:
        case kAttachments:
        case kChapters:
        case kTags:
            return true;
        default:
            return false;
    }
}

struct Element {
    uint32_t id = 0;
    qint64 start = 0;  // of its body
    qint64 end = 0;
    bool sizeUnknown = false;
};

// A variable-length integer of EBML from the front of head: its value (the
// marker bit kept for an ID, cleared for a size) and its length.
std::pair<uint64_t, int> Vint(const QByteArray& head, qsizetype at, int maxBytes, bool keepMarker) {
    if (at >= head.size()) {
        throw Malformed("cut short");
    }
    const auto first = uint8_t(head[at]);
    const int bytes = std::countl_zero(first) + 1;
    if (first == 0 || bytes > maxBytes || at + bytes > head.size()) {
        throw Malformed("bad number");
    }
    uint64_t value = keepMarker ? first : first & (0xffu >> bytes);
    for (int i = 1; i < bytes; ++i) {
        value = (value << 8) | uint8_t(head[at + i]);
    }
    return {value, bytes};
}

class Reader {
public:
    explicit Reader(QIODevice& device) : file_(device) {}

    ContainerPictures pictures() {
        readEbmlHeader();
        const Element segment = next(file_.size(), true);
        if (segment.id != kSegment) {
            throw Malformed("no segment");
        }
        segmentStart_ = segment.start;
        bool whole = true;
        try {
            walk(segment);
        } catch (const Malformed&) {
            // Damage after them leaves the pictures read whole; whether the
            // tracks hold a second frame is then not known.
            whole = false;
        }
        ContainerPictures out{std::move(attached_), whole && !tracks_.empty()};
        for (const auto& [number, track] : tracks_) {
            if (track.frame && !track.second) {
                out.pictures.push_back({false, *track.frame, PictureSignatureType(*track.frame)});
            } else {
                out.videoIsPictures = false;
            }
        }
        return out;
    }

private:
    struct Track {
        std::optional<QByteArray> frame;  // its first frame, when a picture
        bool second = false;              // a frame after it, or the first is no picture
        int64_t frameTime = 0;            // of its frame, in timecode units
    };

    // The element whose header is at the file's position, within end; the
    // position moves to its body. One that may be cut short (the segment and
    // its top-level elements, in a file that ends early) ends with the file.
    Element next(qint64 end, bool mayBeCut = false) {
        const qint64 at = file_.pos();
        const QByteArray head = file_.peek(std::min<qint64>(12, end - at));
        const auto [id, idBytes] = Vint(head, 0, 4, true);
        const auto [size, sizeBytes] = Vint(head, idBytes, 8, false);
        Element e;
        e.id = uint32_t(id);
        e.start = at + idBytes + sizeBytes;
        e.sizeUnknown = size == (uint64_t(1) << (7 * sizeBytes)) - 1;
        if (e.sizeUnknown) {
            if (e.id != kSegment && e.id != kCluster) {
                throw Malformed("size unknown");
            }
            e.end = end;
        } else {
            if (size <= uint64_t(end - e.start)) {
                e.end = e.start + qint64(size);
            } else if (mayBeCut && end == file_.size()) {
                e.end = end;
            } else {
                throw Malformed("larger than its parent");
            }
        }
        file_.seek(e.start);
        return e;
    }

    uint64_t readUnsigned(const Element& e) {
        if (e.end - e.start > 8) {
            throw Malformed("number too long");
        }
        uint64_t v = 0;
        for (const char c : file_.read(e.end - e.start)) {
            v = (v << 8) | uint8_t(c);
        }
        return v;
    }

    QByteArray readText(const Element& e) {
        if (e.end - e.start > kMaxTextBytes) {
            return {};
        }
        QByteArray text = file_.read(e.end - e.start);
        text.truncate(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
        return text;
    }

    void readEbmlHeader() {
        const Element header = next(file_.size());
        if (header.id != kEbml) {
            throw Malformed("not EBML");
        }
        QByteArray docType;
        while (file_.pos() < header.end) {
            const Element e = next(header.end);
            if (e.id == kDocType) {
                docType = readText(e);
            }
            file_.seek(e.end);
        }
        if (docType != "matroska" && docType != "webm") {
            throw Malformed("not Matroska");
        }
        file_.seek(header.end);
    }

    // Past the clusters only to the attachments the seek head names, or to
    // a second seek head it names; without a seek head, over a few clusters.
    void walk(const Element& segment) {
        Seeks seeks;
        bool seekHeadRead = false;
        bool attachmentsRead = false;
        int clustersPassed = 0;
        qint64 at = segment.start;
        while (at < segment.end) {
            file_.seek(at);
            const Element e = next(segment.end, true);
            at = e.end;
            switch (e.id) {
                case kSeekHead:
                    readSeekHead(e, segment.end, seeks);
                    seekHeadRead = true;
                    break;
                case kInfo:
                    readInfo(e);
                    break;
                case kTracks:
                    readTracks(e);
                    break;
                case kAttachments:
                    readAttachments(e);
                    attachmentsRead = true;
                    break;
                case kCluster:
                    if (lookingForFrames()) {
                        at = readCluster(e);
                    } else if (attachmentsRead) {
                        return;
                    } else if (seeks.attachmentsAt > e.start) {
                        at = seeks.attachmentsAt;
                    } else if (seeks.seekHeadAt > e.start) {
                        at = std::exchange(seeks.seekHeadAt, -1);
                    } else if (seekHeadRead || ++clustersPassed > kMaxClustersPassed) {
                        return;
                    } else if (e.sizeUnknown) {
                        at = readCluster(e);
                    }
                    break;
                default:
                    break;
            }
        }
    }

    // Where a seek head says the attachments and another seek head are.
    struct Seeks {
        qint64 attachmentsAt = -1;
        qint64 seekHeadAt = -1;
    };

    void readSeekHead(const Element& head, qint64 segmentEnd, Seeks& seeks) {
        while (file_.pos() < head.end) {
            const Element seek = next(head.end);
            if (seek.id == kSeek) {
                uint64_t id = 0;
                std::optional<uint64_t> position;
                while (file_.pos() < seek.end) {
                    const Element field = next(seek.end);
                    if (field.id == kSeekId) {
                        id = readUnsigned(field);
                    } else if (field.id == kSeekPosition) {
                        position = readUnsigned(field);
                    }
                    file_.seek(field.end);
                }
                if (position && *position < uint64_t(segmentEnd - segmentStart_)) {
                    const qint64 named = segmentStart_ + qint64(*position);
                    if (id == kAttachments) {
                        seeks.attachmentsAt = named;
                    } else if (id == kSeekHead && named > head.end) {
                        seeks.seekHeadAt = named;
                    }
                }
            }
            file_.seek(seek.end);
        }
    }

    void readTracks(const Element& tracks) {
        while (file_.pos() < tracks.end) {
            const Element entry = next(tracks.end);
            if (entry.id == kTrackEntry) {
                uint64_t number = 0;
                uint64_t type = 0;
                while (file_.pos() < entry.end) {
                    const Element field = next(entry.end);
                    if (field.id == kTrackNumber) {
                        number = readUnsigned(field);
                    } else if (field.id == kTrackType) {
                        type = readUnsigned(field);
                    }
                    file_.seek(field.end);
                }
                if (type == kVideoTrack && number != 0) {
                    tracks_.try_emplace(number);
                }
            }
            file_.seek(entry.end);
        }
    }

    void readAttachments(const Element& attachments) {
        while (file_.pos() < attachments.end) {
            const Element file = next(attachments.end);
            if (file.id == kAttachedFile) {
                QString name;
                QString mimeType;
                std::optional<Element> data;
                while (file_.pos() < file.end) {
                    const Element field = next(file.end);
                    if (field.id == kFileName) {
                        name = QString::fromUtf8(readText(field));
                    } else if (field.id == kFileMimeType) {
                        mimeType = QString::fromUtf8(readText(field)).trimmed().toLower();
                    } else if (field.id == kFileData) {
                        data = field;
                    }
                    file_.seek(field.end);
                }
                offerAttachment(name, mimeType, data);
            }
            file_.seek(file.end);
        }
    }

    // An attachment is a picture by its first bytes, or by its media type
    // where that names a type whose first bytes are not known here; fonts
    // and the like are not read, nor a JPEG or PNG that does not begin as one.
    void offerAttachment(const QString& name, const QString& mimeType,
                         const std::optional<Element>& data) {
        if (!data || data->end == data->start ||
            data->end - data->start > qint64(kMaxTagReadBytes)) {
            return;
        }
        const qint64 back = file_.pos();
        file_.seek(data->start);
        const QString shown = PictureSignatureType(file_.peek(12));
        if (shown.isEmpty() &&
            (!mimeType.startsWith(QLatin1String("image/")) || PictureTypeKnown(mimeType))) {
            file_.seek(back);
            return;
        }
        // Only the first picture and the first front cover can be chosen.
        const bool front = QFileInfo(name).completeBaseName().compare(QLatin1String("cover"),
                                                                      Qt::CaseInsensitive) == 0;
        const bool frontHeld = std::any_of(attached_.begin(), attached_.end(),
                                           [](const ContainerPicture& p) { return p.front; });
        if (frontHeld || (!front && !attached_.empty()) || !hold(data->end - data->start)) {
            file_.seek(back);
            return;
        }
        QByteArray bytes = file_.read(data->end - data->start);
        file_.seek(back);
        attached_.push_back({front, std::move(bytes), mimeType});
    }

    // Whether a video track may still be a picture: one with a frame until
    // the clusters read reach kSecondFrameWindowNs past it, one without
    // until kMaxClustersBefore.
    bool lookingForFrames() const {
        if (clustersRead_ >= kMaxClusters) {
            return false;
        }
        const int64_t window = std::max<int64_t>(1, kSecondFrameWindowNs / timecodeScaleNs_);
        for (const auto& [number, track] : tracks_) {
            if (!track.second && (track.frame ? latestTime_ < track.frameTime + window
                                              : clustersRead_ < kMaxClustersBefore)) {
                return true;
            }
        }
        return false;
    }

    void readInfo(const Element& info) {
        while (file_.pos() < info.end) {
            const Element field = next(info.end);
            if (field.id == kTimecodeScale) {
                const uint64_t scale = readUnsigned(field);
                timecodeScaleNs_ = scale == 0 || scale > uint64_t(kSecondFrameWindowNs)
                                       ? kDefaultTimecodeScaleNs
                                       : int64_t(scale);
            }
            file_.seek(field.end);
        }
    }

    // Looks into a cluster's blocks for the video tracks' frames; gives
    // where the cluster ends (for one of unknown size, where the next
    // top-level element begins).
    qint64 readCluster(const Element& cluster) {
        while (file_.pos() < cluster.end) {
            const qint64 at = file_.pos();
            const Element e = next(cluster.end);
            if (cluster.sizeUnknown && TopLevel(e.id)) {
                return at;
            }
            if (e.id == kClusterTimecode) {
                // Kept far from overflow when a block's time is added.
                clusterTime_ = int64_t(std::min<uint64_t>(readUnsigned(e), uint64_t(1) << 60));
                latestTime_ = std::max(latestTime_, clusterTime_);
            } else if (e.id == kSimpleBlock) {
                readBlock(e);
            } else if (e.id == kBlockGroup) {
                while (file_.pos() < e.end) {
                    const Element inner = next(e.end);
                    if (inner.id == kBlock) {
                        readBlock(inner);
                    }
                    file_.seek(inner.end);
                }
            }
            file_.seek(e.end);
        }
        ++clustersRead_;
        return cluster.end;
    }

    // A block's time, and its frame, for a video track.
    void readBlock(const Element& block) {
        const QByteArray head = file_.peek(std::min<qint64>(12, block.end - block.start));
        const auto [number, numberBytes] = Vint(head, 0, 8, false);
        const qint64 headerBytes = numberBytes + 3;  // timecode and flags
        if (head.size() < headerBytes) {
            throw Malformed("block cut short");
        }
        const auto relative =
            int16_t(uint16_t(uint8_t(head[numberBytes]) << 8) | uint8_t(head[numberBytes + 1]));
        const int64_t time = clusterTime_ + relative;
        latestTime_ = std::max(latestTime_, time);
        const auto it = tracks_.find(number);
        if (it == tracks_.end() || it->second.second) {
            return;
        }
        Track& track = it->second;
        const auto flags = uint8_t(head[headerBytes - 1]);
        const qint64 frameBytes = block.end - block.start - headerBytes;
        if (track.frame || (flags & 0x06) != 0 || frameBytes <= 0 ||
            frameBytes > qint64(kMaxTagReadBytes)) {
            track.second = true;  // a second frame, or laced ones: a video
            return;
        }
        file_.seek(block.start + headerBytes);
        if (PictureSignatureType(file_.peek(12)).isEmpty() || !hold(frameBytes)) {
            track.second = true;
            return;
        }
        track.frame = file_.read(frameBytes);
        track.frameTime = time;
    }

    // Whether n more bytes of pictures may be held: all of them together
    // are kept to twice the tag bound, however many a file claims.
    bool hold(qint64 n) {
        if (n > 2 * qint64(kMaxTagReadBytes) - held_) {
            return false;
        }
        held_ += n;
        return true;
    }

    File file_;
    qint64 held_ = 0;
    qint64 segmentStart_ = 0;
    std::vector<ContainerPicture> attached_;
    std::map<uint64_t, Track> tracks_;
    int64_t timecodeScaleNs_ = kDefaultTimecodeScaleNs;
    int64_t clusterTime_ = 0;  // of the cluster read, in timecode units
    int64_t latestTime_ = 0;   // the latest a cluster or block read starts
    int clustersRead_ = 0;
};

}  // namespace

bool IsMatroska(QIODevice& device) {
    return device.peek(4) == QByteArray("\x1a\x45\xdf\xa3", 4);
}

ContainerPictures ReadMatroskaPictures(QIODevice& device) {
    try {
        return Reader(device).pictures();
    } catch (const Malformed&) {
        return {};
    }
}

}  // namespace platform
