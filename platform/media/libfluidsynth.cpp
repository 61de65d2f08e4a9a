// libfluidsynth, loaded when the first MIDI file opens rather than with the
// program: it brings a dozen sound libraries along, which the splash should
// not wait for. Without the library every call answers as a failure (null,
// or -1), and the MIDI device reports that it cannot open.
#include <fluidsynth.h>

#include "platform/lazylibrary.h"

namespace {

// F is the pointer type of the wanted function. It appears only as the return type, so a caller
// has to spell it out, as the forwarding macros do.
template <class F>
F Resolve(const char* name) {
    // A static in a template exists once for each F: forwarders whose functions have the same type
    // share this object, and others get their own. It is constructed on the first call for its F,
    // so nothing here runs at program start.
    static platform::LazyLibrary library("libfluidsynth.so.3", "libfluidsynth.so");
    return library.Resolve<F>(name);
}

}  // namespace

// Each function is resolved once, at its first call; failed is what it
// answers when the library is missing.
#define OMP_FLUID_FORWARD(ret, name, params, args, failed)    \
    extern "C" ret name params {                              \
        static const auto fn = Resolve<ret(*) params>(#name); \
        if (!fn) {                                            \
            return failed;                                    \
        }                                                     \
        return fn args;                                       \
    }
// The variant for functions without a result, which have no failure value to return. When fn is
// null the call does nothing, and the caller cannot tell. The null stays in the static just as a
// found pointer does, so later calls do not look again.
#define OMP_FLUID_FORWARD_VOID(name, params, args)             \
    extern "C" void name params {                              \
        static const auto fn = Resolve<void(*) params>(#name); \
        if (fn) {                                              \
            fn args;                                           \
        }                                                      \
    }

// Each use defines a function under the name fluidsynth.h declares, so callers write the ordinary
// API and reach the forwarder. The parameter types have to match the header's, or the two C
// declarations conflict and compiling fails. Params and args are parenthesised so that their
// commas stay within one macro argument: for fluid_settings_setint, "fn args" becomes fn
// (settings, name, val).
OMP_FLUID_FORWARD(fluid_log_function_t, fluid_set_log_function,
                  (int level, fluid_log_function_t fun, void* data), (level, fun, data), nullptr)
OMP_FLUID_FORWARD(fluid_settings_t*, new_fluid_settings, (void), (), nullptr)
OMP_FLUID_FORWARD(int, fluid_settings_setstr,
                  (fluid_settings_t * settings, const char* name, const char* str),
                  (settings, name, str), FLUID_FAILED)
OMP_FLUID_FORWARD(int, fluid_settings_setint,
                  (fluid_settings_t * settings, const char* name, int val), (settings, name, val),
                  FLUID_FAILED)
OMP_FLUID_FORWARD(fluid_synth_t*, new_fluid_synth, (fluid_settings_t * settings), (settings),
                  nullptr)
OMP_FLUID_FORWARD(int, fluid_synth_sfload,
                  (fluid_synth_t * synth, const char* filename, int reset_presets),
                  (synth, filename, reset_presets), FLUID_FAILED)
OMP_FLUID_FORWARD(int, fluid_synth_all_sounds_off, (fluid_synth_t * synth, int chan), (synth, chan),
                  FLUID_FAILED)
OMP_FLUID_FORWARD_VOID(fluid_synth_set_gain, (fluid_synth_t * synth, float gain), (synth, gain))
OMP_FLUID_FORWARD(float, fluid_synth_get_gain, (fluid_synth_t * synth), (synth), 0.0f)
OMP_FLUID_FORWARD(fluid_player_t*, new_fluid_player, (fluid_synth_t * synth), (synth), nullptr)
OMP_FLUID_FORWARD(int, fluid_player_add_mem,
                  (fluid_player_t * player, const void* buffer, size_t len), (player, buffer, len),
                  FLUID_FAILED)
OMP_FLUID_FORWARD(int, fluid_player_play, (fluid_player_t * player), (player), FLUID_FAILED)
OMP_FLUID_FORWARD(int, fluid_player_stop, (fluid_player_t * player), (player), FLUID_FAILED)
OMP_FLUID_FORWARD(int, fluid_player_seek, (fluid_player_t * player, int ticks), (player, ticks),
                  FLUID_FAILED)
OMP_FLUID_FORWARD(fluid_audio_driver_t*, new_fluid_audio_driver,
                  (fluid_settings_t * settings, fluid_synth_t* synth), (settings, synth), nullptr)
OMP_FLUID_FORWARD_VOID(delete_fluid_audio_driver, (fluid_audio_driver_t * driver), (driver))
OMP_FLUID_FORWARD_VOID(delete_fluid_player, (fluid_player_t * player), (player))
OMP_FLUID_FORWARD_VOID(delete_fluid_synth, (fluid_synth_t * synth), (synth))
OMP_FLUID_FORWARD_VOID(delete_fluid_settings, (fluid_settings_t * settings), (settings))
