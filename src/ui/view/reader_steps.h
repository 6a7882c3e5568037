// The reader's steps through the buffer view, counted in rows of the view: a line is a row, a page the
// view's height less one row, a wheel notch the system's wheel lines (a page where the system says a
// page). Where the view holds too few rows above or below for a step, lines are brought in first, so
// that a step at the edge of what the view holds is as long as any other.
#pragma once

#include <windows.h>

// What the steps read from the system; tests replace it to set the wheel's lines.
struct ReaderStepSystem {
	// SPI_GETWHEELSCROLLLINES: rows a notch scrolls, WHEEL_PAGESCROLL for a page; false on failure.
	bool (*wheel_scroll_lines)(UINT &lines);
};
ReaderStepSystem &reader_step_system();

// How many rows a page of the buffer view is now.
LONG reader_page_rows();
// Moves the reader `rows` rows down (up when negative), bringing lines in where needed; the rows it
// moved (fewer at the buffer's first line or its end, where the view follows the end again).
LONG reader_step_rows(LONG rows);
// A wheel turn of `delta` (WHEEL_DELTA a notch, less from a high-resolution wheel): the rows it
// scrolls, once enough has been turned for a row; what is left is kept for the next turn the same way.
LONG reader_wheel_rows(int delta);
