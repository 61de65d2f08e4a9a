#pragma once
// Checks made on a media file before a decoder sees it, and the texts the
// file devices raise. GUI thread; raises EMCIDeviceError.
#include <QString>

namespace texts {
inline const QString kMediaFileNotFound = QStringLiteral("The specified file cannot be found");
inline const QString kMediaNotAFile = QStringLiteral("The specified name is not a file");
inline const QString kMediaFileUnreadable = QStringLiteral("The specified file cannot be read");
inline const QString kMediaFileEmpty = QStringLiteral("The specified file is empty");
inline const QString kMediaFileInvalid =
    QStringLiteral("The file is not a valid media file or its format is not supported");
inline const QString kMediaNoStreams = QStringLiteral("The file holds neither sound nor video");
inline const QString kMediaOpenTimeout =
    QStringLiteral("The device took too long to open the file");
inline const QString kMediaDriverFailed = QStringLiteral("The media device cannot be started");
inline const QString kMidiFileInvalid = QStringLiteral("The file is not a valid MIDI file");
inline const QString kMidiNoSoundFont = QStringLiteral("No MIDI sound font is installed");
}  // namespace texts

namespace platform {

// The absolute path of a regular, readable, non-empty file, or raises with
// one of the texts above. FIFOs, folders and devices never reach a decoder.
QString CheckMediaFile(const QString& fileName);

}  // namespace platform
