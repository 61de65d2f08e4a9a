// Prints what the player makes of its formats table: the file list's mask,
// the open dialog's filter and the media types MPRIS names, one a line.
#include <cstdio>

#include "media/mediaformats.h"

int main() {
    std::printf("mask %s\n", qPrintable(platform::FileListMask()));
    std::printf("filter %s\n", qPrintable(platform::OpenDialogFilter()));
    std::printf("mpris %s\n", qPrintable(platform::MimeTypes().join(u';')));
    return 0;
}
