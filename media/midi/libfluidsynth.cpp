// libfluidsynth, loaded when the first MIDI file opens rather than with the
// program: it brings a dozen sound libraries along, which the splash should
// not wait for. Every function below is resolved when the library is opened;
// unless all are there, every call answers as a failure (null, or -1),
// LibfluidsynthFailure() says why, and the MIDI device reports that it
// cannot open.
#include "media/midi/libfluidsynth.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <atomic>
#include <mutex>

#include "system/lazylibrary.h"

// Every function forwarded: return type, name, parameters, arguments, and
// what it answers when the library cannot be used.
#define OMP_FLUID_FUNCTIONS(X, V)                                                                  \
    X(fluid_log_function_t, fluid_set_log_function,                                                \
      (int level, fluid_log_function_t fun, void* data), (level, fun, data), nullptr)              \
    X(int, fluid_settings_setstr,                                                                  \
      (fluid_settings_t * settings, const char* name, const char* str), (settings, name, str),     \
      FLUID_FAILED)                                                                                \
    X(int, fluid_settings_setint, (fluid_settings_t * settings, const char* name, int val),        \
      (settings, name, val), FLUID_FAILED)                                                         \
    X(fluid_synth_t*, new_fluid_synth, (fluid_settings_t * settings), (settings), nullptr)         \
    X(int, fluid_synth_sfload, (fluid_synth_t * synth, const char* filename, int reset_presets),   \
      (synth, filename, reset_presets), FLUID_FAILED)                                              \
    X(int, fluid_synth_all_sounds_off, (fluid_synth_t * synth, int chan), (synth, chan),           \
      FLUID_FAILED)                                                                                \
    V(fluid_synth_set_gain, (fluid_synth_t * synth, float gain), (synth, gain))                    \
    X(float, fluid_synth_get_gain, (fluid_synth_t * synth), (synth), 0.0f)                         \
    X(fluid_player_t*, new_fluid_player, (fluid_synth_t * synth), (synth), nullptr)                \
    X(int, fluid_player_add_mem, (fluid_player_t * player, const void* buffer, size_t len),        \
      (player, buffer, len), FLUID_FAILED)                                                         \
    X(int, fluid_player_play, (fluid_player_t * player), (player), FLUID_FAILED)                   \
    X(int, fluid_player_stop, (fluid_player_t * player), (player), FLUID_FAILED)                   \
    X(int, fluid_player_seek, (fluid_player_t * player, int ticks), (player, ticks), FLUID_FAILED) \
    X(int, fluid_settings_setnum, (fluid_settings_t * settings, const char* name, double val),     \
      (settings, name, val), FLUID_FAILED)                                                         \
    X(int, fluid_synth_write_float,                                                                \
      (fluid_synth_t * synth, int len, void* lout, int loff, int lincr, void* rout, int roff,      \
       int rincr),                                                                                 \
      (synth, len, lout, loff, lincr, rout, roff, rincr), FLUID_FAILED)                            \
    V(delete_fluid_player, (fluid_player_t * player), (player))                                    \
    V(delete_fluid_synth, (fluid_synth_t * synth), (synth))                                        \
    X(fluid_sfloader_t*, new_fluid_defsfloader, (fluid_settings_t * settings), (settings),         \
      nullptr)                                                                                     \
    X(int, fluid_sfloader_set_callbacks,                                                           \
      (fluid_sfloader_t * loader, fluid_sfloader_callback_open_t open,                             \
       fluid_sfloader_callback_read_t read, fluid_sfloader_callback_seek_t seek,                   \
       fluid_sfloader_callback_tell_t tell, fluid_sfloader_callback_close_t close),                \
      (loader, open, read, seek, tell, close), FLUID_FAILED)                                       \
    V(fluid_synth_add_sfloader, (fluid_synth_t * synth, fluid_sfloader_t * loader),                \
      (synth, loader))                                                                             \
    V(delete_fluid_sfloader, (fluid_sfloader_t * loader), (loader))                                \
    X(int, fluid_synth_get_active_voice_count, (fluid_synth_t * synth), (synth), FLUID_FAILED)

namespace {

#define OMP_FLUID_INDEX(ret, name, params, args, ...) k_##name,
#define OMP_FLUID_INDEX_VOID(name, params, args) k_##name,
enum Function : size_t {
    k_new_fluid_settings,
    k_delete_fluid_settings,
    OMP_FLUID_FUNCTIONS(OMP_FLUID_INDEX, OMP_FLUID_INDEX_VOID)
};

platform::LazyLibrary& Library() {
#define OMP_FLUID_NAME(ret, name, params, args, ...) #name,
#define OMP_FLUID_NAME_VOID(name, params, args) #name,
    // Never destroyed: a thread left to end by itself may still use it
    // while the program ends.
    static auto* const library =
        new platform::LazyLibrary("libfluidsynth.so.3", "libfluidsynth.so",
                                  {"new_fluid_settings", "delete_fluid_settings",
                                   OMP_FLUID_FUNCTIONS(OMP_FLUID_NAME, OMP_FLUID_NAME_VOID)});
    return *library;
}

}  // namespace

namespace platform {

const std::string& LibfluidsynthFailure() {
    return Library().failure();
}

}  // namespace platform

// Settings alive: everything of the library hangs off one. The library is
// never closed (libinstpatch, which it brings, registers GObject types with
// GLib, which stays, and could not register them again), but once the last
// settings go, the memory its code and its libraries' took is handed back.
std::atomic<int> gSettings{0};

namespace {

// libinstpatch, which FluidSynth brings to read DLS fonts, is started by
// every synthesizer made and ended by its deletion, and its end does not
// free the GObject parameters its start made: some 3 KiB lost a MIDI file.
// Its starts are counted: one of ours, never ended, keeps it started.
void KeepInstpatchStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Loaded with FluidSynth when it was built with DLS support; the
        // handle is kept, as FluidSynth is.
        void* instpatch = dlopen("libinstpatch-1.0.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!instpatch) {
            return;
        }
        if (const auto start = reinterpret_cast<void (*)()>(dlsym(instpatch, "ipatch_init"))) {
            start();
        }
    });
}

}  // namespace

extern "C" fluid_settings_t* new_fluid_settings(void) {
    static const auto fn = Library().function<fluid_settings_t* (*)(void)>(k_new_fluid_settings);
    if (fn) {
        KeepInstpatchStarted();
    }
    fluid_settings_t* settings = fn ? fn() : nullptr;
    if (settings) {
        ++gSettings;
    }
    return settings;
}

extern "C" void delete_fluid_settings(fluid_settings_t* settings) {
    static const auto fn = Library().function<void (*)(fluid_settings_t*)>(k_delete_fluid_settings);
    if (!fn || !settings) {
        return;
    }
    fn(settings);
    if (--gSettings == 0) {
        Library().pageOut();
    }
}

// A macro parameter that is a type or a parameter list cannot be
// parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define OMP_FLUID_FORWARD(ret, name, params, args, failed)                  \
    extern "C" ret name params {                                            \
        static const auto fn = Library().function<ret(*) params>(k_##name); \
        if (!fn) {                                                          \
            return failed;                                                  \
        }                                                                   \
        return fn args;                                                     \
    }
#define OMP_FLUID_FORWARD_VOID(name, params, args)                           \
    extern "C" void name params {                                            \
        static const auto fn = Library().function<void(*) params>(k_##name); \
        if (fn) {                                                            \
            fn args;                                                         \
        }                                                                    \
    }
// NOLINTEND(bugprone-macro-parentheses)
OMP_FLUID_FUNCTIONS(OMP_FLUID_FORWARD, OMP_FLUID_FORWARD_VOID)
