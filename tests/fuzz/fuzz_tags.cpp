// libFuzzer target for the tag reader (TagLib behind our bounded stream):
// the first input byte picks the file's extension, so the bytes reach the
// reader of that format; the rest is the file. Any file gives tags whose
// cover keeps the bound and has a media type exactly when it exists.
// tests/fuzz/run_corpus.cpp runs the same checks over a corpus without
// libFuzzer.
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "media/tags/tagreader.h"

namespace {

constexpr const char* kExtensions[] = {"mp3", "flac", "ogg", "opus", "m4a",
                                       "wav", "aiff", "wma", "mkv"};

void check(const QByteArray& data) {
    static QTemporaryDir dir;
    if (!dir.isValid() || data.isEmpty()) {
        return;
    }
    const char* extension = kExtensions[uint8_t(data[0]) % std::size(kExtensions)];
    const QString path = dir.filePath(QStringLiteral("input.") + QLatin1String(extension));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(data.mid(1)) != data.size() - 1) {
            std::abort();
        }
    }
    const MediaTags tags = platform::ReadFileTags(path);
    if (size_t(tags.cover.size()) > platform::kMaxTagReadBytes ||
        tags.cover.isEmpty() != tags.coverMimeType.isEmpty() || tags.trackNumber < 0 ||
        tags.trackNumber > 9999) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
