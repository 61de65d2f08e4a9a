#pragma once
// Whether a shared library is loaded in this process now: looking loads
// nothing and keeps nothing.
#include <dlfcn.h>

inline bool LibraryLoaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}
