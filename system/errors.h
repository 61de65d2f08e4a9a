#pragma once
// Errors raised inside the player and the texts the player shows.
// Code raises these where an operation fails; the handler guard
// (guard.h) catches them at the edge of every event handler and shows the
// message in the default error box. Nothing here touches the user interface.
#include <QByteArray>
#include <QString>
#include <exception>

namespace texts {
inline const QString kAppTitle = QStringLiteral("Orvid's Media Player");
inline const QString kErrorCaption = QStringLiteral("Error");
inline const QString kNoMciDeviceOpen = QStringLiteral("No MCI device open");
inline const QString kUnknownErrorCode = QStringLiteral("Unknown error code");
inline const QString kErrorOpeningFile = QStringLiteral("Error opening file");
inline const QString kBitmapNotValid = QStringLiteral("Bitmap image is not valid");
inline const QString kInvalidFileName = QStringLiteral("Invalid file name - %1");
// A name whose bytes are not UTF-8: Qt cannot spell it back to open it.
inline const QString kNotTextFileName = QStringLiteral(
    "Invalid file name - %1: the name is not UTF-8 text, which the player cannot open");
inline const QString kFailedToGetData = QStringLiteral("Failed to get data for '%1'");
inline const QString kInvalidDataType = QStringLiteral("Invalid data type for '%1'");
inline const QString kFailedToSetData = QStringLiteral("Failed to set data for '%1'");
inline const QString kPluginNotFound = QStringLiteral("Plugin not found");
inline const QString kPluginInitFailed = QStringLiteral("Unable to intitialize plugin.");
inline const QString kPluginError = QStringLiteral("Plugin Error");
// The CD audio device.
inline const QString kNoCdDrive = QStringLiteral("There is no CD drive");
inline const QString kNoCdDriveAt = QStringLiteral("There is no CD drive at %1");
inline const QString kNoDiscInDrive = QStringLiteral("There is no disc in the drive");
inline const QString kDiscImageUnreadable = QStringLiteral("The disc image %1 cannot be read");
inline const QString kDiscUnplayable = QStringLiteral("The disc in %1 cannot be played");
// The file devices (libmpv, libfluidsynth).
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
// The settings file.
inline const QString kSettingsFileDamaged =
    QStringLiteral("The settings file \"%1\" cannot be read: line %2: %3. It was kept as \"%4\"");
inline const QString kSettingsFileDamagedInPlace =
    QStringLiteral("The settings file \"%1\" cannot be read: line %2: %3");
inline const QString kSettingsFileNotAFile =
    QStringLiteral("The settings file \"%1\" is not a regular file but %2. It was kept as \"%3\"");
inline const QString kSettingsFileNotAFileInPlace =
    QStringLiteral("The settings file \"%1\" is not a regular file but %2");
}  // namespace texts

// Base of every error the player raises; carries the text shown to the user
// and, where known, the underlying cause (a library's or the file system's
// reason, the file or value concerned) for the log. The cause is never shown.
class EError : public std::exception {
public:
    explicit EError(QString message, QString cause = {});
    const QString& message() const noexcept { return message_; }
    const QString& cause() const noexcept { return cause_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QString cause_;
    QByteArray utf8_;
};

// A media device refused to open, or an operation needed a device ("No MCI device open").
class EMCIDeviceError : public EError {
public:
    using EError::EError;
};

// A file or folder could not be read or entered; the text is the file system's.
class EInOutError : public EError {
public:
    using EError::EError;
};

// A picture file the loader rejects ("Bitmap image is not valid").
class EInvalidGraphic : public EError {
public:
    using EError::EError;
};

// A settings value that cannot be read or written.
class ERegistryException : public EError {
public:
    using EError::EError;
};

// The file-list operations' own error ("Invalid file name - %s").
class EInvalidFileName : public EError {
public:
    using EError::EError;
};
