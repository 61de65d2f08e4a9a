#pragma once
// The C library's heap around the media libraries' threads (glibc malloc).
// A device's decoders free tens of MiB when it closes, spread over the
// threads' arenas, where free() keeps them: the next file would start from
// that high-water mark. Raises nothing.

namespace platform {

// Once per process, before the first decoder threads start: a few malloc
// arenas are enough for them, and each one kept is memory.
void FewerMallocArenas();

// After a device has closed and its threads have ended: what the heap holds
// free goes back to the system.
void ReturnFreedMemory();

}  // namespace platform
