// The buffer view: lines with timestamps, prefixes, date lines and the unread separator. Where a line's
// elements are made and written: view_document. What the view holds of the buffer: shown_lines. What
// keeps the reader's place: reader_place. What waits during a batch: held_lines. This file's functions
// are the ones the rest of the program calls; every change they make ends with the reader's place.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "ui/shell/globals.h"
#include "ui/view/view_document.h"

void richedit_replacesel(HWND hwnd, const CHARFORMAT2W *format, const wchar_t *text);
int buffer_reset_selection();
void buffer_print_date_change(bool &at_start, const tm &previous, const tm &current);
void refresh_buffer(const Buffer &buffer);
// The current buffer printed again in new colours, where the reader is, in fewer lines than a switch
// shows: around a reader scrolled up as many as a jump shows, for a following view the newest part as
// a burst shows it; more come in as the reader scrolls. The window answers again sooner so.
void buffer_recolour(const Buffer &buffer);
void buffer_print_and_watch_trailing_date_changes();
bool buffer_at_bottom();
void buffer_scroll_to_bottom();

// Held printing, for a batch of events processed together. Between buffer_hold and buffer_release
// (they nest), refresh_buffer only notes that the view is to be rebuilt, and the lines and
// separators given to buffer_append_* are kept; the outermost buffer_release then makes the rebuild,
// or prints the kept elements, deciding from the reader's place as it is then whether they become an
// append, a rebuild of a following view's newest part, or lines left below a view scrolled up. When
// the connection's read stopped with bytes left (relay_socket.read_pending), young lines wait for the next
// batch, where more of the same burst may make them cheaper; anything that reads or changes the view
// first prints them.
void buffer_hold();
void buffer_release();
// Makes a rebuild noted during the batch now, from the state as it is: before an event that changes
// what the current buffer shows, so that the batch ends as processing each event alone would.
void buffer_settle();
// The same, and appends what is held now, so that an event about to change which buffer is current, or
// its lines, finds the view as printing each line at once would have left it.
void buffer_flush_appends();
// How many lines and separators are waiting to be appended.
size_t buffer_held_appends();
// How long, in milliseconds, lines may wait so; tests make it short.
extern unsigned long long buffer_view_held_wait_ms;
// A read that stopped with bytes left is sometimes followed by one that finds none yet: the sender is
// still making the rest of the burst. The lines then wait this much longer, on
// `BUFFER_VIEW_HELD_TIMER`, for the rest, which would otherwise cost a second rebuild of the view.
extern unsigned buffer_view_burst_pause_ms;
constexpr UINT_PTR BUFFER_VIEW_HELD_TIMER = 0x5648;
void buffer_end_burst_pause();
void buffer_append_separator();
// The line at `index` of `buffer`, which is the current buffer.
void buffer_append_line(const Buffer &buffer, size_t index);
// True while the view's content changes; its scroll notifications then are not the reader's.
bool buffer_view_changing();
// The reader moved the view (the wheel, a key, the scroll bar, a click or a drag): its place is taken
// from where the view now stands. Nothing else changes the place, but Ctrl+End, a find and a line
// arriving in a view that follows its end.
void buffer_take_reader_place();
// The reader's step put the view's character `at` at the top-left of the view: the place is there now.
void buffer_put_reader_at(LONG at);

// A rebuild shows the newest `buffer_view_newest_lines` shown lines of the current buffer (more when
// the unread separator lies a little further back), and an eighth of that when it replaces a burst of
// lines into a following view; older lines come in `buffer_view_block_lines` at a time when the
// reader reaches the top. Tests make them small. A rebuild of the buffer already shown (its hidden
// lines toggled, new colours or fonts) keeps the reader's place.
extern size_t buffer_view_newest_lines;
extern size_t buffer_view_block_lines;
// The view holds at most `buffer_view_most_lines` lines: bringing in older ones drops the newest, which
// leaves the view cut short of the buffer's end, and bringing those in again drops the oldest. A view
// cut short is not at its bottom, and lines arriving meanwhile come in with the others. Lines that
// hold the reader's place or the selection are never dropped.
extern size_t buffer_view_most_lines;
// The index of the first line of the current buffer that the view holds, and of the line after its last.
size_t buffer_first_shown_line();
size_t buffer_end_of_shown_lines();
bool buffer_view_cut();
// Brings the next older block of the current buffer into the view, keeping what the reader sees where
// it is; false when there is nothing older (or printing is held).
bool buffer_bring_in_older();
// The same when the view is scrolled to its top; for the view's scrolling, wheel and keys.
void buffer_bring_in_older_at_top();
// The same for the next newer block of a view cut short, at its bottom; true when the view changed.
bool buffer_bring_in_newer();
void buffer_bring_in_newer_at_bottom();
// Dropping lines costs the control about what bringing a block in does: after a block came in, the
// lines beyond room for the next one go at the other end on `BUFFER_VIEW_TRIM_TIMER`, in a turn of
// their own once no input waits. A block that finds no room still drops them itself.
constexpr UINT_PTR BUFFER_VIEW_TRIM_TIMER = 0x5654;
void buffer_trim();
// The view follows the buffer's end again (Ctrl+End, the scroll bar's bottom); a view cut short shows
// the buffer's newest part for that.
void buffer_show_end();
// Where the text (first run) of line `index` of the current buffer begins in the view, bringing older
// or newer lines in as far as needed (a view rebuilt around the line when it is far away); -1 for a
// line that is not shown or does not exist.
LONG buffer_line_text_position(size_t index);
// The same for a line the view holds now, bringing nothing in.
LONG buffer_shown_text_position(size_t index);
// Where the reader is in the current buffer's whole history, counted in shown lines: how many there
// are, the one at the top of the view, and how many a screen shows.
struct HistorySpan {
	size_t total = 0, top = 0, page = 1;
};
HistorySpan buffer_history_span();
// Shows the buffer's shown line number `shown` (counted from 0) at the top of the view, bringing it in
// or rebuilding the view around it when the view does not hold it; near the end, the end.
void buffer_show_history(size_t shown);
// A new view holds nothing, and its reader follows the end; for the view that start-up makes.
void buffer_view_start();
// Moves and sizes the view (its lines wrap anew) and keeps the reader where they were.
void buffer_move_view(int x, int y, int width, int height);
// Selects [from, to) of the view. Shown: scrolled into sight, and the reader's place is there now (a
// find); otherwise the view stays where the reader is.
void buffer_select(LONG from, LONG to, bool show);

