// libFuzzer target for the readers of the pictures ASF and Matroska hold
// outside their tags, in memory: any input gives pictures that are not
// empty, keep the bound and are whole pictures by their first bytes (or,
// for an attachment, say they are images). tests/fuzz/run_corpus.cpp runs
// the same checks over a corpus without libFuzzer.
#include <QBuffer>
#include <cstdint>
#include <cstdlib>

#include "media/tags/containerpictures.h"
#include "media/tags/tagreader.h"

namespace {

void check(QByteArray data) {
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    const bool asf = platform::IsAsf(buffer);
    const platform::ContainerPictures read =
        asf ? platform::ReadAsfPictures(buffer) : platform::ReadMatroskaPictures(buffer);
    if (read.videoIsPictures && read.pictures.empty()) {
        std::abort();  // a video stream that is a picture gives one
    }
    for (const platform::ContainerPicture& p : read.pictures) {
        const bool shown = !platform::PictureSignatureType(p.data.left(12)).isEmpty();
        if (p.data.isEmpty() || size_t(p.data.size()) > platform::kMaxTagReadBytes ||
            p.data.size() > data.size() || (asf && !shown) ||
            (!shown && !p.mimeType.startsWith(QLatin1String("image/")))) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
