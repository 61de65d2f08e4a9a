#include "loaderpages.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

struct Range {
    uintptr_t from = 0;
    uintptr_t to = 0;
};

// Drops the whole pages inside range, as far as they are not in keep.
void DropOutside(Range range, Range keep, uintptr_t page) {
    range.from = (range.from + page - 1) & ~(page - 1);
    range.to &= ~(page - 1);
    const auto drop = [](uintptr_t from, uintptr_t to) {
        if (from < to) {
            madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        }
    };
    if (keep.from >= keep.to || keep.to <= range.from || keep.from >= range.to) {
        drop(range.from, range.to);
        return;
    }
    drop(range.from, keep.from);
    drop(keep.to, range.to);
}

// An object whose read-only segments were written to at relocation.
bool HasTextRelocations(const dl_phdr_info& info) {
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info.dlpi_phdr[i];
        if (segment.p_type != PT_DYNAMIC) {
            continue;
        }
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + segment.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL ||
                (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL))) {
                return true;
            }
        }
    }
    return false;
}

int DropObject(dl_phdr_info* info, size_t /*size*/, void* data) {
    const uintptr_t page = *static_cast<const uintptr_t*>(data);
    // The program itself (no name) and the libraries loaded from files: not the vDSO.
    const char* name = info->dlpi_name;
    if (name && name[0] != '\0' && name[0] != '/') {
        return 0;
    }
    if (HasTextRelocations(*info)) {
        return 0;
    }
    Range relro;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_GNU_RELRO) {
            // Every page it touches keeps what the loader wrote.
            relro.from = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
            relro.to =
                (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
        }
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & (PF_W | PF_X)) == 0) {
            const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            DropOutside({start, start + segment.p_filesz}, relro, page);
        }
    }
    return 0;
}

}  // namespace

void DropLoaderPages() {
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    dl_iterate_phdr(DropObject, &page);
}

}  // namespace platform
