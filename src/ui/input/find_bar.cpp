// The find bar. Matches come from the model (client/find), so lines that the view has not brought in
// yet are searched too; the view brings them in when one of them is to be shown.
#include "ui/input/find_bar.h"

#include <richedit.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/input/find.h"
#include "client/lines.h"
#include "ui/shell/globals.h"
#include "ui/shell/window_text.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/dpi.h"
#include "ui/shell/theme.h"
#include "ui/shell/window.h"

namespace {

constexpr size_t NONE = size_t(-1);
struct FindState {
	HWND field = nullptr;  // the field this state belongs to; a new main window starts afresh
	bool open = false;
	HWND focus_before = nullptr;
	bool focus_was_view = false;  // the buffer view is replaced on every rebuild; its handle does not last

	// What the matches were made from.
	bool in_log = false;
	BufferId buffer = 0;
	size_t lines_searched = 0;
	bool cleared = false;  // the buffer's lines were removed since: the matches point at nothing
	bool hide_unimportant = false;
	std::wstring query;

	std::vector<FindMatch> matches;  // oldest first
	size_t current = NONE;
	HWND view = nullptr;  // the buffer view the current match was selected in

	// A search of the buffer that goes on: the lines from `lines_searched` on are still to be searched.
	// Once they are, the current match is decided (from `previous` when `keep`), and shown when
	// `show_when_found`; the count and the field's colour stay as the last search left them meanwhile.
	bool searching = false;
	bool keep = false;
	bool had_current = false;
	FindMatch previous;
	bool show_when_found = false;
	bool none_found = false;  // the last search done found nothing for a query
};

FindState &state() {
	static FindState find;
	if (find.field != g.find_field) {
		find = FindState{};
		find.field = g.find_field;
	}
	return find;
}

// The buffer view keeps its selection shown while the field has the focus.
void view_shows_selection(bool shown) {
	if (shown)
		SendMessageW(g.buffer_view, EM_SETOPTIONS, ECOOP_OR, ECO_NOHIDESEL);
	else
		SendMessageW(g.buffer_view, EM_SETOPTIONS, ECOOP_AND, ~LPARAM(ECO_NOHIDESEL));
}

void refresh_count() {
	const FindState &find = state();
	if (find.searching)
		return;
	std::wstring count;
	if (find.current != NONE)
		count = std::to_wstring(find.current + 1) + L" of " + std::to_wstring(find.matches.size());
	else if (!find.query.empty())
		count = L"0 of 0";
	SetWindowTextW(g.find_count, count.c_str());
	InvalidateRect(g.find_field, nullptr, TRUE);
}

// Selects the current match; `scroll` brings it into sight, otherwise the view stays where it is.
void show_current(bool scroll) {
	FindState &find = state();
	if (find.current == NONE)
		return;
	const FindMatch &match = find.matches[find.current];
	if (find.in_log) {
		SendMessageW(g.log_view, EM_SETSEL, match.offset, LPARAM(match.offset + match.length));
		if (scroll)
			SendMessageW(g.log_view, EM_SCROLLCARET, 0, 0);
		return;
	}
	const Buffer *buffer = current_buffer();
	if (!buffer || match.line >= buffer->lines.size())
		return;
	// Shown: brought in and scrolled to, as the reader asked. Otherwise selected only where the view holds it.
	const LONG start = scroll ? buffer_line_text_position(match.line) : buffer_shown_text_position(match.line);
	if (start < 0)
		return;
	// In the view a line break is one character.
	const std::wstring text = find_line_text(buffer->lines[match.line]);
	const LONG from = start + LONG(buffer_rtf_length(text.substr(0, match.offset)));
	const LONG to = from + LONG(buffer_rtf_length(text.substr(match.offset, match.length)));

	view_shows_selection(true);
	find.view = g.buffer_view;
	buffer_select(from, to, scroll);
}

LONGLONG milliseconds_now() {
	LARGE_INTEGER count = {}, frequency = {};
	QueryPerformanceCounter(&count);
	QueryPerformanceFrequency(&frequency);
	return frequency.QuadPart ? count.QuadPart * 1000 / frequency.QuadPart : 0;
}

// The current match once every line is searched: the newest, or with `keep` the one that was current
// where it still is (otherwise the nearest older one).
void decide_current() {
	FindState &find = state();
	find.current = find.matches.empty() ? NONE : find.matches.size() - 1;
	if (find.keep && find.had_current) {
		for (size_t i = find.matches.size(); i-- > 0;) {
			const FindMatch &m = find.matches[i];
			if (m.line < find.previous.line || (m.line == find.previous.line && m.offset <= find.previous.offset)) {
				find.current = i;
				break;
			}
		}
	}
	find.none_found = !find.query.empty() && find.matches.empty();
}

// Searches on for a slice's time (or, `whole`, to the end); true when the search is done. A search of
// 500 000 lines took 80 to 120 ms under Wine, which a keystroke must not keep the window waiting for.
bool search_slice(bool whole = false) {
	FindState &find = state();
	if (!find.searching)
		return true;
	const Buffer *buffer = current_buffer();
	// Another buffer: find_bar_follow searches it anew.
	if (!buffer || buffer->id != find.buffer) {
		find.searching = false;
		decide_current();
		return true;
	}
	const LONGLONG start = milliseconds_now();
	while (find.lines_searched < buffer->lines.size()) {
		const size_t end = std::min(buffer->lines.size(), find.lines_searched + std::max<size_t>(1, find_bar_search_step_lines));
		const std::vector<FindMatch> more = find_in_buffer(*buffer, find.query, find.lines_searched, end);
		find.matches.insert(find.matches.end(), more.begin(), more.end());
		find.lines_searched = end;
		if (!whole && milliseconds_now() - start >= LONGLONG(find_bar_search_slice_ms))
			break;
	}
	if (find.lines_searched < buffer->lines.size()) {
		SetTimer(g.main_window, FIND_BAR_SEARCH_TIMER, 0, nullptr);
		return false;
	}
	find.searching = false;
	decide_current();
	return true;
}

// Makes the matches again from what the user now looks at. With `keep`, the current match stays the
// same one where it still is (otherwise the nearest older one); without, it is the newest. A long
// buffer's search goes on in later turns.
void search(bool keep) {
	FindState &find = state();
	// A search begun again before it was done keeps what the one before it was to keep.
	if (!find.searching) {
		find.had_current = find.current != NONE;
		find.previous = find.had_current ? find.matches[find.current] : FindMatch{};
	}
	find.keep = keep;
	find.searching = false;
	find.show_when_found = false;
	KillTimer(g.main_window, FIND_BAR_SEARCH_TIMER);
	find.query = window_get_text(g.find_field);
	find.in_log = IsWindowVisible(g.log_view) != FALSE;
	find.matches.clear();
	find.current = NONE;
	find.cleared = false;
	if (find.in_log) {
		find.matches = find_in_lines(window_get_text(g.log_view), find.query);
	} else if (const Buffer *buffer = current_buffer()) {
		find.buffer = buffer->id;
		find.lines_searched = 0;
		find.hide_unimportant = buffer->hide_unimportant;
		find.view = g.buffer_view;
		find.searching = !find.query.empty();
		if (!find.searching)
			find.lines_searched = buffer->lines.size();
		if (!search_slice())
			return;
	} else {
		find.buffer = 0;
		find.lines_searched = 0;
	}
	decide_current();
}

// The current match scrolled into sight, now or once the search is done.
void show_found() {
	FindState &find = state();
	if (find.searching)
		find.show_when_found = true;
	else
		show_current(true);
}

void relayout() {
	RECT client = {};
	if (GetClientRect(g.main_window, &client))
		process_resize(unsigned(client.right - client.left), unsigned(client.bottom - client.top));
}

bool key_down(int key) { return GetKeyState(key) < 0; }

}  // namespace

bool find_bar_shown() { return g.find_field && state().open; }

void find_bar_open() {
	FindState &find = state();
	HWND focus = GetFocus();
	if (focus != g.find_field) {
		find.focus_before = focus;
		find.focus_was_view = focus && focus == g.buffer_view;
	}
	if (!find.open) {
		find.open = true;
		ShowWindow(g.find_field, SW_SHOW);
		ShowWindow(g.find_count, SW_SHOW);
		relayout();
		SetFocus(g.find_field);
		search(false);
		show_found();
		refresh_count();
	} else {
		SetFocus(g.find_field);
	}
	SendMessageW(g.find_field, EM_SETSEL, 0, -1);
}

void find_bar_close() {
	FindState &find = state();
	if (!find.open)
		return;
	find.open = false;
	if (GetFocus() == g.find_field) {
		HWND back = find.focus_was_view ? g.buffer_view : find.focus_before;
		if (!back || !IsWindow(back) || !IsWindowVisible(back))
			back = g.input_field;
		SetFocus(back);
	}
	if (g.focus_saved == g.find_field)
		g.focus_saved = g.input_field;
	KillTimer(g.main_window, FIND_BAR_SHOW_TIMER);
	KillTimer(g.main_window, FIND_BAR_SEARCH_TIMER);
	find.searching = false;
	ShowWindow(g.find_field, SW_HIDE);
	ShowWindow(g.find_count, SW_HIDE);
	view_shows_selection(false);
	relayout();
	// The bar's area is the view's again at once, not when the queue next runs dry.
	RedrawWindow(g.main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void find_bar_step(bool older) {
	// A step counts from the match the typing found, shown or not yet.
	KillTimer(g.main_window, FIND_BAR_SHOW_TIMER);
	find_bar_follow();
	FindState &find = state();
	// A step goes from the match of the whole search.
	if (find.searching) {
		find.show_when_found = false;
		search_slice(true);
	}
	if (find.matches.empty()) {
		refresh_count();
		return;
	}
	const size_t last = find.matches.size() - 1;
	if (older)
		find.current = find.current == 0 || find.current == NONE ? last : find.current - 1;
	else
		find.current = find.current >= last ? 0 : find.current + 1;
	show_current(true);
	refresh_count();
}

unsigned find_bar_show_delay_ms = 50;
unsigned find_bar_search_slice_ms = 15;
size_t find_bar_search_step_lines = 20000;

bool find_bar_searching() { return state().searching; }

void find_bar_search_on() {
	KillTimer(g.main_window, FIND_BAR_SEARCH_TIMER);
	FindState &find = state();
	if (!find_bar_shown() || !find.searching || !search_slice())
		return;
	if (find.show_when_found) {
		find.show_when_found = false;
		show_current(true);
	}
	refresh_count();
}

void find_bar_changed() {
	if (!find_bar_shown())
		return;
	search(false);
	refresh_count();
	if (find_bar_show_delay_ms == 0) {
		show_found();
		return;
	}
	// Each keystroke sets the timer again: the match shown is the one for what was typed last.
	SetTimer(g.main_window, FIND_BAR_SHOW_TIMER, find_bar_show_delay_ms, nullptr);
}

void find_bar_show_typed() {
	KillTimer(g.main_window, FIND_BAR_SHOW_TIMER);
	if (find_bar_shown())
		show_found();
}

void find_bar_follow() {
	if (!find_bar_shown())
		return;
	FindState &find = state();
	const bool in_log = IsWindowVisible(g.log_view) != FALSE;
	if (in_log != find.in_log || (!in_log && current_buffer_id() != find.buffer)) {
		search(false);
		show_found();
		refresh_count();
		return;
	}
	const Buffer *buffer = current_buffer();
	if (in_log || !buffer)
		return;
	if (find.cleared) {
		// The lines the matches were in are gone: the newest match of what is there now, selected
		// where the view holds it, the view left where the reader is.
		search(false);
		if (!find.searching)
			show_current(false);
		refresh_count();
		return;
	}
	bool changed = false;
	if (buffer->lines.size() < find.lines_searched || buffer->hide_unimportant != find.hide_unimportant) {
		search(true);
		changed = true;
	} else if (find.searching) {
		// The search's later slices reach the lines that arrived too.
		return;
	} else if (buffer->lines.size() > find.lines_searched) {
		// Lines only arrive at the end: the matches so far keep their places and numbers.
		const std::vector<FindMatch> more = find_in_buffer(*buffer, find.query, find.lines_searched);
		find.matches.insert(find.matches.end(), more.begin(), more.end());
		find.lines_searched = buffer->lines.size();
		if (find.current == NONE && !find.matches.empty())
			find.current = find.matches.size() - 1;
		find.none_found = !find.query.empty() && find.matches.empty();
		changed = true;
	}
	// Lines that come only add matches: the selection stays what it is, the match or whatever the reader
	// selected since. A view made again that lost the selection gets the match back where it holds it;
	// the view stays where the reader has put it.
	const bool rebuilt = find.view != g.buffer_view;
	if (rebuilt) {
		CHARRANGE selection = {};
		SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
		if (selection.cpMin == selection.cpMax)
			show_current(false);
		else
			find.view = g.buffer_view;
	}
	if (changed || rebuilt)
		refresh_count();
}

bool find_bar_translate(const MSG &message) {
	if (message.message != WM_KEYDOWN || !g.main_window)
		return false;
	if (message.hwnd != g.main_window && !IsChild(g.main_window, message.hwnd))
		return false;
	const bool control = key_down(VK_CONTROL), shift = key_down(VK_SHIFT), alt = key_down(VK_MENU);
	switch (message.wParam) {
	case 'F':
		if (!control || shift || alt)
			return false;
		find_bar_open();
		return true;
	case VK_F3:
		if (control || alt)
			return false;
		if (find_bar_shown())
			find_bar_step(!shift);
		else
			find_bar_open();
		return true;
	case VK_RETURN:
		if (message.hwnd != g.find_field || control || alt)
			return false;
		find_bar_step(!shift);
		return true;
	case VK_ESCAPE:
		if (!find_bar_shown())
			return false;
		find_bar_close();
		return true;
	default:
		return false;
	}
}

void find_bar_place(int left, int top, int width, int height) {
	// Wide enough for "99999 of 99999" in the message font.
	const int count_width = 8 * g.font_height;
	const int gap = dpi_scale(5, g.dpi);
	const int field_width = width - count_width - gap;
	MoveWindow(g.find_field, left, top, field_width > 0 ? field_width : 0, height, FALSE);
	MoveWindow(g.find_count, left + width - count_width, top + (height - g.font_height) / 2, count_width,
		g.font_height, FALSE);
}

HBRUSH find_bar_colour(HWND control, HDC dc) {
	if (control != g.find_field || !find_bar_shown())
		return nullptr;
	const FindState &find = state();
	if (!find.none_found)
		return nullptr;
	SetBkColor(dc, theme_colour(ThemeColour::no_match));
	SetTextColor(dc, theme_colour(ThemeColour::no_match_text));
	return theme_brush(ThemeColour::no_match);
}

void find_bar_buffer_cleared(BufferId buffer) {
	FindState &find = state();
	if (!find.in_log && find.buffer == buffer)
		find.cleared = true;
}
