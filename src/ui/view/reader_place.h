// The reader's place in the buffer view: following the end, or anchored at a line of the buffer. Only
// the reader's own actions set it (the wheel, keys, the scroll bar, a click or a drag in the view, a
// find, Ctrl+End); everything that changes what the view holds puts the view back to it afterwards.
#pragma once

#include <windows.h>

#include "ui/view/shown_lines.h"

struct ReaderPlace {
	bool following = true;
	// When not following: the character at the top-left of the view, and where its top stands in the
	// view's client area (above it, when the reader scrolled part of its row out of sight).
	LinePoint top;
	LONG top_y = 0;
};

const ReaderPlace &reader_place();
void reader_place_follow();
void reader_place_anchor(const LinePoint &top, LONG top_y = 0);
// Reads the place from where `view` now stands: following when it shows the end of a view that is
// not cut short, otherwise anchored at its first visible character.
void reader_place_take(HWND view, const ShownLines &shown);
// Scrolls `view` back to the place: its end, or the anchor's character at the top.
void reader_place_restore(HWND view, const ShownLines &shown);
// Whether `view`'s scroll bar stands at its end (or at its top); a view without one shows everything.
bool view_scrolled_to(HWND view, bool top);
// Keeps the text's rectangle within the client area. A control without a scroll bar of its own may lay
// its text out over its border (Wine's does, and its last row is then cut off at the bottom).
void view_fit_text_rectangle(HWND view);
// The character at the top-left of the view's text rectangle: what the reader sees first.
LONG view_top_left_character(HWND view);
// The view's length in characters, a paragraph mark counting as one.
LONG view_length(HWND view);
