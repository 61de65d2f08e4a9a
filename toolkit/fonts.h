#pragma once
// The fonts the forms name ("MS Sans Serif", "Tahoma", "Arial") matched to
// installed fonts of the same pixel height (DejaVu Sans, Liberation Sans).
#include <QColor>
#include <QFont>
#include <QString>

namespace platform {

// heightPx as the forms give it: the character height in pixels.
QFont VclFont(const QString& family, int heightPx, bool bold = false);

// Registers the substitutions once; called by the start-up.
void InstallFontSubstitutions();

// Fontconfig reads its configuration and font caches the first time a font
// is asked for: about 10 ms on the GUI thread. Called before the
// application object is made, this starts that reading on a thread of its
// own, beside the rest of the start.
void LoadFontConfigurationAhead();

}  // namespace platform
