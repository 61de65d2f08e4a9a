/* An update plugin for the tests: the test sets the name GetName gives;
 * Update asks for the version twice and calls Trigger, keeping what the
 * player returned. */
#include <orvids/plugin.h>
#include <stddef.h>
#include <string.h>

static char name[4096];
static const char* shown = name;
static int updates;
static int names;
static const char* versions[2];
static const char* triggered;

ORVIDS_PLUGIN_EXPORT const char* GetName(void) {
    ++names;
    return shown;
}

/* text NULL: GetName returns a null pointer. */
ORVIDS_PLUGIN_EXPORT void ProbeSetName(const char* text) {
    if (!text) {
        shown = NULL;
        return;
    }
    strncpy(name, text, sizeof name - 1);
    shown = name;
}

ORVIDS_PLUGIN_EXPORT void Update(void) {
    ++updates;
    versions[0] = GetVersion();
    versions[1] = GetVersion();
    triggered = Trigger();
}

ORVIDS_PLUGIN_EXPORT int ProbeUpdates(void) {
    return updates;
}
ORVIDS_PLUGIN_EXPORT int ProbeNames(void) {
    return names;
}
ORVIDS_PLUGIN_EXPORT const char* ProbeVersion(int i) {
    return versions[i];
}
ORVIDS_PLUGIN_EXPORT const char* ProbeTriggered(void) {
    return triggered;
}
