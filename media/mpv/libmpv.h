#pragma once
// Whether libmpv can be used: "" when it and every function the player calls
// are there, otherwise the loader's reason (naming the library). Opens the
// library on the first call.
#include <string>

namespace platform {

const std::string& LibmpvFailure();

// Opens libmpv on a thread of its own ahead of a video's open (the file
// given at launch): it and the libraries it brings take some 50 ms to load,
// while the windows are made. GUI thread.
void PreloadLibmpv();
// Closes libmpv again when it was opened ahead and no handle is alive (the
// first open was not a video's, or failed). GUI thread.
void DropLibmpvPreload();

}  // namespace platform
