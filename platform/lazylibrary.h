#pragma once
// A system library opened on its first use, by soname, for the media
// libraries the start-up should not wait for. Every function the program
// calls is resolved when the library is opened: the library is usable only
// when all of them are there, so no call can reach a missing function. When
// it is not usable, why (the library's name and the loader's reason) is
// printed on standard error once and kept for the errors that follow.
// Thread-safe; the library is never closed.
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class LazyLibrary {
public:
    // soname, a fallback name tried when it is missing, and the functions,
    // which function() then finds by their index in this list.
    LazyLibrary(const char* soname, const char* fallback, std::vector<const char*> functions)
        : soname_(soname), fallback_(fallback), names_(std::move(functions)) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library on the first call; true when it and every function are there.
    bool available() {
        std::call_once(opened_, [this] { open(); });
        return failure_.empty();
    }

    // Why the library cannot be used ("" when it can).
    const std::string& failure() {
        available();
        return failure_;
    }

    // The function at this index of the list, or null when the library is not usable.
    template <class F>
    F function(size_t index) {
        return available() ? reinterpret_cast<F>(functions_[index]) : nullptr;
    }

private:
    void open() {
        void* handle = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* first = dlerror();
            failure_ = first ? first : "cannot be opened";
            handle = dlopen(fallback_, RTLD_NOW | RTLD_LOCAL);
            if (handle) {
                failure_.clear();
            }
        }
        if (handle) {
            functions_.reserve(names_.size());
            for (const char* name : names_) {
                dlerror();
                void* f = dlsym(handle, name);
                if (!f) {
                    const char* why = dlerror();
                    failure_ = why ? why : std::string(name) + ": not found";
                    break;
                }
                functions_.push_back(f);
            }
        }
        if (!failure_.empty()) {
            functions_.clear();
            std::fprintf(stderr, "orvids-media-player: %s cannot be used: %s\n", soname_,
                         failure_.c_str());
        }
    }

    const char* soname_;
    const char* fallback_;
    std::vector<const char*> names_;
    std::once_flag opened_;
    std::vector<void*> functions_;
    std::string failure_;
};

}  // namespace platform
