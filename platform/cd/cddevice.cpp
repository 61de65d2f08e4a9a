/*
 * Answers each request for a CD audio device with EMCIDeviceError.
 */
#include "cddevice.h"

#include "platform/errors.h"

namespace platform {

std::unique_ptr<MediaDevice> OpenCDAudioDevice() {
    throw EMCIDeviceError(QStringLiteral("There is no CD drive"));
}

}  // namespace platform
