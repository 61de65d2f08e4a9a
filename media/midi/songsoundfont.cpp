/*
 * Gives FluidSynth a cut-down sound font that exists only as a list of pieces, some in memory and
 * some ranges of the real file. cut builds the pieces; load registers them in a global map under a
 * made-up name and has FluidSynth load that name through the file callbacks here. OpenFont finds
 * the font by the name, and each Handle then reads, seeks and closes on its own. If there is no
 * cut for the path, or its load fails, load takes the whole font. The map entry lasts until the
 * SongSoundFont is destroyed, so that the name can be opened again.
 */
#include "songsoundfont.h"

#include <fluidsynth.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "media/midi/soundfontsubset.h"

namespace platform {
namespace {

struct Font {
    std::string path;
    sf2::Subset subset;
};

// The cut-down fonts alive, by the name FluidSynth is given: its file
// callbacks are handed the name alone.
std::mutex gMutex;
// Call with gMutex held, and keep it while using the reference or an iterator.
std::map<std::string, std::shared_ptr<const Font>>& Fonts() {
    static std::map<std::string, std::shared_ptr<const Font>> fonts;
    return fonts;
}

// pread may return fewer bytes than asked, so it is repeated until size is met; the end of the
// file before that is a failure. It leaves the descriptor's own offset alone.
bool ReadFully(int fd, uint64_t offset, char* out, size_t size) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, off_t(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        out += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// An open cut-down font: its pieces read in turn, the samples from the font file.
struct Handle {
    std::shared_ptr<const Font> font;
    int fd = -1;
    uint64_t pos = 0;

    // Copies count bytes from pos, across pieces where needed, and leaves pos to the caller. With
    // pieces of 100 and 1000 bytes, 30 bytes from pos 90 are the last 10 of the first and the
    // first 20 of the second.
    bool read(char* out, uint64_t count) const {
        if (count > font->subset.size - std::min(pos, font->subset.size)) {
            return false;
        }
        uint64_t at = 0;
        uint64_t from = pos;
        for (const sf2::Piece& piece : font->subset.pieces) {
            if (count == 0) {
                break;
            }
            // at is where this piece begins in the cut font; piece.offset is where its bytes lie
            // in the real file.
            if (from < at + piece.size) {
                const uint64_t inside = from - at;
                const uint64_t n = std::min(count, piece.size - inside);
                if (piece.fromFont) {
                    if (!ReadFully(fd, piece.offset + inside, out, size_t(n))) {
                        return false;
                    }
                } else {
                    std::memcpy(out, piece.bytes.data() + inside, size_t(n));
                }
                out += n;
                count -= n;
                from += n;
            }
            at += piece.size;
        }
        return count == 0;
    }
};

void* OpenFont(const char* name) {
    std::shared_ptr<const Font> font;
    {
        const std::lock_guard lock(gMutex);
        const auto it = Fonts().find(name);
        if (it == Fonts().end()) {
            return nullptr;
        }
        // The copied pointer keeps the font alive for this handle even if its map entry is erased,
        // so the lock need not cover the file's opening.
        font = it->second;
    }
    const int fd = ::open(font->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return new Handle{std::move(font), fd, 0};
}

int ReadFont(void* buf, fluid_long_long_t count, void* handle) {
    auto* h = static_cast<Handle*>(handle);
    if (count < 0 || !h->read(static_cast<char*>(buf), uint64_t(count))) {
        return FLUID_FAILED;
    }
    // Moves on only after a full read; a failed one leaves the position as it was.
    h->pos += uint64_t(count);
    return FLUID_OK;
}

int SeekFont(void* handle, fluid_long_long_t offset, int origin) {
    auto* h = static_cast<Handle*>(handle);
    const auto size = fluid_long_long_t(h->font->subset.size);
    fluid_long_long_t base = 0;
    if (origin == SEEK_CUR) {
        base = fluid_long_long_t(h->pos);
    } else if (origin == SEEK_END) {
        base = size;
    } else if (origin != SEEK_SET) {
        return FLUID_FAILED;
    }
    // The target must lie from 0 to size, the end included. Comparing offset with the distances to
    // both ends avoids overflow in base + offset.
    if (offset < -base || offset > size - base) {
        return FLUID_FAILED;
    }
    h->pos = uint64_t(base + offset);
    return FLUID_OK;
}

fluid_long_long_t TellFont(void* handle) {
    return fluid_long_long_t(static_cast<Handle*>(handle)->pos);
}

int CloseFont(void* handle) {
    auto* h = static_cast<Handle*>(handle);
    ::close(h->fd);
    delete h;
    return FLUID_OK;
}

// The font at path cut down to programs; nullopt when it cannot be.
std::optional<sf2::Subset> CutFont(const char* path, const std::bitset<128>& programs) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    std::optional<sf2::Subset> subset;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        subset = sf2::MakeSubset(
            uint64_t(st.st_size),
            [fd](uint64_t offset, char* out, size_t size) {
                return ReadFully(fd, offset, out, size);
            },
            programs);
    }
    ::close(fd);
    return subset;
}

}  // namespace

// name_ is set only while a cut font is registered; after a whole-font load there is nothing to
// erase.
SongSoundFont::~SongSoundFont() {
    if (!name_.empty()) {
        const std::lock_guard lock(gMutex);
        Fonts().erase(name_);
    }
}

bool SongSoundFont::cut(const char* path, const std::bitset<128>& programs) {
    std::optional<sf2::Subset> subset = CutFont(path, programs);
    if (!subset) {
        // Drops any earlier cut too, so that load cannot use it in place of the one that failed.
        path_.clear();
        cut_.reset();
        kept_ = {};
        return false;
    }
    path_ = path;
    // Copied before the next line moves the subset away.
    kept_ = subset->kept;
    cut_ = std::make_shared<const Font>(Font{path, std::move(*subset)});
    return true;
}

int SongSoundFont::load(fluid_synth_t* synth, fluid_settings_t* settings, const char* path) {
    if (cut_ && path_ == path) {
        fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
        if (loader && fluid_sfloader_set_callbacks(loader, OpenFont, ReadFont, SeekFont, TellFont,
                                                   CloseFont) == FLUID_OK) {
            // The synthesizer owns the loader from here and tries it first.
            fluid_synth_add_sfloader(synth, loader);
            // The serial number keeps names distinct when several synthesizers load the same path;
            // otherwise one object's destructor would erase the entry another still needs.
            static std::atomic<unsigned> serial{0};
            std::string name = "omp-soundfont-" + std::to_string(++serial) + ":" + path;
            {
                // The entry must be there before fluid_synth_sfload, which calls OpenFont. The
                // lock must be gone by then, as OpenFont takes the same non-recursive mutex.
                const std::lock_guard lock(gMutex);
                Fonts()[name] = std::static_pointer_cast<const Font>(cut_);
            }
            name_ = name;
            const int id = fluid_synth_sfload(synth, name.c_str(), 1);
            if (id != FLUID_FAILED) {
                return id;
            }
            const std::lock_guard lock(gMutex);
            Fonts().erase(name_);
            // An empty name makes isCut false and leaves the destructor nothing to erase.
            name_.clear();
        } else if (loader) {
            // The loader was not handed to the synthesizer, so it is still ours to delete.
            delete_fluid_sfloader(loader);
        }
    }
    // The whole font is loaded from here on, so the counts of a cut no longer apply.
    kept_ = {};
    return fluid_synth_sfload(synth, path, 1);
}

}  // namespace platform
