#pragma once
// What a disc image's sheet says the disc holds: a CUE sheet, or a cdrdao
// TOC file, read from its text in this process. The CD device reads a
// sheet with these before libcdio reads the image (in a child process,
// since libcdio's own readers crash on some damaged sheets: cddevice.cpp);
// a sheet they refuse never reaches libcdio, nor mpv, which plays the
// image through libcdio.
//
// Pure functions of the sheet's bytes and the sizes of the files it names
// (fileSize: nothing when there is no such file). Tracks are numbered one
// after another from the first, at most 99; each starts where the one
// before it ends and holds at least one sector; the last ends with its
// data. Nothing for a sheet that holds no such table. Raise nothing.
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cd/cddevice.h"

namespace platform {

using SheetFileSize = std::function<std::optional<int64_t>(const QByteArray& name)>;

// A CUE sheet of one data file (FILE), its tracks (TRACK) each starting
// at its INDEX 01; the last ends where the file does.
std::optional<std::vector<DiscTrack>> ReadCueSheet(const QByteArray& sheet,
                                                   const SheetFileSize& fileSize);

// A cdrdao TOC file: each TRACK as long as its data (FILE, AUDIOFILE,
// DATAFILE, SILENCE, ZERO); CD-Text blocks are skipped.
std::optional<std::vector<DiscTrack>> ReadTocFile(const QByteArray& toc,
                                                  const SheetFileSize& fileSize);

}  // namespace platform
