#pragma once
// Paths the Linux way: "/" separates folders; a
// path's folder part runs to its last "/", its extension from the last "."
// after the last "/". Names that the player finds without regard to case
// (skins, add-ons) are looked up here: an exact match first, else the single
// entry of the folder whose name matches ignoring case.
#include <QString>

namespace platform {

// The folder of the running executable (symlinks resolved), ending in "/".
QString ProgramFolder();
// Tests point the program folder at a folder of their own; empty restores it.
void SetProgramFolder(const QString& folder);

// Everything up to and including the last "/"; empty when there is none.
QString ExtractFilePath(const QString& path);
// The part after the last "/".
QString ExtractFileName(const QString& path);
// From the last "." after the last "/", as spelled; empty when there is none.
QString ExtractFileExt(const QString& path);
// The extension lower-cased, for comparing extensions.
QString LowerFileExt(const QString& path);

// True when a regular file (not a folder) exists at path.
bool FileExists(const QString& path);

// folder/name found without regard to case: the exact name if it exists,
// else the one entry whose name equals name ignoring case. Empty when there
// is none, or when several entries match only ignoring case.
QString FindIgnoringCase(const QString& folder, const QString& name);

// relative may hold "/"-separated components; each is found ignoring case.
QString FindPathIgnoringCase(const QString& folder, const QString& relative);

}  // namespace platform
