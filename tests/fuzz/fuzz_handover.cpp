// Fuzz target for the hand-over socket's request reader: what any process
// of the user can send to the running player. Built with clang's libFuzzer
// (-DOMP_FUZZ=ON, see tests/handover.cmake); without it the same checks run
// over the files named on the command line (the corpus smoke test).
//
// Checks: a complete request names nothing, the audio disc, or a clean
// absolute path; the answer for the bytes received so far never changes once
// the request is complete (a later chunk cannot rewrite it); a request is
// too long only past the limit.
#include <QByteArray>
#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "app/handoverrequest.h"

namespace {

[[noreturn]] void failed(const char* what) {
    std::fprintf(stderr, "fuzz_handover: %s\n", what);
    std::abort();
}

void check(const HandOverRequest& r, const QByteArray& received) {
    using Status = HandOverRequest::Status;
    if (r.status == Status::TooLong && received.size() <= kHandOverMaxBytes) {
        failed("too long within the limit");
    }
    if (r.status != Status::Complete) {
        return;
    }
    const bool named = r.file.isEmpty() || r.file == QLatin1String(kAudioCdRequest) ||
                       (r.file.startsWith(QLatin1Char('/')) && QDir::cleanPath(r.file) == r.file);
    if (!named) {
        failed("a complete request names something other than an absolute path");
    }
    if (r.file.contains(QChar(0)) || r.token.contains(QChar(0))) {
        failed("a NUL inside the file or the token");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray received(reinterpret_cast<const char*>(data), qsizetype(size));
    const HandOverRequest whole = ReadHandOverRequest(received);
    check(whole, received);
    // The same bytes arriving in two chunks: once the first part is a
    // complete request, the rest changes nothing.
    for (qsizetype cut : {qsizetype(1), received.size() / 2, received.size() - 1}) {
        if (cut <= 0 || cut >= received.size()) {
            continue;
        }
        const HandOverRequest part = ReadHandOverRequest(received.left(cut));
        check(part, received.left(cut));
        if (part.status == HandOverRequest::Status::Complete &&
            (whole.status != part.status || whole.file != part.file || whole.token != part.token)) {
            failed("bytes after a complete request changed it");
        }
    }
    return 0;
}
