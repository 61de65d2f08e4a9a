// A C++ plugin whose entry point fails with an exception.
#include <orvids/plugin.h>

#include <stdexcept>

static int calls;

extern "C" ORVIDS_PLUGIN_EXPORT int ProbeCalls(void) {
    return calls;
}

extern "C" ORVIDS_PLUGIN_EXPORT void Startplugin(void) {
    ++calls;
    throw std::runtime_error("The lens is cracked");
}
