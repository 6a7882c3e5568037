// The find bar: a field and its match count along the bottom of the buffer view's area while the user
// searches the current buffer's whole history, or the log's text while the log is shown.
#pragma once

#include <windows.h>

#include "client/state.h"

// Ctrl+F (from any child), F3 and Shift+F3, and Enter, Shift+Enter and Escape while the bar is open:
// true when the key-down was the bar's and is not to be handled further. For the message loop.
bool find_bar_translate(const MSG &message);

bool find_bar_shown();
// Opens the bar (or goes back to it), its text selected, and searches again for what it holds.
void find_bar_open();
// Closes the bar and gives the focus back to where it was when the bar was opened.
void find_bar_close();
// The next older match (the first one is the newest), or the next newer; both wrap around.
void find_bar_step(bool older);
// The field's text changed: a new search, from the end.
void find_bar_changed();
// The match found as the user types is shown once typing pauses for this long (bringing a far line
// into the view costs more than a keystroke may); the count follows every keystroke at once.
extern unsigned find_bar_show_delay_ms;
// The main window's timer that shows it, and what the timer does.
constexpr UINT_PTR FIND_BAR_SHOW_TIMER = 0x4642;
void find_bar_show_typed();
// A long history is searched a slice at a time, each at most `find_bar_search_slice_ms` milliseconds (in
// steps of `find_bar_search_step_lines` lines), so that the window answers between them: the first
// slice with the keystroke, the others on the main window's `FIND_BAR_SEARCH_TIMER`, which comes once
// no input waits. The count and the match follow once the search is done. Tests make them small.
extern unsigned find_bar_search_slice_ms;
extern size_t find_bar_search_step_lines;
constexpr UINT_PTR FIND_BAR_SEARCH_TIMER = 0x4643;
void find_bar_search_on();
// True while a search goes on.
bool find_bar_searching();
// After events were processed or the log was opened or closed: a new search where the user now looks
// (another buffer, or the log), or else the lines that arrived searched too, without moving the match.
void find_bar_follow();
// The lines of `buffer` were removed: its matches are made again when the bar next follows.
void find_bar_buffer_cleared(BufferId buffer);

// Places the field and the count in the row given; where the bar is closed they stay hidden.
void find_bar_place(int left, int top, int width, int height);
// For WM_CTLCOLOREDIT: the field's background while nothing matches, or null for the default.
HBRUSH find_bar_colour(HWND control, HDC dc);
