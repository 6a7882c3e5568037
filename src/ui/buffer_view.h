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
// The date line's format, "%x" (the locale's date); tests replace it to try texts that do not fit.
extern const wchar_t *buffer_date_format;
// A run's text as the whole-view rebuild writes it into its RTF document, up to the first NUL:
// printable ASCII as itself with backslash and braces escaped, every other UTF-16 code unit as a
// Unicode escape, so that no text can become a control word or a group.
std::string buffer_rtf_text(const std::wstring &text);
