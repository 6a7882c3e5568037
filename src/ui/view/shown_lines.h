// What the buffer view holds of the current buffer: a window of its lines and where each begins in the
// control. Bookkeeping only; it touches no window, so it can be checked without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Positions are the control's character positions (a paragraph mark counts as one).
using ViewPosition = long;

// A place in the buffer that survives changes of what the view holds: a line of the buffer and how
// many characters into that line's elements (its separator and date line included).
struct LinePoint {
	size_t line = 0;
	ViewPosition offset = 0;
};

// Lines [first, end()) of the buffer `buffer` (its identity, which a rename leaves as it is). Lines before `first` come in when the reader goes
// up to them; when `cut`, the lines from end() on wait below the view for the reader to come down.
// For each line, where its elements begin (with the line break that leads them; for a hidden line,
// where the next element goes) and where its text (its first run) begins, -1 for a hidden line.
struct ShownLines {
	uint64_t buffer = 0;
	size_t first = 0;
	bool cut = false;
	std::vector<ViewPosition> start_at, text_at;
	// The characters at the very end that the date line after the last line takes (0 for none): what
	// comes in at the end replaces it, so that the view reads as a rebuild prints it.
	ViewPosition trailing_date = 0;

	size_t count() const { return text_at.size(); }
	size_t end() const { return first + text_at.size(); }
	bool holds(size_t line) const { return line >= first && line < end(); }

	// Records line `index` printed at the end, its elements from `start`, its text from `text`.
	void note(size_t index, ViewPosition start, ViewPosition text);
	// Every position moves by `by`: characters came in (or went) in front of all of them.
	void shift(ViewPosition by);
	// Lines [from, first) came in at the front: their positions, then the former ones moved by `added`.
	void join_front(size_t from, std::vector<ViewPosition> start, std::vector<ViewPosition> text, ViewPosition added);
	// The lines from `line` on are gone from the end, with the trailing date line.
	void drop_from(size_t line);
	// The lines before `line` are gone from the front, with `removed` characters.
	void drop_before(size_t line, ViewPosition removed);

	// The line whose elements hold `position`, and how far into them it is; the last line for a
	// position past the end. False when nothing is held.
	bool point_at(ViewPosition position, LinePoint &point) const;
	// The position of a point: a line before the window is its start, a line after it its end
	// (`length`, the control's length), and an offset is kept within its line's elements.
	ViewPosition position_of(const LinePoint &point, ViewPosition length) const;
};
