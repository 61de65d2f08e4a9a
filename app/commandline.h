#pragma once
// The program's command line: at most one media file to play, given as a
// path (relative paths are taken against the current folder) or as a
// file:// URI, or an audio disc (a cdda: URI, or its GVfs folder) to play in
// CD mode, plus --help and --version. Called once by RunPlayer on the
// GUI thread after the application object exists (Qt's own options are
// gone by then). Raises nothing: a usage error comes back as text.
#include <QString>
#include <QStringList>

// What stands for an audio disc where a file's path would be.
inline constexpr const char* kAudioCdRequest = "cdda://";

struct CommandLine {
    QString file;        // absolute, cleaned, or kAudioCdRequest; empty: none
    QString error;       // a usage error to print; the program then ends
    bool exit = false;   // --help, --version or an error: print and end
    int exitStatus = 0;  // 0 for --help and --version, 2 for a usage error
    QString output;      // what to print on standard output before ending
};

// arguments[0] is the program; currentFolder resolves relative files.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder);

// An argument as an absolute local path: a file:// URI becomes its path, a
// relative path is taken against currentFolder; an audio disc becomes
// kAudioCdRequest. Empty for any other URI.
QString ResolveFileArgument(const QString& argument, const QString& currentFolder);

// A file from outside the player (the command line, a second launch, MPRIS
// OpenUri): applied to the file list, which opens and plays it. A file that
// is already open there is played again from where it stands; an audio disc
// (kAudioCdRequest) is played as the CD Player Mode button does. Raises what
// the file list's apply-path operation raises.
void PlayFileFromOutside(const QString& path);

// Brings the main window to the front, restoring the program if minimised.
void RaisePlayer();
