// Whether a font can draw a character itself, or through the fonts the system links to it for the
// characters it lacks, so that a text can choose among characters it means alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// Whether the font, or a font linked to it, has a glyph for the code point (any plane). Fonts that are
// not TrueType or OpenType have nothing beyond the basic plane.
bool font_has_glyph(HFONT font, char32_t code_point);

// Whether a font's character map table (the 'cmap' table as the font stores it) maps the code point,
// from beyond the basic plane, to a glyph: through a segmented coverage subtable (format 12 or 13) of a
// Unicode full-repertoire encoding. A table that is cut short or inconsistent maps nothing.
bool cmap_has_glyph(const uint8_t *table, size_t size, char32_t code_point);
