#pragma once
// The media formats the player opens, listed once. The file list's mask,
// the open dialog's filter, the media types that MPRIS and the desktop
// entry name (the entry's at build time, by desktop/mimetypes.cmake), the
// device that plays a file and whether opening it shows the video window
// are all made from this table. Every function takes the table so that a
// caller (or a test) can hand it another; the default is the player's own.
// Qt Core only; raises nothing; any thread.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>

namespace platform {

// Which device plays a file of the format.
enum class FormatDevice {
    Mpv,   // libmpv: audio and video files
    Midi,  // FluidSynth: Standard MIDI Files and RIFF RMID files
};

// Where the format stands in the open dialog's type list, besides "All
// Supported Files", which lists every format.
enum class DialogGroup { Sound, Video, AllOnly };

struct MediaFormat {
    QStringView extension;  // with its dot, in lower case
    FormatDevice device;
    bool videoWindow;       // opening the file shows the video window
    QStringView mimeTypes;  // space-separated; may be empty
    DialogGroup dialog;
    bool fileList;  // the file list window lists it
};

// The player's formats, in the order the mask and the filter list them.
std::span<const MediaFormat> MediaFormats();

// The format of a file extension ("." and any case), or null.
const MediaFormat* FindMediaFormat(QStringView extension,
                                   std::span<const MediaFormat> formats = MediaFormats());

// The file list window's mask: "*.mp3;*.mp2;...;".
QString FileListMask(std::span<const MediaFormat> formats = MediaFormats());

// The open dialog's filter, "Text|*.a;*.b;|...": "All Supported Files",
// "Sound Files", "Video Files".
QString OpenDialogFilter(std::span<const MediaFormat> formats = MediaFormats());

// Every media type of the table, each once, in table order.
QStringList MimeTypes(std::span<const MediaFormat> formats = MediaFormats());

// A desktop entry's text with the table's media types at the front of its
// MimeType line (added to the first group when it has none); the types it lists already, such
// as the audio disc's x-content type, stay, each once.
QString WithMimeTypes(const QString& desktopEntry,
                      std::span<const MediaFormat> formats = MediaFormats());

}  // namespace platform
