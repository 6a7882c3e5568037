// Stored run formats (client/runs.h) as the rich-text controls are given them, made when a run is
// shown: the interface font's face, or the monospace one, the effects, for inverse runs the colours
// swapped, an automatic one standing for the view's colour in the theme as it is now, and wire colours
// made readable on the surface. The caller then applies the theme's own step (theme_view_format).
#pragma once

#include <windows.h>
#include <richedit.h>

#include "client/runs.h"

// Where every element of a view starts from: the interface font's face and the automatic colours.
CHARFORMAT2W default_charformat();
// A run drawn on `surface` where it has no background of its own. Text in a colour from the wire, or on
// one, is moved in lightness until it reads there (client/contrast.h), unless the sender put it on its
// own colour: that is hidden on purpose.
CHARFORMAT2W view_charformat(const RunFormat &format, COLORREF surface);
// The same on the buffer view's background.
CHARFORMAT2W view_charformat(const RunFormat &format);
// The same for a stored run. What a format index maps to is made once and kept until the theme is
// decided again (theme_decisions) or the interface face changes, so that printing many lines costs no
// more than a copy per run.
CHARFORMAT2W view_charformat(const BufferLineItem &run);
