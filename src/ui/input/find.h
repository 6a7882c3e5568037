// Finding text in the current buffer's history and in the log: matches within one line, never across
// two, with case ignored as the user's locale ignores it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/state.h"

struct FindMatch {
	size_t line = 0;    // index in Buffer::lines, or the number of the log's line
	size_t offset = 0;  // see the function that made the match
	size_t length = 0;

	bool operator==(const FindMatch &other) const {
		return line == other.line && offset == other.offset && length == other.length;
	}
	bool operator!=(const FindMatch &other) const { return !(*this == other); }
};

// A line's text as it is searched: its runs' texts back to back, so that a match may span formats.
std::wstring find_line_text(const BufferLine &line);

// Every match of `query` in the lines of `buffer` from `first_line` on (up to `end_line`), oldest first
// and left to right, none overlapping another; `offset` counts from the start of the line's text. Lines
// the view hides (unimportant ones while the buffer hides them) have none. An empty query matches
// nothing.
std::vector<FindMatch> find_in_buffer(
	const Buffer &buffer, std::wstring_view query, size_t first_line = 0, size_t end_line = size_t(-1));

// The same for a text whose lines end with CR LF (the log view's); `offset` counts from the start of
// the whole text, as the Edit control's positions do.
std::vector<FindMatch> find_in_lines(std::wstring_view text, std::wstring_view query);
