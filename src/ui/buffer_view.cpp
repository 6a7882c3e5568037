// The buffer view: appends lines with their timestamps, rendition prefixes and date lines, the unread
// separator, and the date of a new day in a quiet buffer.
#include "ui/buffer_view.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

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

// Where the elements of printed text go: into the view one by one as lines arrive, or into one RTF
// document when the whole view is rebuilt. Both get the same elements in the same order.
using ElementSink = std::function<void(const CHARFORMAT2W &format, const std::wstring &text)>;

static void print_element(const CHARFORMAT2W &format, const std::wstring &text) {
	richedit_replacesel(g.buffer_view, &format, text.c_str());
}

static void date_change_elements(bool &at_start, const tm &previous, const tm &current, const ElementSink &sink) {
	// A time that could not be converted has no day to show; one known day differs from an unknown one.
	if (!buffer_time_known(current)) return;
	if (previous.tm_year == current.tm_year && previous.tm_mon == current.tm_mon &&
	    previous.tm_mday == current.tm_mday)
		return;

	std::wstring date = buffer_format_time(buffer_date_format, current);
	// A locale's date that does not fit is shown in the ISO form, which always does.
	if (date.empty()) date = buffer_format_time(L"%Y-%m-%d", current);
	sink(date_format(), line_start(at_start, date));
	at_start = false;
}

void buffer_print_date_change(bool &at_start, const tm &previous, const tm &current) {
	date_change_elements(at_start, previous, current, print_element);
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

static void line_elements(BufferLineIterator begin, BufferLineIterator line, bool &at_start, const ElementSink &sink) {
	tm current = line_localtime(*line);
	tm previous = line == begin ? buffer_localtime(_time64(nullptr)) : line_localtime(*(line - 1));
	date_change_elements(at_start, previous, current, sink);

	std::wstring timestamp = buffer_format_time(L"%H:%M:%S", current);
	if (timestamp.empty()) timestamp = L"??:??:??";
	sink(timestamp_format(), line_start(at_start, timestamp));
	at_start = false;

	sink(default_charformat(), L" ");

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
	if (*prefix.text) sink(prefix_format, prefix.text);

	for (const BufferLineItem &item : line->items) {
		const std::wstring text(item.text);
		if (!line->leaked) {
			sink(item.format, text);
			continue;
		}
		CHARFORMAT2W greyed = item.format;
		greyed.dwEffects &= ~CFE_AUTOCOLOR;
		greyed.crTextColor = GetSysColor(COLOR_GRAYTEXT);
		greyed.dwEffects |= CFE_AUTOBACKCOLOR;
		sink(greyed, text);
	}
}

void buffer_print_line(BufferLineIterator begin, BufferLineIterator line) {
	ScrollKept kept;
	bool at_start = buffer_reset_selection() == 0;
	line_elements(begin, line, at_start, print_element);
}

static void separator_element(bool &at_start, const ElementSink &sink) {
	sink(separator_format(), line_start(at_start, L"---"));
	at_start = false;
}

void buffer_print_separator() {
	ScrollKept kept;
	bool at_start = buffer_reset_selection() == 0;
	separator_element(at_start, print_element);
}

// ---- The whole view as one RTF document ------------------------------------------------------
//
// Printing element by element costs two messages per element, and each makes the control lay out and
// update itself again: a buffer of 10 000 lines took 100 to 150 s under Wine. Streaming the same elements
// as one RTF document costs what the control's own reading of it costs. The document is made from the
// stored runs only, and every character of their text is escaped, so nothing from the wire can become a
// control word, a group, a field, a picture or an object.

std::string buffer_rtf_text(const std::wstring &text) {
	std::string out;
	out.reserve(text.size() + 8);
	for (wchar_t c : text) {
		// EM_REPLACESEL takes the text up to its first NUL; so does the document.
		if (c == L'\0') break;
		if (c == L'\\' || c == L'{' || c == L'}') {
			out += '\\';
			out += char(c);
		} else if (c >= 0x20 && c < 0x7F) {
			out += char(c);
		} else {
			// Everything else as its UTF-16 code unit, signed as the format wants it; the "?" is the
			// stand-in that readers without Unicode show and the others skip.
			char escape[16];
			std::snprintf(escape, sizeof escape, "\\u%d?", int(static_cast<int16_t>(c)));
			out += escape;
		}
	}
	return out;
}

namespace {

class RtfDocument {
public:
	// `base` is the view's format at the insertion point: what every element inherits for the members
	// that its format leaves out (size, character set, ...), just as an element printed there would.
	explicit RtfDocument(const CHARFORMAT2W &base) : base_(base) {}

	void element(const CHARFORMAT2W &format, const std::wstring &text) {
		// Each element is a group that sets every member the element formats set, so that nothing
		// carries over from one element to the next.
		char head[128];
		std::snprintf(head, sizeof head, "{\\f%d\\cf%d\\highlight%d%s%s%s%s ", face(format.szFaceName),
			format.dwEffects & CFE_AUTOCOLOR ? 0 : colour(format.crTextColor),
			format.dwEffects & CFE_AUTOBACKCOLOR ? 0 : colour(format.crBackColor),
			format.dwEffects & CFE_BOLD ? "\\b" : "\\b0", format.dwEffects & CFE_ITALIC ? "\\i" : "\\i0",
			format.dwEffects & CFE_UNDERLINE ? "\\ul" : "\\ulnone",
			format.dwEffects & CFE_STRIKEOUT ? "\\strike" : "\\strike0");
		body_ += head;
		body_ += buffer_rtf_text(text);
		body_ += '}';
	}

	// Face names are written as they stand; one that is not plain ASCII (or holds one of the
	// format's own characters) cannot be, and the view is then printed element by element.
	bool faces_writable() const {
		for (const std::wstring &name : faces_)
			for (wchar_t c : name)
				if (c < 0x20 || c >= 0x7F || c == L'\\' || c == L'{' || c == L'}' || c == L';') return false;
		return true;
	}

	std::string text() const {
		std::string out = "{\\rtf1\\ansi\\deff0\\uc1{\\fonttbl";
		for (size_t i = 0; i < faces_.size(); i++) {
			char head[48];
			std::snprintf(head, sizeof head, "{\\f%zu\\fnil\\fcharset%d ", i, int(base_.bCharSet));
			out += head;
			for (wchar_t c : faces_[i]) out += char(c);
			out += ";}";
		}
		// Entry 0 is empty: the automatic colour.
		out += "}{\\colortbl;";
		for (COLORREF c : colours_) {
			char entry[40];
			std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;", GetRValue(c), GetGValue(c), GetBValue(c));
			out += entry;
		}
		out += '}';
		out += body_;
		out += '}';
		return out;
	}

private:
	int face(const wchar_t (&field)[LF_FACESIZE]) {
		const std::wstring name(field, wcsnlen(field, LF_FACESIZE));
		for (size_t i = 0; i < faces_.size(); i++)
			if (faces_[i] == name) return int(i);
		faces_.push_back(name);
		return int(faces_.size() - 1);
	}
	int colour(COLORREF c) {
		// Few colours occur, and the last one found is the likeliest next.
		if (last_colour_ && colours_[size_t(last_colour_ - 1)] == c) return last_colour_;
		for (size_t i = 0; i < colours_.size(); i++)
			if (colours_[i] == c) return last_colour_ = int(i + 1);
		colours_.push_back(c);
		return last_colour_ = int(colours_.size());
	}

	CHARFORMAT2W base_;
	std::vector<std::wstring> faces_;
	std::vector<COLORREF> colours_;
	int last_colour_ = 0;
	std::string body_;
};

struct DocumentReader {
	const std::string &text;
	size_t at;
};

DWORD CALLBACK read_document(DWORD_PTR cookie, LPBYTE bytes, LONG wanted, LONG *given) {
	auto *reader = reinterpret_cast<DocumentReader *>(cookie);
	size_t count = reader->text.size() - reader->at;
	if (count > size_t(wanted)) count = size_t(wanted);
	std::memcpy(bytes, reader->text.data() + reader->at, count);
	reader->at += count;
	*given = LONG(count);
	return 0;
}

}  // namespace

// The separator and every shown line of `buffer`, in the order and with the elements that printing
// them one by one gives, streamed into the empty view at once. False, with nothing printed, when
// the document cannot hold them exactly.
static bool print_buffer_as_document(const Buffer &buffer, uint64_t unread_start) {
	CHARRANGE start = {0, 0};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
	CHARFORMAT2W base = {};
	base.cbSize = sizeof base;
	SendMessageW(g.buffer_view, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&base));

	RtfDocument document(base);
	ElementSink sink = [&document](const CHARFORMAT2W &format, const std::wstring &text) {
		document.element(format, text);
	};
	bool at_start = true;
	for (auto line = buffer.lines.begin(); line != buffer.lines.end(); ++line) {
		if (uint64_t(line - buffer.lines.begin()) == unread_start) separator_element(at_start, sink);
		if (!(line->is_unimportant && buffer.hide_unimportant)) line_elements(buffer.lines.begin(), line, at_start, sink);
	}
	if (!document.faces_writable()) return false;

	const std::string text = document.text();
	DocumentReader reader = {text, 0};
	EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&reader), 0, read_document};
	SendMessageW(g.buffer_view, EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
	return true;
}

void refresh_buffer(const Buffer &buffer) {
	HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
	SendMessageW(g.buffer_view, WM_SETREDRAW, FALSE, 0);
	SetWindowTextW(g.buffer_view, L"");

	// Wraps to a huge value when the relay counted more unread lines than we hold: no separator then.
	uint64_t unread_start = uint64_t(buffer.lines.size()) - buffer.new_messages - buffer.new_unimportant_messages;
	if (!print_buffer_as_document(buffer, unread_start)) {
		for (auto line = buffer.lines.begin(); line != buffer.lines.end(); ++line) {
			if (uint64_t(line - buffer.lines.begin()) == unread_start) buffer_print_separator();
			if (!(line->is_unimportant && buffer.hide_unimportant)) buffer_print_line(buffer.lines.begin(), line);
		}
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
