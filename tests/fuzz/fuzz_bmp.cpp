// Fuzz target for the BMP reader. Built with clang's libFuzzer
// (-DOMP_FUZZ=ON, see tests/skin.cmake, or tests/fuzz/build_fuzz_bmp.sh);
// without it the same checks run over the files named on the command line.
//
// Every input is either rejected with "Bitmap image is not valid" or gives
// a 32-bit picture within the size limit whose every row can be read; the
// region builder then takes that picture without fault.
#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "skin/bmpreader.h"
#include "skin/regionbuilder.h"
#include "system/errors.h"

namespace {

[[noreturn]] void failed(const char* what) {
    std::fprintf(stderr, "fuzz_bmp: %s\n", what);
    std::abort();
}

void check(const QByteArray& data) {
    QImage image;
    try {
        image = ReadBmp(data);
    } catch (const EInvalidGraphic& e) {
        if (e.message() != texts::kBitmapNotValid) {
            failed("wrong error text");
        }
        return;
    }
    if (image.isNull() || image.format() != QImage::Format_RGB32) {
        failed("accepted input gave no 32-bit picture");
    }
    if (image.width() > 16384 || image.height() > 16384) {
        failed("picture beyond the size limit");
    }
    // The size is bounded by the data: 8 pixels a byte uncompressed, 256 a
    // byte of run-length data.
    if (qint64(image.width()) * image.height() > qint64(data.size()) * 256) {
        failed("more pixels than the data can hold");
    }
    const auto region = skin::BuildRegion(image, qRgb(255, 255, 255), 0);
    if (!region) {
        failed("no region for a valid picture");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
