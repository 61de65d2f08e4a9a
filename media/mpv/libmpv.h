#pragma once
// Whether libmpv can be used: "" when it and every function the player calls
// are there, otherwise the loader's reason (naming the library). Opens the
// library on the first call.
#include <string>

namespace platform {

const std::string& LibmpvFailure();

}  // namespace platform
