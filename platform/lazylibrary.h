#pragma once
// A system library opened on its first use, by soname, for the media
// libraries the start-up should not wait for. Thread-safe; the library is
// never closed.
#include <dlfcn.h>

#include <mutex>

namespace platform {

class LazyLibrary {
public:
    // soname, and a fallback name tried when it is missing.
    LazyLibrary(const char* soname, const char* fallback) : soname_(soname), fallback_(fallback) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The symbol, or null when the library or the symbol is missing.
    template <class F>
    F Resolve(const char* name) {
        std::call_once(opened_, [this] {
            handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
            if (!handle_) {
                handle_ = dlopen(fallback_, RTLD_NOW | RTLD_LOCAL);
            }
        });
        return handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
    }

private:
    const char* soname_;
    const char* fallback_;
    std::once_flag opened_;
    void* handle_ = nullptr;
};

}  // namespace platform
