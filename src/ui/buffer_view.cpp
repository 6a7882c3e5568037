// The buffer view: appends lines with their timestamps, rendition prefixes and date lines, the unread
// separator, and the date of a new day in a quiet buffer.
#include "ui/buffer_view.h"

#include <cwchar>
#include <string>

#include "ui/richtext.h"

// The latest second the runtime's time functions convert: 3000-12-31 23:59:59 UTC. Later values make
// the conversion fail and leave a tm that wcsftime rejects by ending the process.
static const long long latest_convertible_second = 32535215999LL;

const wchar_t *buffer_date_format = L"%x";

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

tm buffer_localtime(long long seconds) {
	tm local = {};
	if (seconds < 0 || seconds > latest_convertible_second) return local;
	__time64_t time = seconds;
	if (_localtime64_s(&local, &time) != 0) local = tm{};
	return local;
}

bool buffer_time_known(const tm &time) {
	// Every converted time has a day of month from 1 to 31; buffer_localtime leaves it 0 otherwise.
	return time.tm_mday != 0;
}

std::wstring buffer_format_time(const wchar_t *format, const tm &time) {
	if (!buffer_time_known(time)) return {};
	// Texts are limited to 63 characters. The room beyond keeps a somewhat longer text from meeting
	// the runtime's own handling of a full buffer, which may end the process instead of returning 0.
	wchar_t text[256];
	size_t length = wcsftime(text, 256, format, &time);
	if (length == 0 || length >= 64) return {};
	return std::wstring(text, length);
}

// Each element of a printed line starts from the default format.
static CHARFORMAT2W timestamp_format() {
	CHARFORMAT2W format = default_charformat();
	format.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
	format.crTextColor = RGB(187, 187, 187);
	format.crBackColor = RGB(248, 248, 248);
	return format;
}

static CHARFORMAT2W date_format() {
	CHARFORMAT2W format = default_charformat();
	format.dwEffects |= CFE_BOLD;
	return format;
}

static CHARFORMAT2W separator_format() {
	CHARFORMAT2W format = default_charformat();
	format.dwEffects &= ~CFE_AUTOCOLOR;
	format.crTextColor = RGB(255, 95, 0);
	return format;
}

// Keeps a view that the reader scrolled up where it is while something is printed: a rich-edit
// control may scroll its caret into view on every insertion (Wine's does). A view at its end is left
// alone; the callers that follow the end scroll there themselves.
class ScrollKept {
public:
	ScrollKept() : kept(!buffer_at_bottom()) {
		if (kept) SendMessageW(g.buffer_view, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&position));
	}
	~ScrollKept() {
		if (kept) SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&position));
	}
	ScrollKept(const ScrollKept &) = delete;
	ScrollKept &operator=(const ScrollKept &) = delete;

private:
	bool kept;
	POINT position = {};
};

// Leading line feeds keep the view from starting with an empty line or ending with a line break.
static std::wstring line_start(bool at_start, const std::wstring &text) {
	return at_start ? text : L"\n" + text;
}

void buffer_print_date_change(bool &at_start, const tm &previous, const tm &current) {
	// A time that could not be converted has no day to show; one known day differs from an unknown one.
	if (!buffer_time_known(current)) return;
	if (previous.tm_year == current.tm_year && previous.tm_mon == current.tm_mon &&
	    previous.tm_mday == current.tm_mday)
		return;

	std::wstring date = buffer_format_time(buffer_date_format, current);
	// A locale's date that does not fit is shown in the ISO form, which always does.
	if (date.empty()) date = buffer_format_time(L"%Y-%m-%d", current);
	CHARFORMAT2W format = date_format();
	richedit_replacesel(g.buffer_view, &format, line_start(at_start, date).c_str());
	at_start = false;
}

static tm line_localtime(const BufferLine &line) {
	return buffer_localtime(static_cast<long long>(line.when / 1000));
}

struct Prefix {
	const wchar_t *text;
	bool coloured;
	COLORREF colour;
};

static Prefix rendition_prefix(Relay::Rendition rendition) {
	switch (rendition) {
	case Relay::Rendition::INDENT: return {L"    ", false, 0};
	case Relay::Rendition::STATUS: return {L" -  ", false, 0};
	case Relay::Rendition::ERROR: return {L"=!= ", true, RGB(255, 0, 0)};
	case Relay::Rendition::JOIN: return {L"\u2014\u2014> ", true, RGB(0, 136, 0)};
	case Relay::Rendition::PART: return {L"<\u2014\u2014 ", true, RGB(136, 0, 0)};
	case Relay::Rendition::ACTION: return {L" *  ", true, RGB(136, 0, 0)};
	default: return {L"", false, 0};
	}
}

void buffer_print_line(BufferLineIterator begin, BufferLineIterator line) {
	ScrollKept kept;
	tm current = line_localtime(*line);
	tm previous = line == begin ? buffer_localtime(_time64(nullptr)) : line_localtime(*(line - 1));

	bool at_start = buffer_reset_selection() == 0;
	buffer_print_date_change(at_start, previous, current);

	std::wstring timestamp = buffer_format_time(L"%H:%M:%S", current);
	if (timestamp.empty()) timestamp = L"??:??:??";
	CHARFORMAT2W format = timestamp_format();
	richedit_replacesel(g.buffer_view, &format, line_start(at_start, timestamp).c_str());

	format = default_charformat();
	richedit_replacesel(g.buffer_view, &format, L" ");

	Prefix prefix = rendition_prefix(line->rendition);
	CHARFORMAT2W prefix_format = default_charformat();
	wcscpy_s(prefix_format.szFaceName, LF_FACESIZE, L"Courier New");
	prefix_format.dwEffects |= CFE_BOLD;
	if (line->leaked) {
		prefix.coloured = true;
		prefix.colour = GetSysColor(COLOR_GRAYTEXT);
	}
	if (prefix.coloured) {
		prefix_format.dwEffects &= ~CFE_AUTOCOLOR;
		prefix_format.crTextColor = prefix.colour;
	}
	if (*prefix.text) richedit_replacesel(g.buffer_view, &prefix_format, prefix.text);

	for (const BufferLineItem &item : line->items) {
		if (!line->leaked) {
			richedit_replacesel(g.buffer_view, &item.format, item.text.c_str());
			continue;
		}
		CHARFORMAT2W greyed = item.format;
		greyed.dwEffects &= ~CFE_AUTOCOLOR;
		greyed.crTextColor = GetSysColor(COLOR_GRAYTEXT);
		greyed.dwEffects |= CFE_AUTOBACKCOLOR;
		richedit_replacesel(g.buffer_view, &greyed, item.text.c_str());
	}
}

void buffer_print_separator() {
	ScrollKept kept;
	bool at_start = buffer_reset_selection() == 0;
	CHARFORMAT2W format = separator_format();
	richedit_replacesel(g.buffer_view, &format, line_start(at_start, L"---").c_str());
}

void refresh_buffer(const Buffer &buffer) {
	HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
	SendMessageW(g.buffer_view, WM_SETREDRAW, FALSE, 0);
	SetWindowTextW(g.buffer_view, L"");

	// Wraps to a huge value when the relay counted more unread lines than we hold: no separator then.
	uint64_t unread_start = uint64_t(buffer.lines.size()) - buffer.new_messages - buffer.new_unimportant_messages;
	for (auto line = buffer.lines.begin(); line != buffer.lines.end(); ++line) {
		if (uint64_t(line - buffer.lines.begin()) == unread_start) buffer_print_separator();
		if (!(line->is_unimportant && buffer.hide_unimportant)) buffer_print_line(buffer.lines.begin(), line);
	}

	buffer_print_and_watch_trailing_date_changes();
	buffer_scroll_to_bottom();

	SendMessageW(g.buffer_view, WM_SETREDRAW, TRUE, 0);
	InvalidateRect(g.buffer_view, nullptr, TRUE);
	SetCursor(cursor);
}

void buffer_print_and_watch_trailing_date_changes() {
	__time64_t now = _time64(nullptr);
	tm local_now = buffer_localtime(now);

	const Buffer *buffer = buffer_by_name(g.buffer_current);
	if (buffer && !buffer->lines.empty()) {
		tm last = line_localtime(buffer->lines.back());
		ScrollKept kept;
		bool at_start = buffer_reset_selection() == 0;
		buffer_print_date_change(at_start, last, local_now);
	}

	local_now.tm_sec = 0;
	local_now.tm_min = 0;
	local_now.tm_hour = 0;
	local_now.tm_mday++;
	local_now.tm_isdst = -1;
	__time64_t midnight = _mktime64(&local_now);
	if (midnight == -1 || midnight < now) return;

	// A relative due time, in 100-nanosecond units, one second after the next midnight.
	LARGE_INTEGER due = {};
	due.QuadPart = -static_cast<LONGLONG>(midnight - now + 1) * 10000000;
	SetWaitableTimer(g.date_change_timer, &due, 0, nullptr, nullptr, FALSE);
}

bool buffer_at_bottom() {
	// Without a scroll bar everything fits, and the end is in sight.
	if (!(GetWindowLongW(g.buffer_view, GWL_STYLE) & WS_VSCROLL)) return true;
	SCROLLINFO info = {};
	info.cbSize = sizeof info;
	info.fMask = SIF_ALL;
	GetScrollInfo(g.buffer_view, SB_VERT, &info);
	return info.nPos + static_cast<int>(info.nPage) >= info.nMax;
}

void buffer_scroll_to_bottom() {
	SendMessageW(g.buffer_view, EM_SCROLL, SB_BOTTOM, 0);
}
