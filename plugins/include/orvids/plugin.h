#pragma once
/*
 * Orvid's Media Player: the interface between the player and its plugins.
 *
 * A plugin is an ELF shared object placed in the player's program folder
 * (the folder of the executable) under its file name: "lenzor.dll" with the
 * entry point Startplugin, or "webplug.dll" with the entry point Update and
 * the function GetName. The player finds the file there without regard to
 * case, never in the current folder or on a search path.
 *
 * The contract:
 * - The player loads the plugin by its absolute path with RTLD_NOW and never
 *   unloads it: everything it links against must resolve at load, so link
 *   your own dependencies. Code and data stay valid for the process's life.
 * - Entry points take no arguments; their result is ignored. They are
 *   looked up by name with exact case and called on the player's user
 *   interface thread, which waits until they return. Each click calls the
 *   entry point again. Do not block for long; no window of the player is
 *   redrawn meanwhile unless the plugin runs an event loop itself.
 * - The host functions below may be called from an entry point, or later on
 *   the same thread, for as long as the process lives. Never from another
 *   thread.
 * - Texts are 8-bit and zero-terminated (UTF-8 on usual systems). Pointers
 *   the player returns are owned by the player, stay valid for the life of
 *   the process and must not be changed or freed.
 * - GetName returns a file path; its text must stay valid until GetName has
 *   returned (the player copies it at once). A null pointer counts as the
 *   empty text.
 * - An error in the player while it handles Trigger is shown to the user by
 *   the player; Trigger still returns. A C++ plugin may throw an exception
 *   derived from std::exception out of its entry point (compiled with the
 *   same C++ runtime, the entry not noexcept): the player shows its what()
 *   in its error box and goes on.
 * - A plugin that uses Qt uses the player's Qt (6.4 or later, already
 *   loaded); link against the same major version.
 *
 * Build a C plugin:   cc -shared -fPIC -o lenzor.dll lenzor.c
 * or with this header from its own folder:
 *                     cc -shared -fPIC -I<prefix>/include -o webplug.dll webplug.c
 */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ORVIDS_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define ORVIDS_PLUGIN_EXPORT
#endif

/* Functions of the player (exported by its executable). */

/* The player's interface version: "10". Always the same pointer. */
const char* GetVersion(void);

/* Asks the player to take a file from the update plugin: the player calls
 * GetName of the loaded "webplug.dll" and hands the path to its file list,
 * which opens and plays the file unless it is already selected. Without
 * "webplug.dll" loaded, or without its GetName, nothing happens. Returns
 * the empty text. */
const char* Trigger(void);

/* Does nothing. It returns no defined value: do not use its result. */
const char* GetFileName(void);

/* Entry points a plugin defines. */

/* "lenzor.dll": called by the Lenzor button of the main window. */
ORVIDS_PLUGIN_EXPORT void Startplugin(void);

/* "webplug.dll": called by the Update button of the options dialog, after
 * the player has minimised itself. */
ORVIDS_PLUGIN_EXPORT void Update(void);

/* "webplug.dll": the path of the file to play, for Trigger. */
ORVIDS_PLUGIN_EXPORT const char* GetName(void);

typedef void (*OrvidsEntryFn)(void);
typedef const char* (*OrvidsGetNameFn)(void);
typedef const char* (*OrvidsHostFn)(void);

#ifdef __cplusplus
}
#endif
