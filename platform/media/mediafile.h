#pragma once
// Checks made on a media file before a decoder sees it. GUI thread; raises
// EMCIDeviceError with the file devices' texts (platform/errors.h).
#include <QString>

#include "platform/errors.h"

namespace platform {

// The absolute path of a regular, readable, non-empty file, or raises with
// one of those texts. FIFOs, folders and devices never reach a decoder.
QString CheckMediaFile(const QString& fileName);

}  // namespace platform
