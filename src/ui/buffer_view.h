// The buffer view: lines with timestamps, prefixes, date lines and the unread separator.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "client/state.h"

using BufferLineIterator = std::vector<BufferLine>::const_iterator;

void richedit_replacesel(HWND hwnd, const CHARFORMAT2W *format, const wchar_t *text);
int buffer_reset_selection();
tm buffer_localtime(long long seconds);
void buffer_print_date_change(bool &at_start, const tm &previous, const tm &current);
void buffer_print_line(BufferLineIterator begin, BufferLineIterator line);
void buffer_print_separator();
void refresh_buffer(const Buffer &buffer);
void buffer_print_and_watch_trailing_date_changes();
bool buffer_at_bottom();
void buffer_scroll_to_bottom();

// A local time that buffer_localtime could not convert is all zero; it has no day and no time of day.
bool buffer_time_known(const tm &time);
// wcsftime of up to 63 characters; empty for an unknown time or a longer text.
std::wstring buffer_format_time(const wchar_t *format, const tm &time);
// Held printing, for a batch of events processed together. Between buffer_hold and buffer_release
// (they nest), refresh_buffer only notes that the view is to be rebuilt, and the lines and
// separators given to buffer_append_* are kept; the outermost buffer_release then makes one rebuild
// of the current buffer, or appends the kept elements as one document at the end of the view, and
// scrolls to the end if buffer_scroll_to_bottom was asked for meanwhile. Without a hold, appending
// is done at once.
void buffer_hold();
void buffer_release();
// Appends what is held now, so that an event about to change which buffer is current, or its lines,
// finds the view as printing each line at once would have left it.
void buffer_flush_appends();
// How many lines and separators are waiting to be appended.
size_t buffer_held_appends();
// Whether what is held is lines held for less than a moment: they may wait for the next batch, where
// more of the same burst may make them cheaper than printing them all (a rebuild of the newest part
// for a view that follows its end; for a view scrolled up, waiting below its end until the reader
// scrolls down). buffer_keep_held makes the outermost release leave them waiting; the next batch's
// release prints them, and so does anything that reads or changes the view first.
bool buffer_held_can_wait();
void buffer_keep_held();
// How long, in milliseconds, lines may wait so; tests make it short.
extern unsigned long long buffer_view_held_wait_ms;
void buffer_append_separator();
// True while lines are being appended; the view's scroll notifications then mean nothing.
bool buffer_appending();
// The line at `index` of `buffer`, which is the current buffer.
void buffer_append_line(const Buffer &buffer, size_t index);

// A rebuild shows the newest `buffer_view_newest_lines` shown lines of the current buffer (more when
// the unread separator lies a little further back), and a quarter of that when it replaces a burst of
// lines into a following view; older lines come in `buffer_view_block_lines` at a time when the
// reader reaches the top. Tests make them small.
extern size_t buffer_view_newest_lines;
extern size_t buffer_view_block_lines;
// The view holds at most `buffer_view_most_lines` lines: bringing in older ones drops the newest, which
// leaves the view cut short of the buffer's end, and bringing those in again drops the oldest. A view
// cut short is not at its bottom, and lines arriving meanwhile come in with the others.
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
// The same for the next newer block of a view cut short, at its bottom.
bool buffer_bring_in_newer();
void buffer_bring_in_newer_at_bottom();
// A view cut short shows the buffer's newest part instead, as Ctrl+End or the scroll bar's bottom ask.
void buffer_show_end();
// Where the text (first run) of line `index` of the current buffer begins in the view, bringing older
// or newer lines in as far as needed (a view rebuilt around the line when it is far away); -1 for a
// line that is not shown or does not exist.
LONG buffer_line_text_position(size_t index);

// The date line's format, "%x" (the locale's date); tests replace it to try texts that do not fit.
extern const wchar_t *buffer_date_format;
// A run's text as the whole-view rebuild writes it into its RTF document, up to the first NUL:
// printable ASCII as itself with backslash and braces escaped, line breaks as paragraph marks, every
// other UTF-16 code unit as a Unicode escape, so that no text can become a control word or a group.
std::string buffer_rtf_text(const std::wstring &text);
// The number of characters the view gains from that text: a line break (CR, LF or CR LF) is one.
size_t buffer_rtf_length(const std::wstring &text);
