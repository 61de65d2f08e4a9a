/*
 * Turns what a user or another program names into one form, a cleaned absolute path or
 * kAudioCdRequest, and passes it to the player. ParseCommandLine resolves its file through
 * ResolveFileArgument, which uses LocalPathOf for file: URIs, and leaves printing and exiting to
 * its caller. PlayFileFromOutside and WhyNotPlaying compare the string exactly, so they need it in
 * this resolved form. Both reach the player through PlayerService::Instance() and do nothing
 * without one.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "player/mediaplayer.h"
#include "player/playerservice.h"
#include "system/errors.h"

QString LocalPathOf(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile()) {
        return {};
    }
    QUrl local = url;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        // With the host left in, toLocalFile() would return //localhost/a.ogg.
        local.setHost(QString());
    } else if (!url.host().isEmpty()) {
        return {};
    }
    // file:a.ogg has no leading slash and is refused, not taken against a folder.
    if (!local.path().startsWith(u'/')) {
        return {};
    }
    return local.toLocalFile();
}

bool NameIsText(const QUrl& url) {
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() returns a lazy object; the conversion to QString is what runs the decoder, so auto
    // here would leave hasError() without a result.
    const QString text = utf8.decode(bytes);  // hasError() is known once decoded
    Q_UNUSED(text)
    return !utf8.hasError();
}

bool NameIsText(const QString& path) {
    // The disk is asked only when U+FFFD is present, so a missing file with an ordinary name still
    // counts as text.
    return !path.contains(QChar(QChar::ReplacementCharacter)) || QFileInfo::exists(path);
}

QString NotTextName(const QString& shown) {
    return texts::kNotTextFileName.arg(shown);
}

QString WhyNotPlaying(const QString& path) {
    const PlayerService* service = PlayerService::Instance();
    if (path.isEmpty() || !service) {
        return {};
    }
    const TMediaPlayer& player = service->Player();
    const bool cd = path == QLatin1String(kAudioCdRequest);
    const bool playing = player.DeviceOpen() && player.Mode() == TMPModes::mpPlaying &&
                         (cd ? player.DeviceType == TMPDeviceTypes::dtCDAudio
                             : player.FileName == path && !player.FileChangedSinceOpen());
    return playing ? QString() : QStringLiteral("it does not play");
}

QString ResolveFileArgument(const QString& argument, const QString& currentFolder) {
    if (argument.isEmpty()) {
        return {};
    }
    // An audio disc, as desktops name it when one is inserted: a cdda URI,
    // or the disc's folder under the GVfs FUSE mount.
    if (argument.startsWith(QLatin1String("cdda:"), Qt::CaseInsensitive) ||
        argument.contains(QLatin1String("/gvfs/cdda:"), Qt::CaseInsensitive)) {
        return QString::fromLatin1(kAudioCdRequest);
    }
    QString path = argument;
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        path = LocalPathOf(url);
        if (path.isEmpty()) {
            // An empty path must end here: it counts as relative and would turn into currentFolder
            // below.
            return {};
        }
    } else {
        // Any other "scheme://" names something that is not a local file.
        static const QRegularExpression uri(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
        // The slashes are part of the pattern, so a file called live:take.ogg remains a path.
        if (uri.match(argument).hasMatch()) {
            return {};
        }
    }
    if (QDir::isRelativePath(path)) {
        path = QDir(currentFolder).absoluteFilePath(path);
    }
    return QDir::cleanPath(path);
}

CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder) {
    CommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(texts::kAppTitle);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("A media file to play; handed to the player already running, if any."),
        QStringLiteral("[FILE]"));
    // parse() hands a mistake back to this function, where process() would print it and end the
    // program itself.
    if (!parser.parse(arguments)) {
        result.exit = true;
        result.exitStatus = 2;
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help)) {
        result.exit = true;
        result.output = parser.helpText();
        // Named as users call it (the program's file name), not by the
        // program folder's path the launcher runs; Qt's text names the
        // process's own first argument.
        const QString shown = QCoreApplication::arguments().value(0);
        const QString usage = QStringLiteral("Usage: ");
        // Only the name after the prefix is swapped: "Usage: /opt/omp/player [options]", launched
        // as /usr/bin/omp, becomes "Usage: omp [options]". A text that starts differently stays as
        // Qt wrote it.
        if (!shown.isEmpty() && result.output.startsWith(usage + shown)) {
            result.output.replace(usage.size(), shown.size(),
                                  QFileInfo(arguments.value(0)).fileName());
        }
        return result;
    }
    if (parser.isSet(version)) {
        result.exit = true;
        result.output =
            QStringLiteral("%1 %2\n").arg(texts::kAppTitle, QStringLiteral(OMP_VERSION));
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.exit = true;
        result.exitStatus = 2;
        result.error = QStringLiteral("Only one file can be played at a time.");
        return result;
    }
    if (!files.isEmpty()) {
        result.file = ResolveFileArgument(files.first(), currentFolder);
        if (result.file.isEmpty()) {
            result.exit = true;
            result.exitStatus = 2;
            result.error = QStringLiteral("Not a local file: %1").arg(files.first());
        } else if (!NameIsText(result.file)) {
            result.exit = true;
            result.exitStatus = 1;
            result.error = NotTextName(result.file);
            // Cleared after the message has used it, so a result with an error carries no file.
            result.file.clear();
        }
    }
    return result;
}

void PlayFileFromOutside(const QString& path) {
    PlayerService* player = PlayerService::Instance();
    if (!player || path.isEmpty()) {
        return;
    }
    if (path == QLatin1String(kAudioCdRequest)) {
        player->CdPlayerMode();
        return;
    }
    // Asked before the open, which could make a newly opened file look as if it had been open all
    // along.
    const bool alreadyOpen = player->IsOpen(path);
    player->OpenThroughFileList(path);
    // Applying the selected file again changes nothing; a user who asks for
    // it wants to hear it, and to see it.
    if (alreadyOpen) {
        player->Play();
        player->ShowVideoAgain();
    }
}

void RaisePlayer() {
    if (PlayerService* player = PlayerService::Instance()) {
        player->Raise();
    }
}
