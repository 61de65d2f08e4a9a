/*
 * Reads the variable afresh on each call and accepts null in any letter case.
 */
#include "silentaudio.h"

#include <QString>

namespace platform {

bool SilentAudioRequested() {
    return qEnvironmentVariable("ORVIDS_AUDIO_OUTPUT")
               .compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

}  // namespace platform
