// Fuzz target for a disc image's sheet as the CD audio device reads it
// before libcdio sees the image (cd/discsheet.h), in this process: the
// input is a CUE sheet (OMP_FUZZ_CD_SUFFIX "cue") or a cdrdao TOC file
// ("toc") naming a data file disc.bin. Built with clang's libFuzzer
// (-DOMP_FUZZ=ON, see tests/cd.cmake); without it the same checks run over
// the files named on the command line.
//
// The first input byte sizes disc.bin (that many half sectors), the rest is
// the sheet. Every input is either refused or gives a table of tracks
// numbered one after another from its first, at most 99, each starting
// where the one before ends and holding at least one sector.
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cd/discsheet.h"

#ifndef OMP_FUZZ_CD_SUFFIX
#define OMP_FUZZ_CD_SUFFIX "cue"
#endif

namespace {

[[noreturn]] void failed(const char* what) {
    std::fprintf(stderr, "fuzz_cdimage: %s\n", what);
    std::abort();
}

void check(const QByteArray& data) {
    if (data.isEmpty()) {
        return;
    }
    const int64_t binBytes = int64_t(uint8_t(data[0])) * 1176;
    const platform::SheetFileSize size = [binBytes](const QByteArray& name) {
        return name == "disc.bin" ? std::optional<int64_t>(binBytes) : std::nullopt;
    };
    const QByteArray sheet = data.mid(1);
    const auto table = std::strcmp(OMP_FUZZ_CD_SUFFIX, "toc") == 0
                           ? platform::ReadTocFile(sheet, size)
                           : platform::ReadCueSheet(sheet, size);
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
        if (t.start < 0 || t.end <= t.start) {
            failed("a track of no sector, or before the disc's start");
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
