#pragma once
// The program's command line: at most one media file to play, given as a
// path (relative paths are taken against the current folder) or as a
// file:// URI, or an audio disc (a cdda: URI, or its GVfs folder) to play in
// CD mode, plus --help and --version. Called once by RunPlayer on the
// GUI thread after the application object exists (Qt's own options are
// gone by then). Raises nothing: a usage error comes back as text.
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/handoverrequest.h"  // kAudioCdRequest

struct CommandLine {
    QString file;        // absolute, cleaned, or kAudioCdRequest; empty: none
    QString error;       // a usage error to print; the program then ends
    bool exit = false;   // --help, --version or an error: print and end
    int exitStatus = 0;  // 0 for --help and --version, 2 for a usage error, 1 for
                         // a file name the player cannot open (see NameIsText)
    QString output;      // what to print on standard output before ending
};

// arguments[0] is the program; currentFolder resolves relative files.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder);

// An argument as an absolute local path: a file:// URI becomes its path, a
// relative path is taken against currentFolder; an audio disc becomes
// kAudioCdRequest. Empty for any other URI.
QString ResolveFileArgument(const QString& argument, const QString& currentFolder);

// The absolute path a file: URL names on this machine: without a host or
// with "localhost". Empty for any other URL.
QString LocalPathOf(const QUrl& url);

// Names whose bytes are not UTF-8 text. Qt holds a file name as text: such
// a name is read with its bad bytes replaced (U+FFFD) and cannot be spelled
// back, so the player lists it but cannot open it, and says so.
// NameIsText: false when a file: URL's name bytes are not UTF-8.
bool NameIsText(const QUrl& url);
// False for a path with U+FFFD in it that names no file: one whose bad bytes
// were replaced when it was read (from the command line, say).
bool NameIsText(const QString& path);
// The message that refuses such a name, shown as spelled.
QString NotTextName(const QString& shown);

// Empty when path plays now (kAudioCdRequest: when a disc plays), else why
// not: what a second launch and MPRIS OpenUri answer after the open.
QString WhyNotPlaying(const QString& path);

// A file from outside the player (the command line, a second launch, MPRIS
// OpenUri): applied to the file list, which opens and plays it. A file that
// is already open there, unchanged on disk, is played again from where it
// stands; one that changed, or whose open failed, is opened afresh; an audio disc
// (kAudioCdRequest) is played as the CD Player Mode button does. Raises what
// the file list's apply-path operation raises.
void PlayFileFromOutside(const QString& path);

// Brings the main window to the front, restoring the program if minimised.
void RaisePlayer();
