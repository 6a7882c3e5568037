// The topic, prompt, status line and buffer list, each rebuilt from the mirror.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "ui/shell/globals.h"

void refresh_topic(const BufferLineItems &runs);
void refresh_prompt();
void refresh_status();
// The status label's font is new (made at start-up and for each new DPI): the arrow that says the view
// is not at its end is chosen again, U+1F847 where the font can draw it, else U+2193 or U+25BC.
void status_font_changed(HFONT font);
// That arrow with the space after it.
const std::wstring &status_arrow();
// What status_font_changed asks: font_has_glyph. Tests replace it to choose for a font of their own.
extern bool (*status_font_has_glyph)(HFONT font, char32_t code_point);
void refresh_buffer_list();
// While a burst of events is processed the list neither paints nor updates its scroll bar for each
// buffer added or line counted; released, it is redrawn once.
void buffer_list_hold();
void buffer_list_release();
std::wstring server_state_to_string(Relay::ServerState state);
void process_bufferlist_drawitem(const DRAWITEMSTRUCT *item);
