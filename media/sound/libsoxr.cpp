// libsoxr, loaded when the first stream whose rate changes midway needs a
// resampler rather than with the program, which plays most files at their
// own rate. Every function below is resolved when the library is opened;
// unless all are there, a resampler cannot be made, and soxr_create says why.
#include <soxr.h>

#include "system/lazylibrary.h"

namespace {

enum Function : size_t { kIoSpec, kQualitySpec, kCreate, kProcess, kDelete };

platform::LazyLibrary& Library() {
    // Never destroyed: a thread left to end by itself may still use it
    // while the program ends.
    static auto* const library = new platform::LazyLibrary(
        "libsoxr.so.0", "libsoxr.so",
        {"soxr_io_spec", "soxr_quality_spec", "soxr_create", "soxr_process", "soxr_delete"});
    return *library;
}

template <class F>
F Function(Function index) {
    return Library().function<F>(index);
}

}  // namespace

extern "C" soxr_io_spec_t soxr_io_spec(soxr_datatype_t input, soxr_datatype_t output) {
    static const auto fn = Function<soxr_io_spec_t (*)(soxr_datatype_t, soxr_datatype_t)>(kIoSpec);
    return fn ? fn(input, output) : soxr_io_spec_t{};
}

extern "C" soxr_quality_spec_t soxr_quality_spec(unsigned long recipe, unsigned long flags) {
    static const auto fn =
        Function<soxr_quality_spec_t (*)(unsigned long, unsigned long)>(kQualitySpec);
    return fn ? fn(recipe, flags) : soxr_quality_spec_t{};
}

extern "C" soxr_t soxr_create(double inputRate, double outputRate, unsigned channels,
                              soxr_error_t* error, const soxr_io_spec_t* io,
                              const soxr_quality_spec_t* quality,
                              const soxr_runtime_spec_t* runtime) {
    static const auto fn =
        Function<soxr_t (*)(double, double, unsigned, soxr_error_t*, const soxr_io_spec_t*,
                            const soxr_quality_spec_t*, const soxr_runtime_spec_t*)>(kCreate);
    if (!fn) {
        if (error) {
            *error = Library().failure().c_str();
        }
        return nullptr;
    }
    return fn(inputRate, outputRate, channels, error, io, quality, runtime);
}

// Only a resampler that was made is used and deleted: the library is there.
extern "C" soxr_error_t soxr_process(soxr_t resampler, soxr_in_t in, size_t inLength,
                                     size_t* inDone, soxr_out_t out, size_t outLength,
                                     size_t* outDone) {
    static const auto fn =
        Function<soxr_error_t (*)(soxr_t, soxr_in_t, size_t, size_t*, soxr_out_t, size_t, size_t*)>(
            kProcess);
    return fn ? fn(resampler, in, inLength, inDone, out, outLength, outDone)
              : Library().failure().c_str();
}

extern "C" void soxr_delete(soxr_t resampler) {
    static const auto fn = Function<void (*)(soxr_t)>(kDelete);
    if (fn) {
        fn(resampler);
    }
}
