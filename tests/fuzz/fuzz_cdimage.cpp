// Fuzz target for a disc image's table of contents as the CD audio device
// reads it on open: the input is a CUE sheet (OMP_FUZZ_CD_SUFFIX "cue") or
// a cdrdao TOC file ("toc") beside a BIN named disc.bin. Built with clang's
// libFuzzer (-DOMP_FUZZ=ON, see tests/cd.cmake); without it the same checks
// run over the files named on the command line.
//
// The first input byte sizes the BIN (that many half sectors), the rest is
// the sheet. Every input is either refused or gives a table of tracks
// numbered one after another from 1 to 99, none ending before it starts,
// each ending where the next starts.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "cd/cddevice.h"

#ifndef OMP_FUZZ_CD_SUFFIX
#define OMP_FUZZ_CD_SUFFIX "cue"
#endif

namespace {

[[noreturn]] void failed(const char* what) {
    std::fprintf(stderr, "fuzz_cdimage: %s\n", what);
    std::abort();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        failed("cannot write the image");
    }
}

void check(const QByteArray& data) {
    static QTemporaryDir dir;
    if (!dir.isValid() || data.isEmpty()) {
        return;
    }
    const QString sheet = dir.filePath(QStringLiteral("disc." OMP_FUZZ_CD_SUFFIX));
    write(dir.filePath(QStringLiteral("disc.bin")), QByteArray(uint8_t(data[0]) * 1176, '\0'));
    write(sheet, data.mid(1));
    // A TOC file names its data files from the current folder.
    const QString here = QDir::currentPath();
    if (!QDir::setCurrent(dir.path())) {
        failed("cannot enter the image's folder");
    }
    const auto table = platform::ReadDiscImageTable(sheet);
    QDir::setCurrent(here);
    if (!table) {
        return;
    }
    if (qEnvironmentVariableIsSet("OMP_FUZZ_CD_SHOW")) {
        for (const auto& t : *table) {
            std::fprintf(stderr, "track %u %d-%d %d\n", t.number, t.start, t.end, int(t.audio));
        }
    }
    if (table->empty() || table->size() > 99) {
        failed("a table of no or more than 99 tracks");
    }
    for (size_t i = 0; i < table->size(); ++i) {
        const platform::DiscTrack& t = (*table)[i];
        if (t.number < 1 || t.number > 99 || (i > 0 && t.number != (*table)[i - 1].number + 1)) {
            failed("track numbers out of order");
        }
        if (t.end < t.start) {
            failed("a track that ends before it starts");
        }
        if (i + 1 < table->size() && t.end != (*table)[i + 1].start) {
            failed("a track that does not end where the next starts");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
