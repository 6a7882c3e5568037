// The reader's steps: rows of the view, found by the control's own row numbers (EM_LINEFROMCHAR and
// EM_LINEINDEX count rows of wrapped lines), never by pixels.
#include "ui/view/reader_steps.h"

#include <richedit.h>

#include <algorithm>

#include "ui/shell/globals.h"
#include "ui/view/buffer_view.h"
#include "ui/view/reader_place.h"

namespace {

bool system_wheel_scroll_lines(UINT &lines) {
	return SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0) != FALSE;
}

LONG row_of(LONG at) { return LONG(SendMessageW(g.buffer_view, EM_LINEFROMCHAR, WPARAM(at), 0)); }
LONG row_start(LONG row) { return LONG(SendMessageW(g.buffer_view, EM_LINEINDEX, WPARAM(row), 0)); }
LONG row_count() { return LONG(SendMessageW(g.buffer_view, EM_GETLINECOUNT, 0, 0)); }

LONG top_of(LONG at) {
	POINTL point = {};
	SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), at);
	return point.y;
}

// How many rows the view shows whole from `row` on: those whose bottom (the next row's top) is within
// the view's height. Past the last row, rows as tall as the font's. Found from the row at the bottom
// rather than row by row: each row's number or position costs some controls a walk over the text.
LONG rows_in_view(LONG row) {
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	const LONG height = text.bottom - text.top, count = row_count(), top = top_of(row_start(row));
	POINTL bottom = {text.left + 1, top + height - 1};
	LONG last = row_of(LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&bottom))));
	if (last < row) last = row;
	if (last + 1 < count) {
		// The row there is whole when the one after it begins within the height.
		const LONG rows = last - row + (top_of(row_start(last + 1)) - top <= height ? 1 : 0);
		return std::max<LONG>(1, rows);
	}
	const LONG used = top_of(row_start(last)) - top;
	return std::max<LONG>(1, last - row + (height - used) / std::max(1, g.font_height));
}

// Whether any of the last row shows: then less than a row stands between the view and its end.
bool last_row_in_sight() {
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	const LONG length = view_length(g.buffer_view);
	return length == 0 || top_of(length - 1) < text.bottom;
}

// What is left of the wheel's turns short of a row, in WHEEL_DELTA units times the rows of a notch; its
// sign is the way the wheel went.
int wheel_rest = 0;

}  // namespace

ReaderStepSystem &reader_step_system() {
	static ReaderStepSystem system = {system_wheel_scroll_lines};
	return system;
}

LONG reader_page_rows() {
	return std::max<LONG>(1, rows_in_view(row_of(view_top_left_character(g.buffer_view))) - 1);
}

namespace {

// Drawing is held while a step reckons rows and scrolls, and the view is drawn once at its end: each
// scroll on the way would paint rows that the next one scrolls away.
class HeldDrawing {
public:
	HeldDrawing() : visible_(IsWindowVisible(g.buffer_view) != FALSE) {
		if (visible_) SendMessageW(g.buffer_view, WM_SETREDRAW, FALSE, 0);
	}
	~HeldDrawing() {
		if (!visible_) return;
		// The view, or the one that replaced it when the step rebuilt it.
		SendMessageW(g.buffer_view, WM_SETREDRAW, TRUE, 0);
		RedrawWindow(g.buffer_view, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
	}
	HeldDrawing(const HeldDrawing &) = delete;
	HeldDrawing &operator=(const HeldDrawing &) = delete;

private:
	bool visible_;
};

}  // namespace

LONG reader_step_rows(LONG rows) {
	if (rows == 0) return 0;
	HeldDrawing held;
	// From where the view stands: lines brought in for the step keep that where it is.
	buffer_take_reader_place();
	// Each block brought in is at least one line; a step needs at most a page of them.
	for (int round = 0; round < 256; round++) {
		const LONG top_row = row_of(view_top_left_character(g.buffer_view));
		if (rows < 0) {
			if (top_row + rows < 0 && buffer_first_shown_line() > 0 && buffer_bring_in_older()) continue;
			const LONG to = std::max<LONG>(0, top_row + rows);
			buffer_put_reader_at(row_start(to));
			return to - top_row;
		}
		const LONG last_top = std::max<LONG>(0, row_count() - rows_in_view(top_row));
		if (top_row + rows > last_top && buffer_view_cut() && buffer_bring_in_newer()) continue;
		if (top_row + rows >= last_top && !buffer_view_cut()) {
			buffer_show_end();
			return std::max<LONG>(0, last_top - top_row);
		}
		const LONG to = std::min(top_row + rows, last_top);
		buffer_put_reader_at(row_start(to));
		// A last row only partly in sight would stay cut off, and the view short of its end: the step
		// goes on to the end, as the control's own page does.
		if (!buffer_view_cut() && last_row_in_sight()) buffer_show_end();
		return to - top_row;
	}
	return 0;
}

LONG reader_wheel_rows(int delta) {
	UINT lines = 3;
	if (!reader_step_system().wheel_scroll_lines(lines)) lines = 3;
	if (lines == 0 || delta == 0) return 0;
	// A turn the other way starts afresh.
	if ((delta > 0) != (wheel_rest > 0) && wheel_rest != 0) wheel_rest = 0;
	// A page a notch: rows of the page, counted as the view is now.
	const LONG per_notch = lines == WHEEL_PAGESCROLL ? reader_page_rows() : LONG(std::min<UINT>(lines, 10000));
	const long long turned = (long long)wheel_rest + (long long)delta * per_notch;
	const long long rows = turned / WHEEL_DELTA;
	wheel_rest = int(turned % WHEEL_DELTA);
	// Turned away from the reader (a positive delta) is up the history.
	return LONG(-rows);
}
