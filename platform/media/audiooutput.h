#pragma once
// The audio output the media devices use. ORVIDS_AUDIO_OUTPUT=null selects
// a silent output that keeps real-time timing; otherwise the system's own
// output, with a fall-back to silence when it cannot be opened.
namespace platform {

bool SilentAudioRequested();

}  // namespace platform
