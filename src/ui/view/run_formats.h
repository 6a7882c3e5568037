// Stored run formats (client/runs.h) as the rich-text controls are given them, made when a run is
// shown: the interface font's face, or the monospace one, the effects, and for inverse runs the
// colours swapped, an automatic one standing for the view's colour in the theme as it is now. The
// caller then applies the theme's own step for its surface (theme_view_format, theme_text_format).
#pragma once

#include <windows.h>
#include <richedit.h>

#include "client/runs.h"

// Where every element of a view starts from: the interface font's face and the automatic colours.
CHARFORMAT2W default_charformat();
CHARFORMAT2W view_charformat(const RunFormat &format);
// The same for a stored run. What a format index maps to is made once and kept until the theme is
// decided again (theme_decisions) or the interface face changes, so that printing many lines costs no
// more than a copy per run.
CHARFORMAT2W view_charformat(const BufferLineItem &run);
