// The reader's place, and putting the view back to it by character and line. Pixel positions come
// from characters only: EM_GETSCROLLPOS gives 16-bit values, which a long view outgrows.
#include "ui/view/reader_place.h"

#include <richedit.h>

#include <algorithm>

#include "ui/shell/globals.h"

namespace {
ReaderPlace place;
}

const ReaderPlace &reader_place() { return place; }

void reader_place_follow() { place = ReaderPlace{}; }

void reader_place_anchor(const LinePoint &top, LONG top_y) {
	place.following = false;
	place.top = top;
	place.top_y = top_y;
}

LONG view_length(HWND view) {
	GETTEXTLENGTHEX how = {GTL_NUMCHARS | GTL_PRECISE, 1200};
	return LONG(SendMessageW(view, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

static POINTL position_of_character(HWND view, LONG at) {
	POINTL point = {};
	SendMessageW(view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), at);
	return point;
}

void view_fit_text_rectangle(HWND view) {
	RECT client = {}, text = {};
	GetClientRect(view, &client);
	SendMessageW(view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	if (text.bottom <= client.bottom && text.right <= client.right) return;
	text.bottom = std::min(text.bottom, client.bottom);
	text.right = std::min(text.right, client.right);
	SendMessageW(view, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&text));
}

bool view_scrolled_to(HWND view, bool top) {
	// The view has no scroll bar of its own to ask: where its first or last character stands says it.
	RECT text = {};
	SendMessageW(view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	if (top) return position_of_character(view, 0).y >= text.top;
	const LONG length = view_length(view);
	if (length == 0) return true;
	// The last row's top, and most of that row, within the text's rectangle.
	const LONG row = g.font_height > 0 ? g.font_height : 8;
	return position_of_character(view, length - 1).y + row / 2 <= text.bottom;
}


LONG view_top_left_character(HWND view) {
	RECT text = {};
	SendMessageW(view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	// A pixel in: a row of which the top shows no more than its last pixel row is not what the reader sees.
	POINTL corner = {text.left + 1, text.top + 1};
	const LONG at = LONG(SendMessageW(view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
	return at < 0 ? 0 : at;
}

void reader_place_take(HWND view, const ShownLines &shown) {
	LinePoint top;
	const LONG at = view_top_left_character(view);
	if ((!shown.cut && view_scrolled_to(view, false)) || !shown.point_at(at, top)) {
		reader_place_follow();
		return;
	}
	reader_place_anchor(top, position_of_character(view, at).y);
}

// Scrolls `view` by `pixels` (down when positive), measured on character `at`. Lines first, learning
// how far one goes (rows differ in height, and controls differ in what a line is); the rest by pixels.
// EM_GETSCROLLPOS is documented to give 16-bit values (a taller view's come scaled), so the position
// to set is reckoned from character positions, which are 32-bit: the first character's top stands
// that far above the text's top. Where the control does not go there, a line further leaves the
// character's row at the top, partly above it, rather than the row before it.
static void scroll_by(HWND view, LONG at, LONG pixels, LONG want_y) {
	LONG unit = 16;
	for (int step = 0; step < 8 && (pixels >= unit || pixels <= -unit); step++) {
		const LONG lines = pixels / unit;
		const LONG before = position_of_character(view, at).y;
		SendMessageW(view, EM_LINESCROLL, 0, lines);
		const LONG after = position_of_character(view, at).y;
		pixels = after - want_y;
		if (after == before) break;  // as far as lines go; the rest by pixels
		unit = std::max<LONG>(1, (before - after) / lines);
	}
	if (pixels == 0) return;
	RECT text = {};
	SendMessageW(view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	POINT position = {0, text.top - position_of_character(view, 0).y + pixels};
	if (position.y < 0) position.y = 0;
	SendMessageW(view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&position));
	if (position_of_character(view, at).y == want_y) return;
	// The top-left character is the one a pixel into the text (view_top_left_character).
	for (int step = 0; step < 2 && position_of_character(view, at).y > text.top + 1; step++) {
		const LONG before = position_of_character(view, at).y;
		SendMessageW(view, EM_LINESCROLL, 0, 1);
		if (position_of_character(view, at).y == before) break;
	}
}

void reader_place_restore(HWND view, const ShownLines &shown) {
	if (place.following && !shown.cut) {
		SendMessageW(view, WM_VSCROLL, SB_BOTTOM, 0);
		return;
	}
	const LONG length = view_length(view);
	if (place.following) {
		// A cut view has no end to follow: its last lines stay in sight.
		SendMessageW(view, WM_VSCROLL, SB_BOTTOM, 0);
		return;
	}
	const LONG at = shown.position_of(place.top, length);
	scroll_by(view, at, position_of_character(view, at).y - place.top_y, place.top_y);
}
