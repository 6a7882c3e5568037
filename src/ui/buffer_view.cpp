// The buffer view: appends lines with their timestamps, rendition prefixes and date lines, the unread
// separator, and the date of a new day in a quiet buffer.
#include "ui/buffer_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "ui/richtext.h"
#include "ui/status.h"
#include "ui/window.h"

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

// `text_at`, when given, gets `*written` as it stands when the line's first run is written.
static void line_elements(BufferLineIterator begin, BufferLineIterator line, bool &at_start, const ElementSink &sink,
	LONG *text_at = nullptr, const LONG *written = nullptr) {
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

	if (text_at) *text_at = *written;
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
	for (size_t i = 0; i < text.size(); i++) {
		const wchar_t c = text[i];
		// EM_REPLACESEL takes the text up to its first NUL; so does the document.
		if (c == L'\0') break;
		if (c == L'\r' || c == L'\n') {
			// A line break is a paragraph, as EM_REPLACESEL makes it: CR, LF and CR LF alike.
			if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') i++;
			out += "\\par ";
		} else if (c == L'\\' || c == L'{' || c == L'}') {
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

size_t buffer_rtf_length(const std::wstring &text) {
	size_t length = 0;
	for (size_t i = 0; i < text.size() && text[i] != L'\0'; i++, length++)
		if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') i++;
	return length;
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
		length_ += buffer_rtf_length(text);
	}

	// The characters the view gains when it takes the whole document.
	size_t length() const { return length_; }
	bool empty() const { return body_.empty(); }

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
	size_t length_ = 0;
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

// The view's length in characters, a paragraph mark counting as one.
static LONG view_length(HWND view) {
	GETTEXTLENGTHEX how = {GTL_NUMCHARS | GTL_PRECISE, 1200};
	return LONG(SendMessageW(view, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

// Streams the document in at `position` of the view. False, with the view as it was, when the control
// did not take all of it (an error, or a text limit that cut it short): the caller then prints the
// elements one by one, so that nothing is lost unseen.
static bool stream_at(const RtfDocument &document, LONG position) {
	if (!document.faces_writable()) return false;
	const LONG before = view_length(g.buffer_view);
	CHARRANGE at = {position, position};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));

	const std::string text = document.text();
	DocumentReader reader = {text, 0};
	EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&reader), 0, read_document};
	SendMessageW(g.buffer_view, EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
	const LONG after = view_length(g.buffer_view);
	if (stream.dwError == 0 && reader.at == text.size() && size_t(after - before) == document.length()) return true;

	CHARRANGE taken = {position, position + (after - before)};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&taken));
	SendMessageW(g.buffer_view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
	return false;
}

static bool stream_at_end(const RtfDocument &document) { return stream_at(document, view_length(g.buffer_view)); }

// The view's format at its end: what every element of a document streamed there inherits for the
// members that its format leaves out (size, character set, ...), just as an element printed there would.
static CHARFORMAT2W format_at_end() {
	buffer_reset_selection();
	CHARFORMAT2W base = {};
	base.cbSize = sizeof base;
	SendMessageW(g.buffer_view, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&base));
	return base;
}

// One thing to append: a line of the current buffer, by its index, or the separator.
struct Append {
	static constexpr size_t separator = SIZE_MAX;
	size_t line;
};

size_t buffer_view_newest_lines = 1000;
size_t buffer_view_block_lines = 250;
// The view still moves a few times a second during a burst, and lines that scroll out of the newest
// part before it moves are never printed.
unsigned long long buffer_view_held_wait_ms = 250;

namespace {

// What the view holds of the current buffer: its lines from `first` on (those before come in when the
// reader scrolls up to them), up to end() when the view is `cut` short (those after come in when the
// reader scrolls down to them). For each line, where its elements begin in the view (the separator
// and date line before it included, with the line break that leads them; for a line not shown, where
// the next element goes) and where its text (its first run) begins, -1 for a line not shown.
struct ShownPart {
	size_t first = 0;
	bool cut = false;
	std::vector<LONG> start_at, text_at;

	size_t end() const { return first + text_at.size(); }
	void note(size_t index, LONG start, LONG at) {
		if (index < first) return;
		if (text_at.size() <= index - first) {
			start_at.resize(index - first + 1, start);
			text_at.resize(index - first + 1, -1);
		}
		start_at[index - first] = start;
		text_at[index - first] = at;
	}
	void shift(LONG by) {
		for (LONG &at : start_at) at += by;
		for (LONG &at : text_at)
			if (at >= 0) at += by;
	}
};
ShownPart shown_part;

// Wraps to a huge value when the relay counted more unread lines than we hold: no separator then.
uint64_t unread_start_of(const Buffer &buffer) {
	return uint64_t(buffer.lines.size()) - buffer.new_messages - buffer.new_unimportant_messages;
}

bool line_hidden(const Buffer &buffer, const BufferLine &line) { return line.is_unimportant && buffer.hide_unimportant; }

// The elements of lines [from, to) of `buffer` as a rebuild places them (the separator before the
// first unread line, hidden lines left out), each line's start and text positions pushed onto
// `start_at` and `text_at` (`base` plus what was written before them; -1 for a hidden line's text).
void range_elements(const Buffer &buffer, size_t from, size_t to, bool at_start, const ElementSink &sink, LONG base,
	std::vector<LONG> &start_at, std::vector<LONG> &text_at) {
	const uint64_t unread_start = unread_start_of(buffer);
	LONG written = base;
	ElementSink counted = [&](const CHARFORMAT2W &format, const std::wstring &text) {
		sink(format, text);
		written += LONG(buffer_rtf_length(text));
	};
	for (size_t i = from; i < to; i++) {
		start_at.push_back(written);
		if (i == unread_start) separator_element(at_start, counted);
		LONG at = -1;
		if (!line_hidden(buffer, buffer.lines[i]))
			line_elements(buffer.lines.begin(), buffer.lines.begin() + std::ptrdiff_t(i), at_start, counted, &at, &written);
		text_at.push_back(at);
	}
}

// The first line a rebuild shows: enough of the newest lines to fill the view several times over
// (`newest` of them), and the unread separator with some lines above it when it lies within reach of
// the end.
// The first of the lines before `end` that hold `count` shown lines (or 0, when fewer are there).
size_t back_over_shown(const Buffer &buffer, size_t end, size_t count) {
	size_t first = end, shown = 0;
	while (first > 0 && shown < count)
		if (!line_hidden(buffer, buffer.lines[--first])) shown++;
	return first;
}

size_t first_line_to_show(const Buffer &buffer, size_t newest) {
	size_t first = back_over_shown(buffer, buffer.lines.size(), newest);
	const uint64_t unread_start = unread_start_of(buffer);
	const size_t context = buffer_view_newest_lines / 20;
	if (unread_start < first && uint64_t(buffer.lines.size()) - unread_start <= 2 * buffer_view_newest_lines)
		first = size_t(unread_start) > context ? size_t(unread_start) - context : 0;
	return first;
}

}  // namespace

// Set while lines are appended or brought in: the control may scroll to its end and back meanwhile,
// and what that says about the scroll position is not what the user sees.
static int appending = 0;

bool buffer_appending() { return appending > 0; }

// Appends separators and lines of `buffer` at the end of the view as one document, each with the
// elements that printing it alone gives; element by element when the document cannot hold them.
static void append_all(const Buffer &buffer, const std::vector<Append> &appends) {
	appending++;
	struct Done {
		~Done() { appending--; }
	} done;
	bool at_start = buffer_reset_selection() == 0;
	const bool started_empty = at_start;
	RtfDocument document(format_at_end());
	// Where the view ends with what is written so far: a line's text begins after its timestamp and prefix.
	LONG written = view_length(g.buffer_view);
	ElementSink sink = [&document, &written](const CHARFORMAT2W &format, const std::wstring &text) {
		document.element(format, text);
		written += LONG(buffer_rtf_length(text));
	};
	// A separator belongs to the line after it.
	LONG separator_start = -1;
	for (const Append &append : appends) {
		if (append.line == Append::separator) {
			separator_start = written;
			separator_element(at_start, sink);
			continue;
		}
		const LONG start = separator_start >= 0 ? separator_start : written;
		separator_start = -1;
		LONG at = -1;
		line_elements(buffer.lines.begin(), buffer.lines.begin() + std::ptrdiff_t(append.line), at_start, sink, &at, &written);
		shown_part.note(append.line, start, at);
	}
	if (document.empty() || stream_at_end(document)) return;

	// The same elements one by one take the same places.
	at_start = started_empty;
	for (const Append &append : appends) {
		if (append.line == Append::separator)
			separator_element(at_start, print_element);
		else
			line_elements(buffer.lines.begin(), buffer.lines.begin() + std::ptrdiff_t(append.line), at_start, print_element);
	}
}

// ---- Holding printing back while a batch of events is processed --------------------------------

namespace {

struct Held {
	int depth = 0;
	bool rebuild = false;  // the current buffer is to be rebuilt at the release
	bool scroll = false;   // a line that followed the end was appended
	bool keep = false;     // the outermost release leaves the appends waiting for the next batch
	ULONGLONG since = 0;   // when the oldest of the appends was held
	std::vector<Append> appends;

	void add(Append append) {
		if (appends.empty()) since = GetTickCount64();
		appends.push_back(append);
	}
};
Held held;

}  // namespace

void buffer_hold() { held.depth++; }

size_t buffer_held_appends() { return held.appends.size(); }

bool buffer_held_can_wait() {
	return held.depth > 0 && !held.rebuild && !held.appends.empty() && !shown_part.cut &&
	       GetTickCount64() - held.since < buffer_view_held_wait_ms;
}

void buffer_keep_held() {
	if (buffer_held_can_wait()) held.keep = true;
}

static void rebuild_now(const Buffer &buffer, size_t newest = buffer_view_newest_lines);

// A burst's newest part: still several screens, and a quarter of a switch's time to stream, which is
// what the window then does not answer for.
static size_t burst_lines() { return std::max<size_t>(1, buffer_view_newest_lines / 4); }

static void print_held_appends() {
	if (held.appends.empty() && !held.scroll) return;
	std::vector<Append> appends;
	appends.swap(held.appends);
	const bool scroll = held.scroll;
	held.scroll = false;
	if (const Buffer *buffer = buffer_by_name(g.buffer_current)) {
		// More lines for a following view than a burst's rebuild shows: its newest part is all the
		// reader sees of them, and the older ones come in when scrolled up to, like any history.
		if (scroll && appends.size() > burst_lines()) {
			rebuild_now(*buffer, burst_lines());
			refresh_status();
			return;
		}
		// As many for a view scrolled up: they wait below its end, as a view cut short's do, and come
		// in when the reader scrolls down to them.
		if (!scroll && appends.size() > burst_lines()) {
			shown_part.cut = true;
			refresh_status();
			return;
		}
		if (!appends.empty()) {
			ScrollKept kept;
			append_all(*buffer, appends);
		}
		// A view that follows its end through a long session would hold every line in the control;
		// at twice its limit it is rebuilt to its newest part, and the rest comes in on demand.
		if (scroll && shown_part.text_at.size() > 2 * buffer_view_most_lines) {
			rebuild_now(*buffer);
			refresh_status();
			return;
		}
	}
	if (scroll) buffer_scroll_to_bottom();
	// The view's scroll notifications were not heeded while it was printed into.
	refresh_status();
}

void buffer_release() {
	if (--held.depth > 0) return;
	held.depth = 0;
	if (held.keep && !held.rebuild) {
		held.keep = false;
		return;
	}
	held.keep = false;
	if (held.rebuild) {
		held.rebuild = false;
		held.appends.clear();
		held.scroll = false;
		if (const Buffer *buffer = buffer_by_name(g.buffer_current)) rebuild_now(*buffer);
		// What depends on the view's scroll position was refreshed for the view as the rebuild leaves it.
		refresh_status();
		return;
	}
	print_held_appends();
}

void buffer_flush_appends() {
	if (!held.rebuild) print_held_appends();
}

// Lines left waiting by the last batch go in before anything else reads or changes the view.
static void print_waiting_appends() {
	if (held.depth == 0 && !held.appends.empty()) print_held_appends();
}

void buffer_append_separator() {
	// A view cut short gets the line and its separator when the reader scrolls down to them.
	if (shown_part.cut) return;
	if (held.depth > 0) {
		if (!held.rebuild) held.add({Append::separator});
		return;
	}
	print_waiting_appends();
	if (const Buffer *buffer = buffer_by_name(g.buffer_current)) {
		ScrollKept kept;
		append_all(*buffer, {{Append::separator}});
	}
}

void buffer_append_line(const Buffer &buffer, size_t index) {
	if (shown_part.cut) return;
	if (held.depth > 0) {
		if (!held.rebuild) held.add({index});
		return;
	}
	print_waiting_appends();
	ScrollKept kept;
	append_all(buffer, {{index}});
}

// ---- Rebuilding the whole view -------------------------------------------------------------------

// The separator and every shown line of `buffer` in [first, end), in the order and with the elements
// that printing them one by one gives, streamed into the empty view at once; element by element when
// the document cannot hold them exactly.
static void print_buffer_lines(const Buffer &buffer, size_t first, size_t end) {
	RtfDocument document(format_at_end());
	ElementSink sink = [&document](const CHARFORMAT2W &format, const std::wstring &text) {
		document.element(format, text);
	};
	shown_part = ShownPart{first, end < buffer.lines.size(), {}, {}};
	shown_part.start_at.reserve(end - first);
	shown_part.text_at.reserve(end - first);
	range_elements(buffer, first, end, true, sink, 0, shown_part.start_at, shown_part.text_at);
	if (document.empty() || stream_at_end(document)) return;

	std::vector<LONG> ignored, ignored_too;
	range_elements(buffer, first, end, true, print_element, 0, ignored, ignored_too);
}

// Puts lines [first, end) of `buffer` into a new view in the old one's place; `end` short of the
// buffer's end leaves the view cut there.
static void rebuild_lines(const Buffer &buffer, size_t first, size_t end) {
	// Lines still waiting are part of the rebuild, or belong to a buffer no longer shown.
	held.appends.clear();
	held.scroll = false;
	HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
	// Emptying a long view in place costs more than filling it (quadratically so in some controls);
	// a new, empty control in its place costs next to nothing, whatever the old one held. The old one
	// stays on top until the new one is filled, so the switch shows no empty view in between.
	HWND old_view = window_replace_buffer_view();
	// Turning redrawing back on also shows a window, and a view hidden behind the log must stay hidden.
	const bool visible = IsWindowVisible(g.buffer_view) != FALSE;
	if (visible) SendMessageW(g.buffer_view, WM_SETREDRAW, FALSE, 0);
	if (!old_view) SetWindowTextW(g.buffer_view, L"");

	print_buffer_lines(buffer, first, end);
	buffer_print_and_watch_trailing_date_changes();
	if (!shown_part.cut) buffer_scroll_to_bottom();

	window_retire_buffer_view(old_view);
	if (visible) SendMessageW(g.buffer_view, WM_SETREDRAW, TRUE, 0);
	InvalidateRect(g.buffer_view, nullptr, TRUE);
	SetCursor(cursor);
}

static void rebuild_now(const Buffer &buffer, size_t newest) {
	rebuild_lines(buffer, first_line_to_show(buffer, newest), buffer.lines.size());
}

// ---- Older and newer lines on demand ---------------------------------------------------------

// Some controls (Wine's) pay for each line put in front of the view with a step over every line after
// it, and hold some 26 KB a line: the view holds at most this many lines, and drops those at the end
// away from where the reader goes, to bring them in again when the reader goes back.
size_t buffer_view_most_lines = 3000;

size_t buffer_first_shown_line() { return shown_part.first; }

// Lines brought in at a time: never more than half of what the view holds.
static size_t block_lines() {
	return std::max<size_t>(1, std::min(buffer_view_block_lines, buffer_view_most_lines / 2));
}

bool buffer_view_cut() { return shown_part.cut; }

size_t buffer_end_of_shown_lines() {
	if (shown_part.cut) return shown_part.end();
	const Buffer *buffer = buffer_by_name(g.buffer_current);
	return buffer ? buffer->lines.size() : 0;
}

namespace {

// Keeps what the reader sees where it is while the view changes in front of character `anchor`.
class ReadingKept {
public:
	explicit ReadingKept(LONG anchor) : anchor_(anchor) {
		SendMessageW(g.buffer_view, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll_));
		SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&before_), anchor);
	}
	// After `moved` characters came in (or went, when negative) in front of the anchor.
	void restore(LONG moved) {
		SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll_));
		POINT now = {};
		SendMessageW(g.buffer_view, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&now));
		POINTL after = {};
		SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&after), anchor_ + moved);
		POINT kept = {scroll_.x, (after.y + now.y) - (before_.y + scroll_.y) + scroll_.y};
		SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&kept));
	}

private:
	LONG anchor_;
	POINT scroll_ = {};
	POINTL before_ = {};
};

// Redrawing off while the view changes, and the whole view drawn once after.
class RedrawHeld {
public:
	RedrawHeld() : visible_(IsWindowVisible(g.buffer_view) != FALSE) {
		if (visible_) SendMessageW(g.buffer_view, WM_SETREDRAW, FALSE, 0);
	}
	~RedrawHeld() {
		if (!visible_) return;
		SendMessageW(g.buffer_view, WM_SETREDRAW, TRUE, 0);
		InvalidateRect(g.buffer_view, nullptr, TRUE);
	}
	RedrawHeld(const RedrawHeld &) = delete;
	RedrawHeld &operator=(const RedrawHeld &) = delete;

private:
	bool visible_;
};

struct Appending {
	Appending() { appending++; }
	~Appending() { appending--; }
	Appending(const Appending &) = delete;
	Appending &operator=(const Appending &) = delete;
};

void delete_range(LONG from, LONG to) {
	CHARRANGE range = {from, to};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
	SendMessageW(g.buffer_view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
}

// Drops the view's lines from `end` on (with the trailing date line); the view is cut there.
void drop_lines_from(size_t end) {
	if (end <= shown_part.first || end >= shown_part.end()) return;
	const size_t keep = end - shown_part.first;
	delete_range(shown_part.start_at[keep], view_length(g.buffer_view));
	shown_part.start_at.resize(keep);
	shown_part.text_at.resize(keep);
	shown_part.cut = true;
}

// Drops the view's lines before `first` (or before the first line shown after it), keeping what the
// reader sees where it is; the view then starts as a rebuild from there starts.
void drop_lines_before(size_t first) {
	if (first <= shown_part.first) return;
	size_t drop = first - shown_part.first;
	while (drop < shown_part.text_at.size() && shown_part.text_at[drop] < 0) drop++;
	if (drop >= shown_part.text_at.size()) return;
	// Up to and with the line break that leads the first kept line's elements.
	const LONG removed = shown_part.start_at[drop] + 1;
	RECT client = {};
	GetClientRect(g.buffer_view, &client);
	POINTL corner = {client.left, client.top};
	const LONG seen = LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
	ReadingKept reading(std::max(seen, removed));
	delete_range(0, removed);
	shown_part.start_at.erase(shown_part.start_at.begin(), shown_part.start_at.begin() + std::ptrdiff_t(drop));
	shown_part.text_at.erase(shown_part.text_at.begin(), shown_part.text_at.begin() + std::ptrdiff_t(drop));
	shown_part.first += drop;
	shown_part.shift(-removed);
	reading.restore(-removed);
}

}  // namespace

bool buffer_bring_in_older() {
	print_waiting_appends();
	const Buffer *buffer = buffer_by_name(g.buffer_current);
	if (!buffer || held.depth > 0 || shown_part.first == 0 || shown_part.first > buffer->lines.size()) return false;

	Appending appending_now;
	const size_t block = block_lines();
	// Where the reader is, by the first character.
	ReadingKept reading(0);
	RedrawHeld redraw;
	// Room for the block, at the end away from the reader.
	if (shown_part.text_at.size() + block > buffer_view_most_lines)
		drop_lines_from(shown_part.first + (buffer_view_most_lines - block));

	// The first character's format, for the line break put before it.
	const bool empty = view_length(g.buffer_view) == 0;
	CHARFORMAT2W first_format = {};
	first_format.cbSize = sizeof first_format;
	CHARRANGE head = {0, 1};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&head));
	SendMessageW(g.buffer_view, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&first_format));

	// Blocks of hidden lines alone add nothing; the next one is taken then.
	size_t to = shown_part.first;
	while (to > 0) {
		const size_t from = to > block ? to - block : 0;
		CHARFORMAT2W base = {};
		base.cbSize = sizeof base;
		SendMessageW(g.buffer_view, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&base));
		RtfDocument document(base);
		ElementSink sink = [&document](const CHARFORMAT2W &format, const std::wstring &text) {
			document.element(format, text);
		};
		std::vector<LONG> start_at, text_at;
		start_at.reserve(shown_part.text_at.size() + (to - from));
		text_at.reserve(shown_part.text_at.size() + (to - from));
		range_elements(*buffer, from, to, true, sink, 0, start_at, text_at);
		auto join = [&](LONG added) {
			shown_part.shift(added);
			start_at.insert(start_at.end(), shown_part.start_at.begin(), shown_part.start_at.end());
			text_at.insert(text_at.end(), shown_part.text_at.begin(), shown_part.text_at.end());
			shown_part.start_at.swap(start_at);
			shown_part.text_at.swap(text_at);
			shown_part.first = from;
		};
		if (document.empty()) {
			join(0);
			to = from;
			continue;
		}
		// What was the view's first element now follows a line, and starts with the line break
		// that it has when a rebuild writes it after one.
		if (!empty) document.element(first_format, L"\n");

		const LONG added = LONG(document.length());
		if (!stream_at(document, 0)) {
			std::vector<LONG> ignored, ignored_too;
			// One by one at the start: each element goes in behind the one before it.
			LONG at = 0;
			ElementSink in_order = [&at](const CHARFORMAT2W &format, const std::wstring &text) {
				CHARRANGE here = {at, at};
				SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&here));
				richedit_replacesel(g.buffer_view, &format, text.c_str());
				at += LONG(buffer_rtf_length(text));
			};
			range_elements(*buffer, from, to, true, in_order, 0, ignored, ignored_too);
			if (!empty) in_order(first_format, L"\n");
		}
		// The former first line (and any hidden ones before it) now begins at that line break.
		const size_t old_lines = shown_part.text_at.size();
		join(added);
		for (size_t i = shown_part.text_at.size() - old_lines; i < shown_part.text_at.size(); i++) {
			if (shown_part.start_at[i] != added) break;
			shown_part.start_at[i] = added - 1;
		}
		reading.restore(added);
		return true;
	}
	return false;
}

bool buffer_bring_in_newer() {
	const Buffer *buffer = buffer_by_name(g.buffer_current);
	if (!buffer || held.depth > 0 || !shown_part.cut) return false;

	Appending appending_now;
	RedrawHeld redraw;
	POINT scroll = {};
	SendMessageW(g.buffer_view, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
	const size_t block = block_lines();
	bool added = false;
	// Blocks of hidden lines alone add nothing; the next one is taken then.
	for (size_t from = shown_part.end(); from < buffer->lines.size() && !added;) {
		const size_t to = std::min(buffer->lines.size(), from + block);
		const LONG base = view_length(g.buffer_view);
		RtfDocument document(format_at_end());
		ElementSink sink = [&document](const CHARFORMAT2W &format, const std::wstring &text) {
			document.element(format, text);
		};
		range_elements(*buffer, from, to, base == 0, sink, base, shown_part.start_at, shown_part.text_at);
		added = !document.empty();
		if (added && !stream_at_end(document)) {
			std::vector<LONG> ignored, ignored_too;
			buffer_reset_selection();
			range_elements(*buffer, from, to, base == 0, print_element, base, ignored, ignored_too);
		}
		from = to;
	}
	if (shown_part.end() >= buffer->lines.size()) {
		shown_part.cut = false;
		buffer_print_and_watch_trailing_date_changes();
	}
	SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
	if (shown_part.text_at.size() > buffer_view_most_lines) drop_lines_before(shown_part.end() - buffer_view_most_lines);
	return added;
}

// Whether the view's scroll bar stands at its top, or at its bottom; without a scroll bar everything
// shown fits, which is both.
static bool scrolled_to(bool top) {
	if (!(GetWindowLongW(g.buffer_view, GWL_STYLE) & WS_VSCROLL)) return true;
	SCROLLINFO info = {};
	info.cbSize = sizeof info;
	info.fMask = SIF_ALL;
	GetScrollInfo(g.buffer_view, SB_VERT, &info);
	return top ? info.nPos <= info.nMin : info.nPos + static_cast<int>(info.nPage) >= info.nMax;
}

void buffer_bring_in_older_at_top() {
	if (shown_part.first == 0 || IsWindowVisible(g.log_view) || !scrolled_to(true)) return;
	if (buffer_bring_in_older()) refresh_status();
}

void buffer_bring_in_newer_at_bottom() {
	if (!shown_part.cut || IsWindowVisible(g.log_view) || !scrolled_to(false)) return;
	if (buffer_bring_in_newer()) refresh_status();
}

void buffer_show_end() {
	if (!shown_part.cut) return;
	buffer_scroll_to_bottom();
	refresh_status();
}

LONG buffer_line_text_position(size_t index) {
	const Buffer *buffer = buffer_by_name(g.buffer_current);
	if (!buffer || index >= buffer->lines.size()) return -1;
	print_waiting_appends();
	// A line more than a block away is shown by a view rebuilt around it, with some lines before it.
	const size_t block = block_lines();
	const bool far_before = index + block < shown_part.first;
	const bool far_after = shown_part.cut && index >= shown_part.end() + block;
	if (held.depth == 0 && (far_before || far_after)) {
		// As many shown lines as a rebuild shows, the end of the buffer included when it is that near.
		const size_t context = buffer_view_newest_lines / 20, size = buffer->lines.size();
		size_t first = index > context ? index - context : 0, end = first, shown = 0;
		while (end < size && shown < buffer_view_newest_lines)
			if (!line_hidden(*buffer, buffer->lines[end++])) shown++;
		rebuild_lines(*buffer, back_over_shown(*buffer, first, buffer_view_newest_lines - shown), end);
	}
	while (index < shown_part.first && buffer_bring_in_older()) {
	}
	while (shown_part.cut && index >= shown_part.end() && buffer_bring_in_newer()) {
	}
	if (index < shown_part.first || index - shown_part.first >= shown_part.text_at.size()) return -1;
	return shown_part.text_at[index - shown_part.first];
}

void refresh_buffer(const Buffer &buffer) {
	if (held.depth > 0) {
		// Made once, from the state at the end of the batch; whatever was to be appended is part of it.
		held.rebuild = true;
		held.appends.clear();
		held.scroll = false;
		return;
	}
	rebuild_now(buffer);
}

void buffer_print_and_watch_trailing_date_changes() {
	print_waiting_appends();
	__time64_t now = _time64(nullptr);
	tm local_now = buffer_localtime(now);

	// A view cut short gets the date line when its last lines come in.
	const Buffer *buffer = buffer_by_name(g.buffer_current);
	if (buffer && !buffer->lines.empty() && !shown_part.cut) {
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
	// A view about to be rebuilt will show its end; one cut short does not show it.
	if (held.rebuild) return true;
	return !shown_part.cut && scrolled_to(false);
}

void buffer_scroll_to_bottom() {
	// The end of a view cut short is not the buffer's: its newest part is shown instead.
	if (shown_part.cut) {
		if (const Buffer *buffer = buffer_by_name(g.buffer_current)) refresh_buffer(*buffer);
		return;
	}
	if (held.depth > 0 && (held.rebuild || !held.appends.empty())) {
		// After the held lines are in; a rebuild ends at the bottom anyway.
		held.scroll = true;
		return;
	}
	SendMessageW(g.buffer_view, EM_SCROLL, SB_BOTTOM, 0);
}
