/*
 * Holds one compile-time table of media formats and derives from it the texts and decisions that
 * depend on a file's extension. The lookups walk the table row by row and stop at the first match;
 * the text builders walk it in order, so the order of the rows is the order of the output. The
 * functions with a placeholder or a desktop entry to fill build on the simpler list functions and
 * return a changed copy of their input. Nothing here changes after compilation, so no call depends
 * on an earlier one.
 */
#include "mediaformats.h"

namespace platform {
namespace {

using enum FormatDevice;
using enum DialogGroup;
using enum VideoShown;

// The video rules. The player's first formats keep the rules they have
// always had: an .avi shows the window however it is opened; an MPEG file
// from the dialog or the file list, not at start-up; a VideoCD .dat from
// the file list, and from the dialog only while the device reports it open.
// The newer containers may hold sound alone (a lecture in an .mp4), so
// they show it when the file has a picture.
constexpr VideoWindowRule kNoWindow{};
constexpr VideoWindowRule kAviWindow{
    .fromDialog = Always, .fromFileList = Always, .atStartUp = Always};
// The start-up rule is left out here and in the next constant, so it keeps the struct's default,
// Never.
constexpr VideoWindowRule kMpegWindow{.fromDialog = Always, .fromFileList = Always};
constexpr VideoWindowRule kVideoCdWindow{.fromDialog = WhenDeviceOpen, .fromFileList = Always};
constexpr VideoWindowRule kPictureWindow{
    .fromDialog = WhenPicture, .fromFileList = WhenPicture, .atStartUp = WhenPicture};

// Builds a row for the dialog's sound group that the file list shows too. A format that departs
// from either, such as .snd or .mpe, is written out in full in the table instead.
constexpr MediaFormat sound(QStringView extension, QStringView name, QStringView mimeTypes,
                            FormatDevice device = Engine, VideoWindowRule rule = kNoWindow) {
    return {.extension = extension,
            .device = device,
            .video = rule,
            .mimeTypes = mimeTypes,
            .dialog = Sound,
            .fileList = FileList::Listed,
            .name = name};
}

// The device is fixed to Mpv, and the window rule defaults to showing a picture when there is one;
// only the older formats pass their own.
constexpr MediaFormat video(QStringView extension, QStringView name, QStringView mimeTypes,
                            VideoWindowRule rule = kPictureWindow) {
    return {.extension = extension,
            .device = Mpv,
            .video = rule,
            .mimeTypes = mimeTypes,
            .dialog = Video,
            .fileList = FileList::Listed,
            .name = name};
}

// In the order the mask and the filter list them: the player's first
// formats, then the newer sound and video types.
constexpr MediaFormat kFormats[] = {
    sound(u".mp3", u"MP3", u"audio/mpeg audio/x-mp3 audio/mp3"),
    sound(u".mp2", u"MP2", u"audio/mp2 audio/x-mp2 audio/mpeg"),
    video(u".mpg", u"MPEG", u"video/mpeg video/x-mpeg", kMpegWindow),
    sound(u".wav", u"WAV", u"audio/x-wav audio/wav audio/vnd.wave"),
    video(u".avi", u"AVI", u"video/x-msvideo video/avi", kAviWindow),
    video(u".mpeg", u"MPEG", u"video/mpeg video/x-mpeg", kMpegWindow),
    {.extension = u".mpe",
     .device = Mpv,
     .video = kNoWindow,
     .mimeTypes = u"video/mpeg",
     .dialog = AllOnly,
     .fileList = FileList::NotListed,
     .name = u"MPEG"},
    video(u".dat", u"VideoCD", u"", kVideoCdWindow),
    sound(u".au", u"AU", u"audio/basic"),
    sound(u".aif", u"AIFF", u"audio/x-aiff"),
    sound(u".aiff", u"AIFF", u"audio/x-aiff"),
    {.extension = u".snd",
     .device = Engine,
     .video = kNoWindow,
     .mimeTypes = u"audio/basic",
     .dialog = AllOnly,
     .fileList = FileList::Listed,
     .name = u"AU"},
    sound(u".mid", u"MIDI", u"audio/midi audio/x-midi", Midi),
    sound(u".rmi", u"MIDI", u"audio/midi audio/x-midi", Midi),
    sound(u".flac", u"FLAC", u"audio/flac audio/x-flac"),
    // Older Theora videos are named .ogg too.
    sound(u".ogg", u"Ogg Vorbis", u"audio/ogg audio/x-vorbis+ogg audio/vorbis", Engine,
          kPictureWindow),
    sound(u".oga", u"Ogg Vorbis", u"audio/ogg audio/x-vorbis+ogg"),
    sound(u".opus", u"Opus", u"audio/x-opus+ogg audio/opus"),
    sound(u".m4a", u"M4A", u"audio/mp4 audio/x-m4a", Mpv),
    sound(u".aac", u"AAC", u"audio/aac audio/x-aac", Mpv),
    sound(u".wma", u"WMA", u"audio/x-ms-wma", Mpv),
    video(u".mkv", u"MKV", u"video/x-matroska"),
    video(u".mp4", u"MP4", u"video/mp4"),
    video(u".m4v", u"M4V", u"video/x-m4v video/mp4"),
    video(u".webm", u"WebM", u"video/webm"),
    video(u".mov", u"MOV", u"video/quicktime"),
    video(u".wmv", u"WMV", u"video/x-ms-wmv"),
    video(u".ogv", u"OGV", u"video/ogg"),
    video(u".flv", u"FLV", u"video/x-flv"),
};

// Each pattern ends in a semicolon, the last one included, so .mp3 and .mp2 give "*.mp3;*.mp2;"
// and no match gives an empty string. The filter is a plain function pointer, so a lambda passed
// here cannot capture anything.
QString patterns(std::span<const MediaFormat> formats, bool (*wanted)(const MediaFormat&)) {
    QString out;
    for (const MediaFormat& f : formats) {
        if (wanted(f)) {
            out += u'*' + f.extension.toString() + u';';
        }
    }
    return out;
}

}  // namespace

// The span views a static array whose texts are literals, so it and pointers into it stay valid
// for the whole run.
std::span<const MediaFormat> MediaFormats() {
    return kFormats;
}

// The result points into the caller's table and must not outlive it. The extension needs its dot:
// ".MP3" finds the first row, "mp3" finds none.
const MediaFormat* FindMediaFormat(QStringView extension, std::span<const MediaFormat> formats) {
    for (const MediaFormat& f : formats) {
        if (f.extension.compare(extension, Qt::CaseInsensitive) == 0) {
            return &f;
        }
    }
    return nullptr;
}

VideoShown VideoWindowFor(QStringView extension, OpenedFrom from,
                          std::span<const MediaFormat> formats) {
    const MediaFormat* format = FindMediaFormat(extension, formats);
    // The answer is a rule, not a decision: for .ogg it is WhenPicture, which the caller still has
    // to check against the opened file.
    return format ? format->video[from] : VideoShown::Never;
}

QString FileListMask(std::span<const MediaFormat> formats) {
    return patterns(formats, [](const MediaFormat& f) { return f.fileList == FileList::Listed; });
}

// Labels and pattern lists alternate between bars. Rows marked AllOnly, .mpe and .snd in the
// player's table, match neither group test and so appear only in the first list.
QString OpenDialogFilter(std::span<const MediaFormat> formats) {
    return QStringLiteral("All Supported Files|") +
           patterns(formats, [](const MediaFormat&) { return true; }) +
           QStringLiteral("|Sound Files|") +
           patterns(formats, [](const MediaFormat& f) { return f.dialog == DialogGroup::Sound; }) +
           QStringLiteral("|Video Files|") +
           patterns(formats, [](const MediaFormat& f) { return f.dialog == DialogGroup::Video; });
}

QStringList MimeTypes(std::span<const MediaFormat> formats) {
    QStringList types;
    for (const MediaFormat& f : formats) {
        // Skipping empty parts lets a row without types, such as .dat, add nothing. A type shared
        // by rows stays where it first came: audio/mpeg is placed by .mp3 and passed over at .mp2.
        for (const QStringView t : f.mimeTypes.split(u' ', Qt::SkipEmptyParts)) {
            if (!types.contains(t)) {
                types << t.toString();
            }
        }
    }
    return types;
}

QStringList FormatNames(std::span<const MediaFormat> formats) {
    QStringList names;
    for (const MediaFormat& f : formats) {
        if (!f.name.isEmpty() && !names.contains(f.name)) {
            names << f.name.toString();
        }
    }
    return names;
}

QString WithFormatNames(const QString& text, std::span<const MediaFormat> formats) {
    QStringList names = FormatNames(formats);
    // The last name is taken off first so that "and" can join it: MP3, MP2, FLV become "MP3, MP2
    // and FLV". A single name stands alone, and an empty table leaves an empty text.
    QString list = names.isEmpty() ? QString() : names.takeLast();
    if (!names.isEmpty()) {
        list = names.join(QLatin1String(", ")) + QLatin1String(" and ") + list;
    }
    QString out = text;
    out.replace(QLatin1String("@MEDIA_FORMATS@"), list);
    return out;
}

QString ExtensionAlternatives(std::span<const MediaFormat> formats) {
    QStringList names;
    for (const MediaFormat& f : formats) {
        // Drops the first character unchecked, so each extension in the table must start with its
        // dot.
        names << f.extension.mid(1).toString();
    }
    return names.join(u'|');
}

QString WithExtensions(const QString& script, std::span<const MediaFormat> formats) {
    const QString lower = ExtensionAlternatives(formats);
    QString out = script;
    // The closing @ keeps the two placeholders distinct: the shorter one does not occur inside the
    // longer, so neither replacement can damage the other.
    out.replace(QLatin1String("@MEDIA_EXTENSIONS_UPPER@"), lower.toUpper());
    out.replace(QLatin1String("@MEDIA_EXTENSIONS@"), lower);
    return out;
}

QString WithMimeTypes(const QString& desktopEntry, std::span<const MediaFormat> formats) {
    static const QLatin1String key("MimeType=");
    QStringList lines = desktopEntry.split(u'\n');
    const bool endsWithNewline = desktopEntry.endsWith(u'\n');
    // Splitting a text that ends in a newline leaves an empty last piece. It is removed so that a
    // line added at the end does not land after a blank one, and the newline is put back on
    // return.
    if (endsWithNewline) {
        lines.removeLast();
    }
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(key)) {
            at = i;
            break;
        }
    }
    QStringList types = MimeTypes(formats);
    if (at >= 0) {
        // Types already listed follow the table's, without repeats, so a second run with the same
        // table gives the same line.
        for (const QString& t : lines[at].mid(key.size()).split(u';', Qt::SkipEmptyParts)) {
            if (!types.contains(t)) {
                types << t;
            }
        }
    }
    const QString line = key + types.join(u';') + u';';
    if (at >= 0) {
        lines[at] = line;
    } else {
        // At the end of the first group, before any other group starts.
        qsizetype end = 1;
        while (end < lines.size() && !lines[end].startsWith(u'[')) {
            ++end;
        }
        // Steps back over blank lines so the new line joins the group's entries: with a header,
        // one entry, a blank and a second header, it goes in at index 2 and the blank still
        // separates the groups.
        while (end > 1 && lines[end - 1].trimmed().isEmpty()) {
            --end;
        }
        lines.insert(end, line);
    }
    return lines.join(u'\n') + (endsWithNewline ? QStringLiteral("\n") : QString());
}

}  // namespace platform
