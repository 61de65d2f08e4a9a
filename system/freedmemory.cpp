#include "freedmemory.h"

#include <malloc.h>

#include <mutex>

namespace platform {

void FewerMallocArenas() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_ARENA_MAX, 4);
        // Blocks of a MiB or more (a probe buffer, a picture) are mapped on
        // their own and go back whole when freed. Without a fixed threshold
        // glibc raises it to the largest block freed so far, and from then
        // on keeps such blocks in the arenas.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
    });
}

void ReturnFreedMemory() {
    malloc_trim(0);
}

}  // namespace platform
