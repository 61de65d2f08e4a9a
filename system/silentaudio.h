#pragma once
// The documented switch to the silent output: ORVIDS_AUDIO_OUTPUT=null
// plays every file silently in real time (tests and benchmarks set it).
// Read in one place for every device; any thread; raises nothing.

namespace platform {

bool SilentAudioRequested();

}  // namespace platform
