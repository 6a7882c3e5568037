// The document of the buffer view: elements of lines, and the RTF document they are written as.
//
// Printing element by element costs two messages per element, and each makes the control lay out and
// update itself again: a buffer of 10 000 lines took 100 to 150 s under Wine. Streaming the same elements
// as one RTF document costs what the control's own reading of it costs. The document is made from the
// stored runs only, and every character of their text is escaped, so nothing from the wire can become a
// control word, a group, a field, a picture or an object.
#include "ui/view/view_document.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "ui/view/reader_place.h"
#include "ui/shell/theme.h"
#include "ui/view/run_formats.h"

// The latest second the runtime's time functions convert: 3000-12-31 23:59:59 UTC. Later values make
// the conversion fail and leave a tm that wcsftime rejects by ending the process.
static const long long latest_convertible_second = 32535215999LL;

const wchar_t *buffer_date_format = L"%x";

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

tm line_localtime(const BufferLine &line) { return buffer_localtime(static_cast<long long>(line.when / 1000)); }

// Each element of a printed line starts from the default format.
static CHARFORMAT2W timestamp_format() {
	CHARFORMAT2W format = default_charformat();
	format.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
	format.crTextColor = theme_colour(ThemeColour::timestamp_text);
	format.crBackColor = theme_colour(ThemeColour::timestamp_back);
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
	format.crTextColor = theme_colour(ThemeColour::separator);
	return format;
}

// Leading line feeds keep the view from starting with an empty line or ending with a line break.
static std::wstring line_start(bool at_start, const std::wstring &text) {
	return at_start ? text : L"\n" + text;
}


void date_change_elements(bool &at_start, const tm &previous, const tm &current, const ElementSink &sink) {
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

struct Prefix {
	const wchar_t *text;
	bool coloured;
	COLORREF colour;
};

static Prefix rendition_prefix(Relay::Rendition rendition) {
	switch (rendition) {
	case Relay::Rendition::INDENT: return {L"    ", false, 0};
	case Relay::Rendition::STATUS: return {L" -  ", false, 0};
	case Relay::Rendition::ERROR: return {L"=!= ", true, theme_colour(ThemeColour::error_prefix)};
	case Relay::Rendition::JOIN: return {L"\u2014\u2014> ", true, theme_colour(ThemeColour::join_prefix)};
	case Relay::Rendition::PART: return {L"<\u2014\u2014 ", true, theme_colour(ThemeColour::part_prefix)};
	case Relay::Rendition::ACTION: return {L" *  ", true, theme_colour(ThemeColour::part_prefix)};
	default: return {L"", false, 0};
	}
}

std::wstring rendition_prefix_text(Relay::Rendition rendition) { return rendition_prefix(rendition).text; }

void line_elements(BufferLineIterator begin, BufferLineIterator line, bool &at_start, const ElementSink &sink,
	LONG *text_at, const LONG *written) {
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
		prefix.colour = theme_colour(ThemeColour::greyed_text);
	}
	if (prefix.coloured) {
		prefix_format.dwEffects &= ~CFE_AUTOCOLOR;
		prefix_format.crTextColor = prefix.colour;
	}
	if (*prefix.text) sink(prefix_format, prefix.text);

	if (text_at) *text_at = *written;
	for (const BufferLineItem &item : line->items) {
		const std::wstring text = item.text.str();
		if (!line->leaked) {
			sink(view_charformat(item), text);
			continue;
		}
		CHARFORMAT2W greyed = view_charformat(item);
		greyed.dwEffects &= ~CFE_AUTOCOLOR;
		greyed.crTextColor = theme_colour(ThemeColour::greyed_text);
		greyed.dwEffects |= CFE_AUTOBACKCOLOR;
		sink(greyed, text);
	}
}

void separator_element(bool &at_start, const ElementSink &sink) {
	sink(separator_format(), line_start(at_start, L"---"));
	at_start = false;
}

uint64_t unread_start_of(const Buffer &buffer) {
	return uint64_t(buffer.lines.size()) - buffer.new_messages - buffer.new_unimportant_messages;
}

bool line_hidden(const Buffer &buffer, const BufferLine &line) { return line.is_unimportant && buffer.hide_unimportant; }

void range_elements(const Buffer &buffer, size_t from, size_t to, bool at_start, const ElementSink &sink, LONG base,
	std::vector<ViewPosition> *start_at, std::vector<ViewPosition> *text_at) {
	const uint64_t unread_start = unread_start_of(buffer);
	LONG written = base;
	ElementSink counted = [&](const CHARFORMAT2W &format, const std::wstring &text) {
		sink(format, text);
		written += LONG(buffer_rtf_length(text));
	};
	for (size_t i = from; i < to; i++) {
		if (start_at) start_at->push_back(written);
		if (i == unread_start) separator_element(at_start, counted);
		LONG at = -1;
		if (!line_hidden(buffer, buffer.lines[i]))
			line_elements(buffer.lines.begin(), buffer.lines.begin() + std::ptrdiff_t(i), at_start, counted, &at, &written);
		if (text_at) text_at->push_back(at);
	}
}

size_t back_over_shown(const Buffer &buffer, size_t end, size_t count) {
	size_t first = end, shown = 0;
	while (first > 0 && shown < count)
		if (!line_hidden(buffer, buffer.lines[--first])) shown++;
	return first;
}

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

	void element(const CHARFORMAT2W &given, const std::wstring &text) {
		const CHARFORMAT2W format = theme_view_format(given);
		// Each element is a group that sets every member the element formats set, so that nothing
		// carries over from one element to the next.
		// The size too: RTF's own default (12 points) is not what the view prints with.
		const LONG height = format.dwMask & CFM_SIZE ? format.yHeight : base_.yHeight;
		char head[160];
		std::snprintf(head, sizeof head, "{\\f%d\\fs%ld\\cf%d\\highlight%d%s%s%s%s ", face(format.szFaceName),
			long(height > 0 ? (height + 5) / 10 : 20),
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


void view_use_half_point_size(HWND view) {
	CHARFORMAT2W format = {};
	format.cbSize = sizeof format;
	SendMessageW(view, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
	if (!(format.dwMask & CFM_SIZE) || format.yHeight <= 0 || format.yHeight % 10 == 0) return;
	// The control draws a size at the pixel height it has on its device.
	HDC dc = GetDC(view);
	const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
	if (dc) ReleaseDC(view, dc);
	const LONG rounded = (format.yHeight + 5) / 10 * 10;
	if (dpi <= 0 || MulDiv(rounded, dpi, 1440) != MulDiv(format.yHeight, dpi, 1440)) return;
	CHARFORMAT2W size = {};
	size.cbSize = sizeof size;
	size.dwMask = CFM_SIZE;
	size.yHeight = rounded;
	SendMessageW(view, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&size));
	SendMessageW(view, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&size));
}

CHARFORMAT2W view_format_at(HWND view, LONG position) {
	CHARRANGE at = {position, position};
	SendMessageW(view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
	CHARFORMAT2W format = {};
	format.cbSize = sizeof format;
	SendMessageW(view, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
	return format;
}

static void delete_range(HWND view, LONG from, LONG to) {
	CHARRANGE range = {from, to};
	SendMessageW(view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
	SendMessageW(view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
}

// False, with the view as it was but for the `replaced` characters from `position` on, which are gone,
// when the control did not take all of the document.
static bool stream_at(
	HWND view, const RtfDocument &document, LONG position, LONG replaced, const CHARFORMAT2W &base) {
	if (!document.faces_writable()) {
		if (replaced > 0) delete_range(view, position, position + replaced);
		return false;
	}
	const LONG before = view_length(view) - replaced;
	CHARRANGE at = {position, position + replaced};
	SendMessageW(view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));

	const std::string text = document.text();
	DocumentReader reader = {text, 0};
	EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&reader), 0, read_document};
	SendMessageW(view, EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
	const LONG after = view_length(view);
	CHARRANGE taken = {position, position + (after - before)};
	if (stream.dwError == 0 && reader.at == text.size() && size_t(after - before) == document.length()) {
		// RTF sizes are half points; a size between two of them is set as it is. Under Wine that makes
		// every later insertion into the control slower, which is why the view avoids such sizes where
		// it can (view_use_half_point_size).
		if ((base.dwMask & CFM_SIZE) && base.yHeight % 10 != 0) {
			CHARFORMAT2W size = {};
			size.cbSize = sizeof size;
			size.dwMask = CFM_SIZE;
			size.yHeight = base.yHeight;
			SendMessageW(view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&taken));
			SendMessageW(view, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&size));
		}
		return true;
	}
	// What came in goes again; a control that took nothing still holds what was to be replaced, counted
	// in, and that goes too.
	delete_range(view, taken.cpMin, taken.cpMax);
	return false;
}

LONG view_insert_elements(
	HWND view, LONG position, const std::function<void(const ElementSink &)> &elements, LONG replaced) {
	const CHARFORMAT2W base = view_format_at(view, position);
	RtfDocument document(base);
	elements([&document](const CHARFORMAT2W &format, const std::wstring &text) { document.element(format, text); });
	if (document.empty()) {
		if (replaced > 0) delete_range(view, position, position + replaced);
		return 0;
	}
	if (stream_at(view, document, position, replaced, base)) return LONG(document.length());

	// One by one: each element goes in behind the one before it.
	LONG at = position;
	elements([view, &at](const CHARFORMAT2W &format, const std::wstring &text) {
		CHARRANGE here = {at, at};
		SendMessageW(view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&here));
		CHARFORMAT2W own = theme_view_format(format);
		SendMessageW(view, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&own));
		SendMessageW(view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
		at += LONG(buffer_rtf_length(text));
	});
	return at - position;
}
