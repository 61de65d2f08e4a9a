#pragma once
// While a device's open waits with the windows painting (the user's input
// held back), requests that other threads post to the GUI thread, D-Bus
// calls among them, are still delivered. Those that would act on the player
// go through WhenNotOpening(): run at once, or queued and run in order
// once the open is over. GUI thread only.
#include <functional>

namespace platform {

// Marks an open under way for its lifetime; scopes nest.
class OpenWaitScope {
public:
    OpenWaitScope();
    ~OpenWaitScope();
    OpenWaitScope(const OpenWaitScope&) = delete;
    OpenWaitScope& operator=(const OpenWaitScope&) = delete;
};

// Runs f now, or after the open under way has ended (from the message loop).
void WhenNotOpening(std::function<void()> f);

}  // namespace platform
