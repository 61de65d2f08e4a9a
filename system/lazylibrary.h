#pragma once
// A system library opened on its first use, by soname, for the media
// libraries the start-up should not wait for. Every function the program
// calls is resolved when the library is opened: the library is usable only
// when all of them are there, so no call can reach a missing function. When
// it is not usable, why (the library's name and the loader's reason) is
// printed on standard error once and kept for the errors that follow.
// unload() closes a usable library once nothing made by it is left, so
// that it and the libraries it brought give their memory back; the next
// call opens it again. Thread-safe.
//
// Some of the libraries it brought cannot be closed (C++ libraries with
// unique symbols, libraries marked to stay): their code stays mapped, and
// the pages of it that ran stay resident. Each time it is closed those
// pages are handed back (MADV_PAGEOUT, which loses nothing: a page needed
// again is read from its file).
#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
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
        const std::lock_guard<std::mutex> hold(lock_);
        return availableLocked();
    }

    // Why the library cannot be used ("" when it can).
    const std::string& failure() {
        const std::lock_guard<std::mutex> hold(lock_);
        availableLocked();
        return failure_;
    }

    // The function at this index of the list, or null when the library is not usable.
    template <class F>
    F function(size_t index) {
        const std::lock_guard<std::mutex> hold(lock_);
        return availableLocked() ? reinterpret_cast<F>(functions_[index]) : nullptr;
    }

    // Closes the library when it was opened and usable. The caller makes
    // sure that nothing of it is in use: no handle, no thread, no callback.
    void unload() {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!opened_ || !failure_.empty() || !handle_) {
            return;
        }
        functions_.clear();
        dlclose(handle_);
        handle_ = nullptr;
        opened_ = false;
        // What is still mapped now cannot be closed or is held by another
        // user. A later open finds it mapped already and would not count it
        // as its own: it is remembered, and handed back at every unload.
        std::set<std::string> ours = std::move(brought_);
        ours.insert(stayed_.begin(), stayed_.end());
        brought_.clear();
        stayed_.clear();
        for (const std::string& file : MappedFiles()) {
            if (ours.count(file)) {
                stayed_.insert(file);
            }
        }
        PageOutFiles(stayed_);
    }

    // For a library that stays open: hands back the resident pages of its
    // code and of the libraries it brought, as unload() does, while nothing
    // of it runs. They are read again from their files when it is used next.
    void pageOut() {
        const std::lock_guard<std::mutex> hold(lock_);
        if (opened_ && failure_.empty() && handle_) {
            PageOutFiles(brought_);
        }
    }

private:
    bool availableLocked() {
        if (!opened_) {
            opened_ = true;
            open();
        }
        return failure_.empty();
    }

    // A mapping of the process, as /proc/self/smaps gives it.
    struct Mapping {
        uintptr_t from = 0;
        uintptr_t to = 0;
        bool writable = false;
        std::string file;  // "" for none
        long changed = 0;  // kB of its own: written to, or anonymous
    };

    static std::vector<Mapping> Mappings() {
        std::vector<Mapping> mappings;
        std::ifstream smaps("/proc/self/smaps");
        std::string line;
        while (std::getline(smaps, line)) {
            std::istringstream fields(line);
            std::string first;
            fields >> first;
            const size_t dash = first.find('-');
            if (!first.empty() && first.back() == ':') {
                if (!mappings.empty() && (first == "Private_Dirty:" || first == "Anonymous:")) {
                    long kb = 0;
                    fields >> kb;
                    mappings.back().changed += kb;
                }
                continue;
            }
            if (dash == std::string::npos) {
                continue;
            }
            Mapping m;
            std::string perms, offset, device, inode;
            fields >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, m.file);
            m.from = uintptr_t(std::stoull(first.substr(0, dash), nullptr, 16));
            m.to = uintptr_t(std::stoull(first.substr(dash + 1), nullptr, 16));
            m.writable = perms.size() > 1 && perms[1] == 'w';
            mappings.push_back(std::move(m));
        }
        return mappings;
    }

    static bool IsFile(const Mapping& m) { return !m.file.empty() && m.file.front() == '/'; }

    // The files mapped now, from /proc/self/maps: a fifth of the time
    // smaps takes, which walks every mapping's pages.
    static std::set<std::string> MappedFiles() {
        std::set<std::string> files;
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, file;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, file);
            if (!file.empty() && file.front() == '/') {
                files.insert(file);
            }
        }
        return files;
    }

    // Hands back the resident pages of the files the library's open
    // brought, as far as they are still mapped. Only those: a library that
    // another thread is loading meanwhile is being relocated, and its
    // pages must not be dropped. Read-only mappings that hold nothing of
    // their own (code, constants) are dropped from the process, to be read
    // from the file again if ever needed; the rest are only offered for
    // reclaim.
    static void PageOutFiles(const std::set<std::string>& files) {
        for (const Mapping& m : Mappings()) {
            if (!IsFile(m) || !files.count(m.file)) {
                continue;
            }
            void* at = reinterpret_cast<void*>(m.from);
            if (!m.writable && m.changed == 0) {
                madvise(at, m.to - m.from, MADV_DONTNEED);
            } else {
#ifdef MADV_PAGEOUT
                madvise(at, m.to - m.from, MADV_PAGEOUT);
#endif
            }
        }
    }

    void open() {
        const std::set<std::string> before = MappedFiles();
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
        handle_ = handle;
        brought_.clear();
        for (const std::string& file : MappedFiles()) {
            if (!before.count(file)) {
                brought_.insert(file);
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
    std::mutex lock_;
    bool opened_ = false;
    void* handle_ = nullptr;
    std::set<std::string> brought_;  // the files the library's open mapped
    std::set<std::string> stayed_;   // those of earlier opens that an unload left mapped
    std::vector<void*> functions_;
    std::string failure_;
};

}  // namespace platform
