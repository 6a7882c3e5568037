// What the buffer view holds: the window of lines and where each begins.
#include "ui/view/shown_lines.h"

#include <algorithm>
#include <iterator>

void ShownLines::note(size_t index, ViewPosition start, ViewPosition text) {
	if (index < first) return;
	if (text_at.size() <= index - first) {
		start_at.resize(index - first + 1, start);
		text_at.resize(index - first + 1, -1);
	}
	start_at[index - first] = start;
	text_at[index - first] = text;
}

void ShownLines::shift(ViewPosition by) {
	for (ViewPosition &at : start_at) at += by;
	for (ViewPosition &at : text_at)
		if (at >= 0) at += by;
}

void ShownLines::join_front(
	size_t from, std::vector<ViewPosition> start, std::vector<ViewPosition> text, ViewPosition added) {
	shift(added);
	start.insert(start.end(), start_at.begin(), start_at.end());
	text.insert(text.end(), text_at.begin(), text_at.end());
	start_at.swap(start);
	text_at.swap(text);
	first = from;
}

void ShownLines::drop_from(size_t line) {
	if (line < first || line >= end()) return;
	start_at.resize(line - first);
	text_at.resize(line - first);
	cut = true;
	trailing_date = 0;
}

void ShownLines::drop_before(size_t line, ViewPosition removed) {
	if (line <= first) return;
	const size_t drop = std::min(line - first, count());
	start_at.erase(start_at.begin(), start_at.begin() + std::ptrdiff_t(drop));
	text_at.erase(text_at.begin(), text_at.begin() + std::ptrdiff_t(drop));
	first += drop;
	shift(-removed);
}

// Where a line's own characters begin: after the line break that leads its elements, which ends the row
// before it. Only elements at the very start of the view have none (after a drop the break is gone
// and its position is -1).
static ViewPosition content_start(ViewPosition start) { return start <= 0 ? 0 : start + 1; }

bool ShownLines::point_at(ViewPosition position, LinePoint &point) const {
	if (start_at.empty()) return false;
	// The last line that begins at or before the position; a hidden line begins where the next one
	// does, and the last of those equal starts is the one that shows.
	auto after = std::upper_bound(start_at.begin(), start_at.end(), position);
	size_t i = after == start_at.begin() ? 0 : size_t(std::distance(start_at.begin(), after)) - 1;
	// The line break that leads a line's elements belongs to the row before it.
	while (i > 0 && content_start(start_at[i]) > position) i--;
	point.line = first + i;
	point.offset = std::max<ViewPosition>(0, position - content_start(start_at[i]));
	return true;
}

ViewPosition ShownLines::position_of(const LinePoint &point, ViewPosition length) const {
	if (start_at.empty()) return 0;
	if (point.line < first) return content_start(start_at[0]);
	if (point.line >= end()) return length;
	const size_t i = point.line - first;
	const ViewPosition limit = i + 1 < count() ? std::max(start_at[i + 1], content_start(start_at[i])) : length;
	return std::min(content_start(start_at[i]) + point.offset, limit);
}
