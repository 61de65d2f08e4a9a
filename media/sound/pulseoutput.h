#pragma once
// Output to the sound server through PulseAudio's asynchronous API (also
// PipeWire, through pipewire-pulse): a threaded main loop and one playback
// stream of 32-bit floats. Pause corks the stream, a seek flushes it, the
// position comes from the stream's timing and Volume is its sink input's
// volume, which a change in the mixer (volume or mute) is read back from.
// The stream is named for its medium, with the role "music". Made by OpenAudioOutput
// (audiooutput.h) on any thread; owns its main loop, context and stream. No call waits for the
// server except OpenPulseOutput and reconnect(), each for at most waitMs, and writable(). A
// connection that is not made within the wait goes on in the main loop; lost() holds until it is.
// Raises nothing.
#include <memory>
#include <string>

#include "media/sound/audiooutput.h"

namespace platform {

// The output, connected when it answers lost() false; else connecting or
// refused, with why in *failure. Null when its main loop does not start.
std::unique_ptr<AudioOutput> OpenPulseOutput(int rate, int channels, const StreamLabel& label,
                                             int waitMs, std::string* failure);

}  // namespace platform
