#pragma once
// The media formats the player opens, listed once. The file list's mask,
// the open dialog's filter, the media types that MPRIS and the desktop
// entry name, the shell completion's file patterns and the package's
// description (the entry's, the completion's and the description's at build
// time, by desktop/formatfiles.cmake), the device that
// plays a file and whether opening it shows the video window are all made
// from this table. Every function takes the table so that a
// caller (or a test) can hand it another; the default is the player's own.
// Qt Core only; raises nothing; any thread.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>

namespace platform {

// Which device plays a file of the format.
enum class FormatDevice {
    Engine,  // the sound engine (libmpg123, libsndfile); libmpv for what it refuses
    Mpv,     // libmpv: video, and sound the engine does not read
    Midi,    // FluidSynth: Standard MIDI Files and RIFF RMID files
};

// Where the format stands in the open dialog's type list, besides "All
// Supported Files", which lists every format.
enum class DialogGroup { Sound, Video, AllOnly };

// Whether the file list window lists the format.
enum class FileList { Listed, NotListed };

// The ways a file is opened and played, each with its own video rule.
enum class OpenedFrom {
    Dialog,    // Open File
    FileList,  // a choice in the file list
    StartUp,   // the remembered file, played at start-up
};

// When opening a file shows the video window.
enum class VideoShown {
    Never,
    Always,
    WhenDeviceOpen,  // only while the device reports the mode mpOpen
    WhenPicture,     // only when the opened file has a picture (MediaDevice::hasVideo)
};

// A format's video rule: when the video window shows, for each way of opening.
struct VideoWindowRule {
    VideoShown fromDialog = VideoShown::Never;
    VideoShown fromFileList = VideoShown::Never;
    VideoShown atStartUp = VideoShown::Never;
    VideoShown operator[](OpenedFrom from) const {
        switch (from) {
            case OpenedFrom::Dialog:
                return fromDialog;
            case OpenedFrom::FileList:
                return fromFileList;
            case OpenedFrom::StartUp:
                return atStartUp;
        }
        return VideoShown::Never;
    }
};

struct MediaFormat {
    QStringView extension;  // with its dot, in lower case
    FormatDevice device = FormatDevice::Mpv;
    VideoWindowRule video;  // when opening the file shows the video window
    QStringView mimeTypes;  // space-separated; may be empty
    DialogGroup dialog = DialogGroup::AllOnly;
    FileList fileList = FileList::Listed;
    // The format's name as a description says it ("MP3", "Ogg Vorbis");
    // the extensions of one format share it. May be empty.
    QStringView name;
};

// The player's formats, in the order the mask and the filter list them.
std::span<const MediaFormat> MediaFormats();

// The format of a file extension ("." and any case), or null.
const MediaFormat* FindMediaFormat(QStringView extension,
                                   std::span<const MediaFormat> formats = MediaFormats());

// When opening a file with this extension the given way shows the video
// window; Never for an extension the table does not know.
VideoShown VideoWindowFor(QStringView extension, OpenedFrom from,
                          std::span<const MediaFormat> formats = MediaFormats());

// The file list window's mask: "*.mp3;*.mp2;...;".
QString FileListMask(std::span<const MediaFormat> formats = MediaFormats());

// The open dialog's filter, "Text|*.a;*.b;|...": "All Supported Files",
// "Sound Files", "Video Files".
QString OpenDialogFilter(std::span<const MediaFormat> formats = MediaFormats());

// Every media type of the table, each once, in table order.
QStringList MimeTypes(std::span<const MediaFormat> formats = MediaFormats());

// Every format name of the table, each once, in table order.
QStringList FormatNames(std::span<const MediaFormat> formats = MediaFormats());

// A text with "@MEDIA_FORMATS@" replaced by the table's format names,
// "MP3, MP2, ... and FLV" (the package's description).
QString WithFormatNames(const QString& text, std::span<const MediaFormat> formats = MediaFormats());

// Every extension of the table without its dot, in table order, as shell
// completion names them: "mp3|mp2|...".
QString ExtensionAlternatives(std::span<const MediaFormat> formats = MediaFormats());

// A completion script's text with "@MEDIA_EXTENSIONS@" replaced by the
// table's extensions (ExtensionAlternatives) and "@MEDIA_EXTENSIONS_UPPER@"
// by the same in upper case.
QString WithExtensions(const QString& script,
                       std::span<const MediaFormat> formats = MediaFormats());

// A desktop entry's text with the table's media types at the front of its
// MimeType line (added to the first group when it has none); the types it lists already, such
// as the audio disc's x-content type, stay, each once.
QString WithMimeTypes(const QString& desktopEntry,
                      std::span<const MediaFormat> formats = MediaFormats());

}  // namespace platform
