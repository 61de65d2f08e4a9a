#pragma once
// Whether libfluidsynth can be used: "" when it and every function the MIDI
// device calls are there, otherwise the loader's reason (naming the
// library). Opens the library on the first call.
#include <string>

namespace platform {

const std::string& LibfluidsynthFailure();

}  // namespace platform
