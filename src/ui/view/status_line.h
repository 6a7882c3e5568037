// The row under the view: the prompt (the user's nickname and modes on the current buffer's server) and
// the status line (the current buffer's name and modes, with an arrow while the view is not at its
// end), each rebuilt from the mirror.
#pragma once

#include <string>

#include <windows.h>

#include "ui/shell/globals.h"

void refresh_prompt();
void refresh_status();
// The status label's font is new (made at start-up and for each new DPI): the arrow that says the view
// is not at its end is chosen again, U+1F847 where the font can draw it, else U+2193 or U+25BC.
void status_font_changed(HFONT font);
// That arrow with the space after it.
const std::wstring &status_arrow();
// What status_font_changed asks: font_has_glyph. Tests replace it to choose for a font of their own.
extern bool (*status_font_has_glyph)(HFONT font, char32_t code_point);
std::wstring server_state_to_string(Relay::ServerState state);
