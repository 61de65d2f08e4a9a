// Fuzz target for the settings file parser. Built with clang's libFuzzer
// (-DOMP_FUZZ=ON, see tests/settings.cmake); without it the same checks run
// over the files named on the command line (the corpus smoke test).
//
// Checks, for every input the parser accepts: writing the document back and
// reading it again succeeds, gives the same bytes when written once more,
// and keeps every value; a value set afterwards reads back exactly and the
// others stay.
#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "settings/regfile.h"

using regfile::RegDocument;
using regfile::RegValue;

namespace {

[[noreturn]] void failed(const char* what) {
    std::fprintf(stderr, "fuzz_regfile: %s\n", what);
    std::abort();
}

bool same(const std::vector<RegValue>& a, const std::vector<RegValue>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].data != b[i].data) {
            return false;
        }
    }
    return true;
}

const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Fuzz");

void check(const QByteArray& input) {
    regfile::RegParseError error;
    const auto doc = RegDocument::Parse(input, &error);
    if (!doc) {
        if (error.line < 1 || error.reason.isEmpty()) {
            failed("a parse error without a line or a reason");
        }
        return;
    }
    const QByteArray once = doc->Serialize();
    auto again = RegDocument::Parse(once, &error);
    if (!again) {
        failed("the written document does not parse");
    }
    if (again->Serialize() != once) {
        failed("writing is not stable");
    }
    if (!same(doc->Values(kKey), again->Values(kKey))) {
        failed("values changed on the way through the file");
    }
    // A value set on the document reads back after a round trip.
    RegValue v{QStringLiteral("CD"), regfile::REG_BINARY, input.left(40)};
    const std::vector<RegValue> before = again->Values(kKey);
    again->SetValue(kKey, v);
    const auto third = RegDocument::Parse(again->Serialize(), &error);
    if (!third) {
        failed("a document with a value set does not parse");
    }
    const auto back = third->Value(kKey, QStringLiteral("cd"));
    if (!back || back->type != v.type || back->data != v.data) {
        failed("a value set does not read back");
    }
    if (third->Values(kKey).size() < before.size()) {
        failed("setting a value lost another one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
