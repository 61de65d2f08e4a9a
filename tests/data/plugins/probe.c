/* A plugin for the tests, built in variants: it counts the calls of its
 * entry points and names its variant. */
#include <orvids/plugin.h>

static int calls;

ORVIDS_PLUGIN_EXPORT int ProbeCalls(void) {
    return calls;
}

ORVIDS_PLUGIN_EXPORT const char* ProbeTag(void) {
    return PROBE_TAG;
}

#if defined(PROBE_WRONG_CASE)
/* The entry point spelt in other letter cases only. */
ORVIDS_PLUGIN_EXPORT void StartPlugin(void) {
    ++calls;
}
ORVIDS_PLUGIN_EXPORT void startplugin(void) {
    ++calls;
}
ORVIDS_PLUGIN_EXPORT void update(void) {
    ++calls;
}
#elif defined(PROBE_UNRESOLVED)
/* Needs a function that nothing defines: loading with RTLD_NOW fails. */
void ProbeNoSuchFunction(void);
ORVIDS_PLUGIN_EXPORT void Startplugin(void) {
    ProbeNoSuchFunction();
}
#elif !defined(PROBE_NO_ENTRY)
ORVIDS_PLUGIN_EXPORT void Startplugin(void) {
    ++calls;
}
ORVIDS_PLUGIN_EXPORT void Update(void) {
    ++calls;
}
#endif
