#pragma once
// GIO's settings API, loaded when the autorun switch first reads the
// desktop's setting rather than with the program (libgio-2.0 and
// libgobject-2.0 with their libraries: about 2 MiB of a start's memory).
// GIO is never closed (GObject's types stay registered); once the switch
// has read or written, GioPageOut() hands back the resident pages of their
// code (on a thread of its own), read again from their files when the
// switch is used next.
// Without the library every call answers as a failure (null, FALSE) and
// the switch reads and writes nothing.

namespace platform {

void GioPageOut();

// Opens GIO on a thread of its own, so that the switch's first read, on
// the GUI thread, finds it loaded.
void GioLoadAhead();

}  // namespace platform
