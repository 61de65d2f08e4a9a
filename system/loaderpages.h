#pragma once
// The pages the dynamic loader read to start the program: the symbol
// tables, hash tables and relocations of the program and of every library
// it was linked to, with their constants. Relocating some seventy
// libraries leaves megabytes of them resident that the run never reads
// again. Raises nothing.

namespace platform {

// Hands those pages back: the read-only, non-executable segments of every
// object loaded from a file, less what was written at relocation (RELRO),
// of objects without text relocations. Nothing is lost: a page needed
// again is read from its file (the page cache). Call it while the process
// has one thread, before anything else is loaded: at the start of main().
void DropLoaderPages();

}  // namespace platform
