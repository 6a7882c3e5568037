// The buffer view: what it holds of the current buffer (ShownLines), the reader's place in it
// (ReaderPlace), lines held back during a batch (HeldLines), and the one way every change of what it
// holds is made: the change, then the selection and the reader's place put back as they were.
#include "ui/view/buffer_view.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "client/lines.h"
#include "ui/view/held_lines.h"
#include "ui/view/history_bar.h"
#include "ui/view/reader_place.h"
#include "ui/view/shown_lines.h"
#include "ui/view/status_line.h"
#include "ui/shell/theme.h"
#include "ui/view/view_document.h"
#include "ui/view/view_control.h"

size_t buffer_view_newest_lines = 1000;
// Each line brought in or dropped costs Wine's control a step over the view; a block of 50 stays well
// within a tenth of a second, where 250 took up to 0.4 s once the view was full.
size_t buffer_view_block_lines = 50;
// Some controls (Wine's) pay for each line put in front of the view with a step over every line after
// it, and hold some 26 KB a line: the view holds at most this many lines, and drops those at the end
// away from where the reader goes, to bring them in again when the reader goes back. With 3 000 a
// wheel notch that brought a block in left the window unanswered for up to 107 ms, with 2 000 40 ms.
size_t buffer_view_most_lines = 2000;
// The view still moves a few times a second during a burst, and lines that scroll out of the newest
// part before it moves are never printed.
unsigned long long buffer_view_held_wait_ms = 250;
// Several times what a sender on the same machine takes to write on after the receiver drained it.
unsigned buffer_view_burst_pause_ms = 30;

namespace {

ShownLines shown;
HeldLines held;
// Set while the view's content changes: the control scrolls meanwhile, and that is not the reader.
int changing = 0;

// The reader's selection, kept by line across a change, and the lines no drop may take.
struct KeptSelection {
	bool kept = false;
	bool chosen = false;  // more than a caret: text the reader selected
	LinePoint from, to;
};
KeptSelection kept_selection;
// The end of the view that the next trim drops lines at: the one away from the block brought in last.
enum class Trim { none, end, front } trim = Trim::none;

// Lines brought in at a time: never more than half of what the view holds.
size_t block_lines() { return std::max<size_t>(1, std::min(buffer_view_block_lines, buffer_view_most_lines / 2)); }

// A burst's newest part: still several screens, and an eighth of a switch's time to stream, which is
// what the window then does not answer for, each time a burst goes on for a while.
size_t burst_lines() { return std::max<size_t>(1, buffer_view_newest_lines / 8); }

void redraw_view(HWND view) {
	// A control with a border and a scroll bar repaints those only when told to.
	RedrawWindow(view, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The view's selection, by line; `range` gets it as the control has it.
KeptSelection selection_of(HWND view, CHARRANGE &range) {
	SendMessageW(view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
	KeptSelection kept;
	kept.kept = shown.point_at(range.cpMin, kept.from) && shown.point_at(range.cpMax, kept.to);
	kept.chosen = kept.kept && range.cpMax > range.cpMin;
	return kept;
}

// Selects again what `kept` holds, where its lines now are.
void select_again(HWND view, const KeptSelection &kept) {
	const LONG length = view_length(view);
	CHARRANGE range = {shown.position_of(kept.from, length), shown.position_of(kept.to, length)};
	SendMessageW(view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

// Scrolls the view back to the reader's place; the scrolling is not the reader's.
void restore_place() {
	changing++;
	reader_place_restore(g.buffer_view, shown);
	changing--;
}

// One change of what the view holds. Drawing is held meanwhile; at the end the reader's selection and
// place are put back, by line, wherever the lines they were in have gone.
class ViewChange {
public:
	ViewChange() : view_(g.buffer_view), outer_(changing == 0) {
		changing++;
		if (!outer_) return;
		CHARRANGE selection = {};
		kept_selection = selection_of(view_, selection);
		// The control scrolls to where text goes in, and to the selection when it is put back: drawing
		// waits until the view stands where the reader is, unless that is the end anyway.
		const bool at_end = reader_place().following && !shown.cut && selection.cpMin >= view_length(view_);
		visible_ = !at_end && IsWindowVisible(view_) != FALSE;
		if (visible_) SendMessageW(view_, WM_SETREDRAW, FALSE, 0);
	}
	~ViewChange() {
		if (outer_) {
			if (kept_selection.kept) select_again(view_, kept_selection);
			kept_selection = {};
			// Put back while drawing is still held, so that the scrolling back paints nothing.
			reader_place_restore(view_, shown);
			if (visible_) {
				SendMessageW(view_, WM_SETREDRAW, TRUE, 0);
				redraw_view(view_);
			}
		}
		changing--;
		if (outer_) history_bar_refresh();
	}
	ViewChange(const ViewChange &) = delete;
	ViewChange &operator=(const ViewChange &) = delete;

private:
	HWND view_;
	bool outer_;
	bool visible_ = false;
};

// The first line whose elements the reader or the selection still needs, and the line after the last.
size_t first_needed_line() {
	size_t line = reader_place().following ? shown.end() : reader_place().top.line;
	if (kept_selection.chosen) line = std::min(line, kept_selection.from.line);
	return line;
}

// As many lines as fill the view, and a little more.
size_t screen_lines() {
	RECT client = {};
	GetClientRect(g.buffer_view, &client);
	return size_t(std::max<LONG>(0, client.bottom - client.top)) / size_t(std::max(1, g.font_height)) + 2;
}

// A screenful of shown lines from the reader's top line on is what the reader sees.
size_t end_of_needed_lines() {
	size_t line = shown.end();
	if (!reader_place().following) {
		const size_t screen = screen_lines();
		line = std::max(reader_place().top.line, shown.first);
		for (size_t seen = 0; line < shown.end() && seen < screen; line++)
			if (shown.text_at[line - shown.first] >= 0) seen++;
	}
	if (kept_selection.chosen) line = std::max(line, kept_selection.to.line + 1);
	return line;
}

void delete_range(LONG from, LONG to) {
	CHARRANGE range = {from, to};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
	SendMessageW(g.buffer_view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
}

// Drops the view's lines from `end` on (with the trailing date line); the view is cut there.
void drop_lines_from(size_t end) {
	// A screenful under the reader's top line, as far as the limit leaves room for it.
	end = std::max(end, std::min(end_of_needed_lines(), shown.first + buffer_view_most_lines - block_lines()));
	if (end <= shown.first || end >= shown.end()) return;
	delete_range(shown.start_at[end - shown.first], view_length(g.buffer_view));
	shown.drop_from(end);
}

// Drops the view's lines before `first` (or before the first line shown after it); the view then
// starts as a rebuild from there starts.
void drop_lines_before(size_t first) {
	first = std::min(first, first_needed_line());
	if (first <= shown.first) return;
	size_t drop = first - shown.first;
	while (drop < shown.count() && shown.text_at[drop] < 0) drop++;
	if (drop >= shown.count()) return;
	// Up to and with the line break that leads the first kept line's elements.
	const LONG removed = shown.start_at[drop] + 1;
	delete_range(0, removed);
	shown.drop_before(shown.first + drop, removed);
}

void schedule_trim(Trim at) {
	trim = at;
	// A timer comes only when no input waits: the trim falls between the reader's steps, not into one.
	SetTimer(g.main_window, BUFFER_VIEW_TRIM_TIMER, 0, nullptr);
}

// Appends separators and lines of `buffer` at the end of the view, each with the elements that
// printing it alone gives. They take the trailing date line's place: the first of them that is from
// the new day prints that date itself, as a rebuild prints it.
void append_all(const Buffer &buffer, const std::vector<Append> &appends) {
	const LONG base = view_length(g.buffer_view) - shown.trailing_date;
	bool noting = true;
	view_insert_elements(g.buffer_view, base, [&](const ElementSink &sink) {
		bool at_start = base == 0;
		LONG written = base;
		ElementSink counted = [&](const CHARFORMAT2W &format, const std::wstring &text) {
			sink(format, text);
			written += LONG(buffer_rtf_length(text));
		};
		// A separator belongs to the line after it.
		LONG separator_start = -1;
		for (const Append &append : appends) {
			if (append.line == Append::separator) {
				separator_start = written;
				separator_element(at_start, counted);
				continue;
			}
			const LONG start = separator_start >= 0 ? separator_start : written;
			separator_start = -1;
			LONG at = -1;
			line_elements(buffer.lines.begin(), buffer.lines.begin() + std::ptrdiff_t(append.line), at_start, counted,
				&at, &written);
			if (noting) shown.note(append.line, start, at);
		}
		noting = false;
	}, shown.trailing_date);
	shown.trailing_date = 0;
}

// The first line a rebuild shows: `newest` shown lines, and the unread separator with some lines
// above it when it lies within reach of the end.
size_t first_line_to_show(const Buffer &buffer, size_t newest) {
	size_t first = back_over_shown(buffer, buffer.lines.size(), newest);
	const uint64_t unread_start = unread_start_of(buffer);
	const size_t context = newest / 20;
	if (unread_start < first && uint64_t(buffer.lines.size()) - unread_start <= 2 * uint64_t(newest))
		first = size_t(unread_start) > context ? size_t(unread_start) - context : 0;
	return first;
}

// Today's date after the last line when that is from an earlier day, in place of the one printed
// before (a quiet buffer goes through several midnights; the clock may go back).
void print_trailing_date() {
	const Buffer *buffer = current_buffer();
	// A view cut short gets the date line when its last lines come in.
	if (!buffer || buffer->lines.empty() || shown.cut) return;
	const LONG length = view_length(g.buffer_view), from = length - shown.trailing_date;
	bool at_start = from == 0;
	CHARFORMAT2W format = {};
	std::wstring date;
	date_change_elements(at_start, line_localtime(buffer->lines.back()), buffer_localtime(_time64(nullptr)),
		[&](const CHARFORMAT2W &element, const std::wstring &text) {
			format = theme_view_format(element);
			date += text;
		});
	if (date.empty() && shown.trailing_date == 0) return;
	CHARRANGE replaced = {from, length};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&replaced));
	if (date.empty())
		SendMessageW(g.buffer_view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
	else
		richedit_replacesel(g.buffer_view, &format, date.c_str());
	shown.trailing_date = view_length(g.buffer_view) - from;
}

// Arms the date timer for one second after the next local midnight.
void arm_date_timer() {
	__time64_t now = _time64(nullptr);
	tm local_now = buffer_localtime(now);
	local_now.tm_sec = 0;
	local_now.tm_min = 0;
	local_now.tm_hour = 0;
	local_now.tm_mday++;
	local_now.tm_isdst = -1;
	__time64_t midnight = _mktime64(&local_now);
	if (midnight == -1 || midnight < now) return;

	// A relative due time, in 100-nanosecond units.
	LARGE_INTEGER due = {};
	due.QuadPart = -static_cast<LONGLONG>(midnight - now + 1) * 10000000;
	SetWaitableTimer(g.date_change_timer, &due, 0, nullptr, nullptr, FALSE);
}

// Puts lines [first, end) of `buffer` into a new view in the old one's place; `end` short of the
// buffer's end leaves the view cut there. The reader's place and selection are put back when the
// lines they were in are among those. Given `place`, the new view takes that place in the main
// window before it is filled, which costs nothing while it is empty.
void rebuild_lines(const Buffer &buffer, size_t first, size_t end, const RECT *place = nullptr) {
	held.appends.clear();
	changing++;
	KeptSelection selection;
	if (buffer.id == shown.buffer) {
		CHARRANGE range = {};
		selection = selection_of(g.buffer_view, range);
		// Text selected, or a caret the reader put somewhere (not left at the end by printing), in lines
		// the new view holds; otherwise the caret goes to the start.
		const bool placed = selection.chosen || range.cpMin < view_length(g.buffer_view);
		selection.kept = selection.kept && placed && selection.from.line >= first && selection.to.line < end;
	}
	HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
	// Emptying a long view in place costs more than filling it (quadratically so in some controls);
	// a new, empty control in its place costs next to nothing, whatever the old one held. The old one
	// stays on top until the new one is filled, so the switch shows no empty view in between.
	HWND old_view = buffer_view_replace();
	// Turning redrawing back on also shows a window, and a view hidden behind the log must stay hidden.
	const bool visible = IsWindowVisible(g.buffer_view) != FALSE;
	if (visible) SendMessageW(g.buffer_view, WM_SETREDRAW, FALSE, 0);
	if (!old_view) SetWindowTextW(g.buffer_view, L"");
	if (place) {
		MoveWindow(g.buffer_view, place->left, place->top, place->right - place->left, place->bottom - place->top, FALSE);
		view_fit_text_rectangle(g.buffer_view);
	}

	shown = ShownLines{buffer.id, first, end < buffer.lines.size(), {}, {}};
	shown.start_at.reserve(end - first);
	shown.text_at.reserve(end - first);
	bool noting = true;
	view_insert_elements(g.buffer_view, 0, [&](const ElementSink &sink) {
		range_elements(buffer, first, end, true, sink, 0, noting ? &shown.start_at : nullptr,
			noting ? &shown.text_at : nullptr);
		noting = false;
	});
	print_trailing_date();
	arm_date_timer();
	if (selection.kept) {
		select_again(g.buffer_view, selection);
	} else {
		CHARRANGE none = {0, 0};
		SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&none));
	}
	reader_place_restore(g.buffer_view, shown);

	buffer_view_retire(old_view);
	if (visible) {
		SendMessageW(g.buffer_view, WM_SETREDRAW, TRUE, 0);
		redraw_view(g.buffer_view);
		// Painted now, so that no frame shows the new view empty.
		UpdateWindow(g.buffer_view);
	}
	SetCursor(cursor);
	changing--;
	history_bar_refresh();
}

// The newest part, following its end.
void rebuild_newest(const Buffer &buffer, size_t newest) {
	reader_place_follow();
	rebuild_lines(buffer, first_line_to_show(buffer, newest), buffer.lines.size());
}

// `count` shown lines around line `index`, some before it, the end of the buffer included when it is
// that near. A jump (a find, the history bar's thumb) takes an eighth of a switch's lines, which
// streams in an eighth of its time; more come in as the reader scrolls.
size_t jump_lines() { return std::max<size_t>(1, buffer_view_newest_lines / 8); }

// The lines [first, end) that a view rebuilt around line `index` with `count_wanted` shown lines holds.
void lines_around(const Buffer &buffer, size_t index, size_t count_wanted, size_t &first, size_t &end) {
	const size_t context = buffer_view_newest_lines / 20, size = buffer.lines.size();
	// At least a screenful from the line on, so that it can stand at the top.
	const size_t most = std::max(count_wanted, context + screen_lines());
	size_t from = index > context ? index - context : 0, count = 0;
	end = from;
	while (end < size && count < most)
		if (!line_hidden(buffer, buffer.lines[end++])) count++;
	first = back_over_shown(buffer, from, most - count);
}

void rebuild_around(const Buffer &buffer, size_t index, size_t count_wanted = jump_lines()) {
	size_t first = 0, end = 0;
	lines_around(buffer, index, count_wanted, first, end);
	rebuild_lines(buffer, first, end);
}

// The view made anew at `place` (in the main window) with the lines a jump shows around the reader, or
// a burst's newest part when following, and those of the reader's selection or caret. Wrapping the
// lines of a view anew at another width costs some controls (Wine's) 0.07 ms a line, and more with
// each resize (0.18 ms by the eighth): 70 to 180 ms for a switch's thousand lines. A new, empty view
// takes its size for nothing, and fewer lines stream quickly; more come in as the reader scrolls.
void rebuild_resized(const Buffer &buffer, const RECT &place) {
	const ReaderPlace reader = reader_place();
	size_t first = 0, end = buffer.lines.size();
	if (reader.following)
		first = first_line_to_show(buffer, burst_lines());
	else
		lines_around(buffer, reader.top.line, jump_lines(), first, end);
	CHARRANGE range = {};
	const KeptSelection selection = selection_of(g.buffer_view, range);
	// A caret at the very start is where a rebuild leaves it, and at the end where printing does.
	if (selection.kept && (selection.chosen || (range.cpMin > 0 && range.cpMin < view_length(g.buffer_view)))) {
		first = std::min(first, selection.from.line);
		end = std::max(end, std::min(selection.to.line + 1, buffer.lines.size()));
	}
	rebuild_lines(buffer, first, end, &place);
}

// The current buffer again: a new one at its newest part, the one shown where the reader is.
void rebuild_in_place(const Buffer &buffer) {
	const ReaderPlace place = reader_place();
	if (buffer.id != shown.buffer || place.following || place.top.line >= buffer.lines.size()) {
		rebuild_newest(buffer, buffer_view_newest_lines);
		return;
	}
	rebuild_around(buffer, place.top.line, buffer_view_newest_lines);
}

void print_held_appends() {
	if (held.appends.empty()) return;
	std::vector<Append> appends;
	appends.swap(held.appends);
	const Buffer *buffer = current_buffer();
	// A view cut short gets them when the reader scrolls down to them.
	if (!buffer || shown.cut) return;
	const bool following = reader_place().following;
	if (appends.size() > burst_lines() || (!following && shown.count() + appends.size() > buffer_view_most_lines)) {
		// More than a burst's rebuild shows: a following view shows the newest part, and the older
		// lines come in when scrolled up to, like any history; a view scrolled up leaves them below
		// its end, where they come in as the reader scrolls down, and keeps to its limit.
		if (following)
			rebuild_newest(*buffer, burst_lines());
		else
			shown.cut = true;
		refresh_status();
		return;
	}
	{
		ViewChange change;
		append_all(*buffer, appends);
	}
	// A view that follows its end through a long session would hold every line in the control; past
	// its limit it is rebuilt to a burst's newest part, which is quick to stream (dropping its oldest
	// lines instead costs more the more it holds), and the rest comes in on demand.
	if (following && shown.count() > buffer_view_most_lines) rebuild_newest(*buffer, burst_lines());
	refresh_status();
}

// Lines left waiting by the last batch go in before anything else reads or changes the view.
void print_waiting_appends() {
	if (held.depth == 0) print_held_appends();
}

}  // namespace

void richedit_replacesel(HWND hwnd, const CHARFORMAT2W *format, const wchar_t *text) {
	SendMessageW(hwnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(format));
	SendMessageW(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

int buffer_reset_selection() {
	int length = GetWindowTextLengthW(g.buffer_view);
	CHARRANGE end = {length, length};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
	return length;
}

static void print_element(const CHARFORMAT2W &format, const std::wstring &text) {
	const CHARFORMAT2W shown = theme_view_format(format);
	richedit_replacesel(g.buffer_view, &shown, text.c_str());
}

void buffer_print_date_change(bool &at_start, const tm &previous, const tm &current) {
	date_change_elements(at_start, previous, current, print_element);
}

// ---- Held printing -----------------------------------------------------------------------------

void buffer_hold() {
	if (held.depth++ == 0) held.added = 0;
}

void buffer_release() {
	if (--held.depth > 0) return;
	held.depth = 0;
	if (held.rebuild) {
		buffer_settle();
		return;
	}
	const bool more_coming = held.more_coming;
	held.more_coming = false;
	if (held.can_wait(GetTickCount64(), buffer_view_held_wait_ms) && !shown.cut) {
		// A read that stopped with bytes left may bring more of the same burst: young lines wait for it.
		if (relay_socket.read_pending) {
			held.more_coming = true;
			return;
		}
		// The read after it found nothing yet: the rest is a moment away.
		if (more_coming && held.added == 0) {
			SetTimer(g.main_window, BUFFER_VIEW_HELD_TIMER, buffer_view_burst_pause_ms, nullptr);
			return;
		}
	}
	print_held_appends();
}

void buffer_end_burst_pause() {
	KillTimer(g.main_window, BUFFER_VIEW_HELD_TIMER);
	// Unless a read came meanwhile and stopped with bytes left: then the next one decides.
	if (held.depth == 0 && !held.more_coming) print_held_appends();
}

void buffer_settle() {
	if (!held.rebuild) return;
	held.rebuild = false;
	held.appends.clear();
	if (const Buffer *buffer = current_buffer()) rebuild_in_place(*buffer);
	// What depends on the view's place was refreshed for the view as the rebuild leaves it.
	refresh_status();
}

void buffer_flush_appends() {
	buffer_settle();
	print_held_appends();
}

size_t buffer_held_appends() { return held.appends.size(); }

void buffer_append_separator() {
	// A view cut short gets the line and its separator when the reader scrolls down to them.
	if (shown.cut) return;
	if (held.depth > 0) {
		if (!held.rebuild) held.add({Append::separator}, GetTickCount64());
		return;
	}
	print_waiting_appends();
	if (const Buffer *buffer = current_buffer()) {
		ViewChange change;
		append_all(*buffer, {{Append::separator}});
	}
}

void buffer_append_line(const Buffer &buffer, size_t index) {
	static_cast<void>(buffer);  // the current buffer, which print_held_appends looks up again
	// The history grew, whether or not the view shows the line now (it may wait below the view).
	history_bar_refresh_soon();
	if (shown.cut) return;
	if (held.depth > 0) {
		if (!held.rebuild) held.add({index}, GetTickCount64());
		return;
	}
	print_waiting_appends();
	held.appends.push_back({index});
	print_held_appends();
}

bool buffer_view_changing() { return changing > 0; }

// ---- The whole view ----------------------------------------------------------------------------

void refresh_buffer(const Buffer &buffer) {
	if (held.depth > 0) {
		// Made when the batch ends, or before the next event that changes what it shows.
		held.rebuild = true;
		held.appends.clear();
		return;
	}
	rebuild_in_place(buffer);
}

void buffer_recolour(const Buffer &buffer) {
	const ReaderPlace place = reader_place();
	if (held.depth > 0 || buffer.id != shown.buffer || place.top.line >= buffer.lines.size())
		refresh_buffer(buffer);
	else if (place.following)
		rebuild_newest(buffer, burst_lines());
	else
		rebuild_around(buffer, place.top.line);
}

void buffer_print_and_watch_trailing_date_changes() {
	print_waiting_appends();
	{
		ViewChange change;
		print_trailing_date();
	}
	arm_date_timer();
}

bool buffer_at_bottom() {
	// A view about to be rebuilt will show its end, unless the reader is elsewhere in the same buffer.
	if (held.rebuild) return reader_place().following || current_buffer_id() != shown.buffer;
	// A view that shows all it holds has its end in sight, wherever the reader put it.
	return !shown.cut && (reader_place().following ||
	                         (view_scrolled_to(g.buffer_view, true) && view_scrolled_to(g.buffer_view, false)));
}

void buffer_scroll_to_bottom() {
	reader_place_follow();
	// The end of a view cut short is not the buffer's: its newest part is shown instead.
	if (shown.cut) {
		if (const Buffer *buffer = current_buffer()) refresh_buffer(*buffer);
		return;
	}
	// Held lines, or a rebuild, end at the bottom when they are printed.
	if (held.depth > 0 && (held.rebuild || !held.appends.empty())) return;
	restore_place();
	history_bar_refresh();
}

// ---- The reader -----------------------------------------------------------------------------------

void buffer_take_reader_place() {
	if (changing > 0) return;
	reader_place_take(g.buffer_view, shown);
	history_bar_refresh();
}

void buffer_put_reader_at(LONG at) {
	LinePoint top;
	if (!shown.point_at(at, top)) {
		// Text that was not printed here holds no place: the control's own lines scroll it.
		const LONG from = LONG(SendMessageW(g.buffer_view, EM_GETFIRSTVISIBLELINE, 0, 0));
		SendMessageW(g.buffer_view, EM_LINESCROLL, 0, LONG(SendMessageW(g.buffer_view, EM_LINEFROMCHAR, WPARAM(at), 0)) - from);
		buffer_take_reader_place();
		return;
	}
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	reader_place_anchor(top, text.top);
	restore_place();
	history_bar_refresh();
}

size_t buffer_first_shown_line() { return shown.first; }

size_t buffer_end_of_shown_lines() {
	if (shown.cut) return shown.end();
	const Buffer *buffer = current_buffer();
	return buffer ? buffer->lines.size() : 0;
}

bool buffer_view_cut() { return shown.cut; }

bool buffer_bring_in_older() {
	print_waiting_appends();
	const Buffer *buffer = current_buffer();
	if (!buffer || held.depth > 0 || shown.first == 0 || shown.first > buffer->lines.size()) return false;

	ViewChange change;
	const size_t block = block_lines();
	// Room for the block, at the end away from the reader, when no trim made it.
	if (shown.count() + block > buffer_view_most_lines) drop_lines_from(shown.first + (buffer_view_most_lines - block));
	schedule_trim(Trim::end);

	// The first character's format, for the line break put before it.
	const bool empty = view_length(g.buffer_view) == 0;
	CHARFORMAT2W first_format = {};
	first_format.cbSize = sizeof first_format;
	CHARRANGE head = {0, 1};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&head));
	SendMessageW(g.buffer_view, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&first_format));

	// Blocks of hidden lines alone add nothing; the next one is taken then.
	while (shown.first > 0) {
		const size_t to = shown.first, from = to > block ? to - block : 0;
		std::vector<ViewPosition> start_at, text_at;
		start_at.reserve(shown.count() + (to - from));
		text_at.reserve(shown.count() + (to - from));
		bool noting = true, any = false;
		const LONG added = view_insert_elements(g.buffer_view, 0, [&](const ElementSink &sink) {
			ElementSink seen = [&](const CHARFORMAT2W &format, const std::wstring &text) {
				any = true;
				sink(format, text);
			};
			range_elements(*buffer, from, to, true, seen, 0, noting ? &start_at : nullptr, noting ? &text_at : nullptr);
			// What was the view's first element now follows a line, and starts with the line break
			// that it has when a rebuild writes it after one.
			if (any && !empty) sink(first_format, L"\n");
			noting = false;
		});
		const size_t old_lines = shown.count();
		shown.join_front(from, std::move(start_at), std::move(text_at), added);
		if (added == 0) continue;
		// The former first line (and any hidden ones before it) now begins at that line break.
		for (size_t i = shown.count() - old_lines; i < shown.count(); i++) {
			if (shown.start_at[i] != added) break;
			shown.start_at[i] = added - 1;
		}
		return true;
	}
	return false;
}

bool buffer_bring_in_newer() {
	const Buffer *buffer = current_buffer();
	if (!buffer || held.depth > 0 || !shown.cut) return false;

	ViewChange change;
	const size_t block = block_lines();
	bool added = false;
	// Blocks of hidden lines alone add nothing; the next one is taken then.
	for (size_t from = shown.end(); from < buffer->lines.size() && !added;) {
		const size_t to = std::min(buffer->lines.size(), from + block);
		// A view cut short by lines left below it still ends with the date line it had then.
		const LONG base = view_length(g.buffer_view) - shown.trailing_date;
		bool noting = true;
		added = view_insert_elements(g.buffer_view, base, [&](const ElementSink &sink) {
			range_elements(*buffer, from, to, base == 0, sink, base, noting ? &shown.start_at : nullptr,
				noting ? &shown.text_at : nullptr);
			noting = false;
		}, shown.trailing_date) > 0;
		shown.trailing_date = 0;
		from = to;
	}
	// The end reached: the cut is over, whether or not its last lines showed anything.
	const bool ended = shown.end() >= buffer->lines.size();
	if (ended) {
		shown.cut = false;
		print_trailing_date();
		arm_date_timer();
	}
	if (shown.count() > buffer_view_most_lines) drop_lines_before(shown.end() - buffer_view_most_lines);
	if (shown.cut) schedule_trim(Trim::front);
	return added || ended;
}

void buffer_trim() {
	KillTimer(g.main_window, BUFFER_VIEW_TRIM_TIMER);
	const Trim at = trim;
	trim = Trim::none;
	const size_t block = block_lines();
	if (at == Trim::none || held.depth > 0 || buffer_view_most_lines <= block) return;
	const size_t room = buffer_view_most_lines - block;
	if (shown.count() <= room) return;
	ViewChange change;
	if (at == Trim::end)
		drop_lines_from(shown.first + room);
	else
		drop_lines_before(shown.end() - room);
}

void buffer_bring_in_older_at_top() {
	if (shown.first == 0 || IsWindowVisible(g.log_view) || !view_scrolled_to(g.buffer_view, true)) return;
	if (buffer_bring_in_older()) refresh_status();
}

void buffer_bring_in_newer_at_bottom() {
	if (!shown.cut || IsWindowVisible(g.log_view) || !view_scrolled_to(g.buffer_view, false)) return;
	if (buffer_bring_in_newer()) {
		buffer_take_reader_place();
		recheck_highlighted();
		refresh_status();
	}
}

void buffer_show_end() {
	reader_place_follow();
	if (shown.cut) {
		if (const Buffer *buffer = current_buffer()) rebuild_newest(*buffer, buffer_view_newest_lines);
	} else {
		restore_place();
	}
	recheck_highlighted();
	refresh_status();
	history_bar_refresh();
}

LONG buffer_shown_text_position(size_t index) {
	if (!shown.holds(index)) return -1;
	return shown.text_at[index - shown.first];
}

LONG buffer_line_text_position(size_t index) {
	const Buffer *buffer = current_buffer();
	if (!buffer || index >= buffer->lines.size()) return -1;
	print_waiting_appends();
	buffer_settle();
	// A line more than a block away is shown by a view rebuilt around it, with some lines before it.
	const size_t block = block_lines();
	const bool far_before = index + block < shown.first;
	const bool far_after = shown.cut && index >= shown.end() + block;
	if (held.depth == 0 && (far_before || far_after || buffer->id != shown.buffer)) rebuild_around(*buffer, index);
	while (index < shown.first && buffer_bring_in_older()) {
	}
	while (shown.cut && index >= shown.end() && buffer_bring_in_newer()) {
	}
	return buffer_shown_text_position(index);
}

void buffer_select(LONG from, LONG to, bool show) {
	changing++;
	CHARRANGE range = {from, to};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
	if (!show) reader_place_restore(g.buffer_view, shown);
	changing--;
	if (!show) return;
	// A find is the reader's own move.
	SendMessageW(g.buffer_view, EM_SCROLLCARET, 0, 0);
	buffer_take_reader_place();
	recheck_highlighted();
	refresh_status();
}

void buffer_move_view(int x, int y, int width, int height) {
	// Told the same place again (a window restored from its icon), the control would still wrap every
	// line anew.
	RECT now = {};
	GetWindowRect(g.buffer_view, &now);
	MapWindowPoints(nullptr, GetParent(g.buffer_view), reinterpret_cast<POINT *>(&now), 2);
	if (now.left == x && now.top == y && now.right - now.left == width && now.bottom - now.top == height) return;
	const Buffer *buffer = current_buffer();
	// Only another width wraps the lines anew.
	const bool rewrap = now.right - now.left != width;
	if (rewrap && buffer && buffer->id == shown.buffer && held.depth == 0 && shown.count() > jump_lines() &&
		(reader_place().following || reader_place().top.line < buffer->lines.size())) {
		rebuild_resized(*buffer, RECT{x, y, x + width, y + height});
		return;
	}
	changing++;
	MoveWindow(g.buffer_view, x, y, width, height, FALSE);
	view_fit_text_rectangle(g.buffer_view);
	reader_place_restore(g.buffer_view, shown);
	changing--;
	history_bar_refresh();
}

namespace {

// How many of lines [0, end) of `buffer` are shown; every one of them when none is hidden.
size_t shown_before(const Buffer &buffer, size_t end) {
	if (!buffer.hide_unimportant) return end;
	size_t count = 0;
	for (size_t i = 0; i < end && i < buffer.lines.size(); i++)
		if (!line_hidden(buffer, buffer.lines[i])) count++;
	return count;
}

// The index of the shown line number `shown`, or the buffer's size when there are fewer.
size_t line_of_shown(const Buffer &buffer, size_t shown) {
	if (!buffer.hide_unimportant) return std::min(shown, buffer.lines.size());
	for (size_t i = 0; i < buffer.lines.size(); i++)
		if (!line_hidden(buffer, buffer.lines[i]) && shown-- == 0) return i;
	return buffer.lines.size();
}

}  // namespace

HistorySpan buffer_history_span() {
	HistorySpan span;
	span.page = std::max<size_t>(1, screen_lines() - 2);
	const Buffer *buffer = current_buffer();
	if (!buffer) return span;
	span.total = shown_before(*buffer, buffer->lines.size());
	if (buffer_at_bottom())
		span.top = span.total > span.page ? span.total - span.page : 0;
	else
		span.top = shown_before(*buffer, std::max(reader_place().top.line, shown.first));
	return span;
}

void buffer_show_history(size_t number) {
	const Buffer *buffer = current_buffer();
	if (!buffer) return;
	print_waiting_appends();
	buffer_settle();
	const HistorySpan span = buffer_history_span();
	if (number + span.page >= span.total) {
		buffer_show_end();
		return;
	}
	const size_t line = line_of_shown(*buffer, number);
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	reader_place_anchor({line, 0}, text.top);
	// A line the view holds with a screenful under it is scrolled to; any other, a view made around it.
	// A line above what the view holds has nothing of it under it to count.
	size_t end = std::max(line, shown.first);
	for (size_t seen = 0; end < shown.end() && seen < screen_lines(); end++)
		if (shown.text_at[end - shown.first] >= 0) seen++;
	const bool held_here = shown.holds(line) && (end < shown.end() || !shown.cut) && buffer->id == shown.buffer;
	if (held_here) {
		restore_place();
	} else {
		rebuild_around(*buffer, line);
	}
	// The top of what the view holds brings older lines in as the reader goes on up.
	recheck_highlighted();
	refresh_status();
	history_bar_refresh();
}

void buffer_view_start() {
	shown = ShownLines{};
	held = HeldLines{};
	kept_selection = {};
	reader_place_follow();
}
