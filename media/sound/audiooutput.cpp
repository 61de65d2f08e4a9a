#include "audiooutput.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "media/sound/pulseoutput.h"
#include "system/silentaudio.h"

namespace platform {
namespace {

// How long a sound server that does not answer is waited for at open.
constexpr int kServerWaitMs = 1000;

}  // namespace

std::unique_ptr<AudioOutput> OpenAudioOutput(int rate, int channels) {
    if (SilentAudioRequested()) {
        return OpenNullOutput(rate, channels);
    }
    std::string failure;
    if (auto pulse = OpenPulseOutput(rate, channels, kServerWaitMs, &failure)) {
        return pulse;
    }
    static std::once_flag said;
    std::call_once(said, [&failure] {
        std::fprintf(stderr, "orvids-media-player: no sound server (%s): playing silently\n",
                     failure.c_str());
    });
    return OpenNullOutput(rate, channels);
}

}  // namespace platform
