// Finding text: both sides folded to lower case by the user's locale, then compared code unit by code
// unit. The system folds in one call for many lines at once, which is what keeps a search of a long
// history fast; a search by the system's comparison for every line (FindNLSStringEx) cost 50 to 70 us a
// line under Wine, five seconds for 100 000 lines.
#include "ui/input/find.h"

#include <windows.h>

#include <climits>

namespace {

// Lines are folded together until about this many characters have gathered.
constexpr size_t CHUNK = size_t(1) << 16;

// Lower case by the user's locale, linguistic casing included (a Turkish user's I folds to dotless i).
// False when the system failed, or gave another length: then offsets into the fold would not be
// offsets into the text.
bool fold(std::wstring_view text, std::wstring &folded) {
	folded.resize(text.size());
	if (text.empty())
		return true;
	if (text.size() > size_t(INT_MAX))
		return false;
	const int length = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING,
		text.data(), int(text.size()), &folded[0], int(folded.size()), nullptr, nullptr, 0);
	return length == int(text.size());
}

// The system's own case-insensitive search, for text that cannot be folded one unit for one.
void find_by_system(std::wstring_view text, std::wstring_view query, size_t line, size_t base,
	std::vector<FindMatch> &matches) {
	if (text.size() > size_t(INT_MAX) || query.size() > size_t(INT_MAX))
		return;
	size_t at = 0;
	while (at < text.size()) {
		int found = 0;
		const int index = FindNLSStringEx(LOCALE_NAME_USER_DEFAULT, FIND_FROMSTART | LINGUISTIC_IGNORECASE,
			text.data() + at, int(text.size() - at), query.data(), int(query.size()), &found, nullptr, nullptr, 0);
		if (index < 0)
			return;
		// A query of characters the comparison ignores matches nothing visible.
		if (found > 0)
			matches.push_back({line, base + at + size_t(index), size_t(found)});
		at += size_t(index) + (found > 0 ? size_t(found) : 1);
	}
}

// Gathers lines, folds them a chunk at a time and searches each line of the chunk on its own.
class Search {
public:
	Search(std::wstring_view query, std::vector<FindMatch> &matches)
		: query_(query), matches_(matches), by_system_(!fold(query, folded_query_)) {}
	Search(const Search &) = delete;
	Search &operator=(const Search &) = delete;

	// A line of text; its matches' offsets count from `base`.
	void line(size_t number, size_t base, std::wstring_view text) {
		spans_.push_back({number, base, text_.size(), text.size()});
		text_.append(text.data(), text.size());
		if (text_.size() >= CHUNK)
			flush();
	}
	// A stored line's text, widened straight into the chunk.
	void line(size_t number, size_t base, const StoredText &text) {
		spans_.push_back({number, base, text_.size(), text.size()});
		text.append_to(text_);
		if (text_.size() >= CHUNK)
			flush();
	}

	void finish() { flush(); }

private:
	struct Span {
		size_t number, base, start, length;
	};

	std::wstring_view text_of(const Span &span) const {
		return std::wstring_view(text_).substr(span.start, span.length);
	}

	void flush() {
		if (by_system_) {
			for (const Span &span : spans_)
				find_by_system(text_of(span), query_, span.number, span.base, matches_);
		} else if (fold(text_, folded_)) {
			for (const Span &span : spans_)
				find_folded(std::wstring_view(folded_).substr(span.start, span.length), span);
		} else {
			// Some line folds to another length; only that one is left to the system.
			std::wstring one;
			for (const Span &span : spans_) {
				if (fold(text_of(span), one))
					find_folded(one, span);
				else
					find_by_system(text_of(span), query_, span.number, span.base, matches_);
			}
		}
		spans_.clear();
		text_.clear();
	}

	void find_folded(std::wstring_view folded_line, const Span &span) {
		const std::wstring_view query = folded_query_;
		for (size_t at = folded_line.find(query); at != std::wstring_view::npos;
		     at = folded_line.find(query, at + query.size()))
			matches_.push_back({span.number, span.base + at, query.size()});
	}

	std::wstring_view query_;
	std::vector<FindMatch> &matches_;
	std::wstring folded_query_;
	bool by_system_;
	std::vector<Span> spans_;
	std::wstring text_;
	std::wstring folded_;
};

}  // namespace

std::wstring find_line_text(const BufferLine &line) { return line.items.text().str(); }

std::vector<FindMatch> find_in_buffer(
	const Buffer &buffer, std::wstring_view query, size_t first_line, size_t end_line) {
	std::vector<FindMatch> matches;
	if (query.empty())
		return matches;
	Search search(query, matches);
	const size_t end = end_line < buffer.lines.size() ? end_line : buffer.lines.size();
	for (size_t i = first_line; i < end; i++) {
		const BufferLine &line = buffer.lines[i];
		if (line.is_unimportant && buffer.hide_unimportant)
			continue;
		search.line(i, 0, line.items.text());
	}
	search.finish();
	return matches;
}

std::vector<FindMatch> find_in_lines(std::wstring_view text, std::wstring_view query) {
	std::vector<FindMatch> matches;
	if (query.empty())
		return matches;
	Search search(query, matches);
	size_t start = 0;
	for (size_t number = 0;; number++) {
		const size_t end = text.find(L"\r\n", start);
		const size_t length = end == std::wstring_view::npos ? std::wstring_view::npos : end - start;
		search.line(number, start, text.substr(start, length));
		if (end == std::wstring_view::npos)
			break;
		start = end + 2;
	}
	search.finish();
	return matches;
}
