/*
 * Holds a constant table of file formats and derives lookups and text from it, or from a table the
 * caller passes. The file mask and the dialog filter both come from patterns() and differ only in
 * the test they hand it. MimeTypes() gathers the media types, and WithMimeTypes() merges that list
 * into a desktop entry. Nothing here changes between calls, so they need no order.
 */
#include "mediaformats.h"

namespace platform {
namespace {

using enum FormatDevice;
using enum DialogGroup;

// extension, device, video window, media types, dialog group, file list
constexpr MediaFormat kFormats[] = {
    {u".mp3", Mpv, false, u"audio/mpeg audio/x-mp3 audio/mp3", Sound, true},
    {u".mp2", Mpv, false, u"audio/mp2 audio/x-mp2 audio/mpeg", Sound, true},
    {u".mpg", Mpv, true, u"video/mpeg video/x-mpeg", Video, true},
    {u".wav", Mpv, false, u"audio/x-wav audio/wav audio/vnd.wave", Sound, true},
    {u".avi", Mpv, true, u"video/x-msvideo video/avi", Video, true},
    {u".mpeg", Mpv, true, u"video/mpeg video/x-mpeg", Video, true},
    {u".mpe", Mpv, false, u"video/mpeg", AllOnly, false},
    {u".dat", Mpv, true, u"", Video, true},
    {u".au", Mpv, false, u"audio/basic", Sound, true},
    {u".aif", Mpv, false, u"audio/x-aiff", Sound, true},
    {u".aiff", Mpv, false, u"audio/x-aiff", Sound, true},
    {u".snd", Mpv, false, u"audio/basic", AllOnly, true},
    {u".mid", Midi, false, u"audio/midi audio/x-midi", Sound, true},
    {u".rmi", Midi, false, u"audio/midi audio/x-midi", Sound, true},
};

// A semicolon follows every pattern, the last included: two matches give "*.mpg;*.avi;", no match
// an empty string. The test is a plain function pointer, so a lambda passed here cannot capture.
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

std::span<const MediaFormat> MediaFormats() {
    return kFormats;
}

// The dot takes part in the comparison: ".MP3" finds the .mp3 entry, "mp3" finds nothing. The
// result points into the table passed in and lives no longer than it.
const MediaFormat* FindMediaFormat(QStringView extension, std::span<const MediaFormat> formats) {
    for (const MediaFormat& f : formats) {
        if (f.extension.compare(extension, Qt::CaseInsensitive) == 0) {
            return &f;
        }
    }
    return nullptr;
}

QString FileListMask(std::span<const MediaFormat> formats) {
    return patterns(formats, [](const MediaFormat& f) { return f.fileList; });
}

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
        for (const QStringView t : f.mimeTypes.split(u' ', Qt::SkipEmptyParts)) {
            // .mp2 also names audio/mpeg, which .mp3 has already added, so only its first two
            // types go in.
            if (!types.contains(t)) {
                types << t.toString();
            }
        }
    }
    return types;
}

QString WithMimeTypes(const QString& desktopEntry, std::span<const MediaFormat> formats) {
    static const QLatin1String key("MimeType=");
    QStringList lines = desktopEntry.split(u'\n');
    const bool endsWithNewline = desktopEntry.endsWith(u'\n');
    if (endsWithNewline) {
        // Drops the empty element split() leaves after a final newline; the return puts the
        // newline back.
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
        // Steps back over blank lines, so that the key follows the group's last entry and the gap
        // before the next group stays.
        while (end > 1 && lines[end - 1].trimmed().isEmpty()) {
            --end;
        }
        lines.insert(end, line);
    }
    return lines.join(u'\n') + (endsWithNewline ? QStringLiteral("\n") : QString());
}

}  // namespace platform
