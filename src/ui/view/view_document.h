// The document of the buffer view: the elements that lines, date lines and the separator print as,
// and writing them into the control as one RTF document, or element by element when it will not take
// the document whole.
#pragma once

#include <windows.h>
#include <richedit.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/shell/globals.h"
#include "ui/view/shown_lines.h"

using BufferLineIterator = std::vector<BufferLine>::const_iterator;

// Where the elements of printed text go, one after the other, each with its own format.
using ElementSink = std::function<void(const CHARFORMAT2W &format, const std::wstring &text)>;

// The date line's format, "%x" (the locale's date); tests replace it to try texts that do not fit.
extern const wchar_t *buffer_date_format;

tm buffer_localtime(long long seconds);
bool buffer_time_known(const tm &time);
std::wstring buffer_format_time(const wchar_t *format, const tm &time);
tm line_localtime(const BufferLine &line);

// The elements of a date line when the day differs between `previous` and `current`.
void date_change_elements(bool &at_start, const tm &previous, const tm &current, const ElementSink &sink);
// What the view prints before a line of this rendition, as plain text ("" for none).
std::wstring rendition_prefix_text(Relay::Rendition rendition);
// The elements of `line`, whose buffer's lines begin at `begin`. `text_at`, when given, gets
// `*written` as it stands when the line's first run is written.
void line_elements(BufferLineIterator begin, BufferLineIterator line, bool &at_start, const ElementSink &sink,
	LONG *text_at = nullptr, const LONG *written = nullptr);
void separator_element(bool &at_start, const ElementSink &sink);

// Wraps to a huge value when the relay counted more unread lines than we hold: no separator then.
uint64_t unread_start_of(const Buffer &buffer);
bool line_hidden(const Buffer &buffer, const BufferLine &line);
// The first of the lines before `end` that hold `count` shown lines (or 0, when fewer are there).
size_t back_over_shown(const Buffer &buffer, size_t end, size_t count);
// The elements of lines [from, to) of `buffer` as a rebuild places them (the separator before the
// first unread line, hidden lines left out); when given, each line's start and text positions are
// pushed onto `start_at` and `text_at` (`base` plus what was written before them).
void range_elements(const Buffer &buffer, size_t from, size_t to, bool at_start, const ElementSink &sink, LONG base,
	std::vector<ViewPosition> *start_at = nullptr, std::vector<ViewPosition> *text_at = nullptr);

// A run's text as the RTF document writes it, up to the first NUL: printable ASCII as itself with
// backslash and braces escaped, line breaks as paragraph marks, every other UTF-16 code unit as a
// Unicode escape, so that no text can become a control word or a group.
std::string buffer_rtf_text(const std::wstring &text);
// The number of characters the view gains from that text: a line break (CR, LF or CR LF) is one.
size_t buffer_rtf_length(const std::wstring &text);

// Gives `view`, after its font was set, a size in whole half points when that draws at the same pixel
// height: the documents written in it then carry the size exactly, and nothing needs setting after them.
void view_use_half_point_size(HWND view);
// The view's format at `position`: what every element written there inherits for the members that its
// format leaves out, just as an element printed there would.
CHARFORMAT2W view_format_at(HWND view, LONG position);
// Writes the elements that `elements` gives its sink at `position` of `view`: streamed in as one RTF
// document, or, when the control does not take all of it (an error, a text limit, a face name the
// document cannot hold), one element after the other, so that nothing is lost unseen. `elements` is
// called once for each way tried. The `replaced` characters from `position` on give way to them.
// Returns the number of characters written.
LONG view_insert_elements(
	HWND view, LONG position, const std::function<void(const ElementSink &)> &elements, LONG replaced = 0);
