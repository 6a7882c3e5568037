/*
 * Walks a buffer's lines once and turns each stretch of uniformly formatted text into an RTF
 * group, then returns the whole document as one string. `rtf_document` decides what appears and in
 * which format, `Layout` puts in line breaks and date lines, and `RtfWriter` encodes the text. The
 * writer gathers fonts and colours while the body grows, so its `document()` has to come last: the
 * tables stand before the body in the output but are complete only after the final element.
 */
#include "bench/app/rtf_document.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "ui/view/buffer_view.h"
#include "ui/view/run_formats.h"

namespace {

class RtfWriter {
public:
	explicit RtfWriter(const CHARFORMAT2W &base) : base_(base) {}

	// Each element is a brace group that starts with \plain, so no formatting carries over into
	// the next one. The height comes from `base_`, not from `format`: yHeight is in twips and \fs
	// in half-points, so 200 twips / 10 gives \fs20, which is 10 pt.
	void element(const CHARFORMAT2W &format, std::wstring_view text) {
		char head[160];
		std::snprintf(head, sizeof head, "{\\plain\\f%d\\fs%ld\\cf%d\\highlight%d", face(format.szFaceName),
			long(base_.yHeight / 10), format.dwEffects & CFE_AUTOCOLOR ? 0 : colour(format.crTextColor),
			format.dwEffects & CFE_AUTOBACKCOLOR ? 0 : colour(format.crBackColor));
		body_ += head;
		if (format.dwEffects & CFE_BOLD) body_ += "\\b";
		if (format.dwEffects & CFE_ITALIC) body_ += "\\i";
		if (format.dwEffects & CFE_UNDERLINE) body_ += "\\ul";
		if (format.dwEffects & CFE_STRIKEOUT) body_ += "\\strike";
		// This space ends the last control word and is not shown; without it, text starting with
		// "1" after \b would be read as \b1.
		body_ += ' ';
		for (wchar_t c : text) {
			if (c == L'\n') {
				body_ += "\\par ";
			} else if (c == L'\\' || c == L'{' || c == L'}') {
				body_ += '\\';
				body_ += char(c);
			} else if (c >= 0x20 && c < 0x7F) {
				body_ += char(c);
			} else {
				char escape[16];
				std::snprintf(escape, sizeof escape, "\\u%d?", int(short(c)));
				body_ += escape;
			}
		}
		body_ += '}';
	}

	std::string document() const {
		std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl";
		for (size_t i = 0; i < faces_.size(); i++) {
			char head[48];
			std::snprintf(head, sizeof head, "{\\f%zu\\fnil\\fcharset%d ", i, int(base_.bCharSet));
			out += head;
			for (wchar_t c : faces_[i]) out += c < 0x80 ? char(c) : '?';
			out += ";}";
		}
		// The lone semicolon is an empty entry 0, the automatic colour, which is why `colour()`
		// numbers its entries from 1.
		out += "}{\\colortbl;";
		for (COLORREF c : colours_) {
			char entry[48];
			std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;", GetRValue(c), GetGValue(c), GetBValue(c));
			out += entry;
		}
		out += "}";
		out += body_;
		out += "}";
		return out;
	}

private:
	// Entries are only appended, so a number already written into the body stays valid.
	int face(const wchar_t *name) {
		for (size_t i = 0; i < faces_.size(); i++)
			if (faces_[i] == name) return int(i);
		faces_.emplace_back(name);
		return int(faces_.size() - 1);
	}
	int colour(COLORREF c) {
		for (size_t i = 0; i < colours_.size(); i++)
			if (colours_[i] == c) return int(i + 1);
		colours_.push_back(c);
		return int(colours_.size());
	}

	CHARFORMAT2W base_;
	std::vector<std::wstring> faces_;
	std::vector<COLORREF> colours_;
	std::string body_;
};

tm local_of(const BufferLine &line) { return buffer_localtime(static_cast<long long>(line.when / 1000)); }

bool same_day(const tm &a, const tm &b) {
	return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

struct Layout {
	RtfWriter &out;
	bool at_start = true;

	// The break goes before a line, not after it, so the document does not end in an empty
	// paragraph.
	std::wstring leading(const std::wstring &text) {
		std::wstring result = at_start ? text : L"\n" + text;
		at_start = false;
		return result;
	}
	void date(const tm &previous, const tm &current) {
		// An unknown time yields no date line.
		if (!buffer_time_known(current) || same_day(previous, current)) return;
		CHARFORMAT2W format = default_charformat();
		format.dwEffects |= CFE_BOLD;
		std::wstring text = buffer_format_time(L"%x", current);
		if (text.empty()) text = buffer_format_time(L"%Y-%m-%d", current);
		out.element(format, leading(text));
	}
};

}  // namespace

std::string rtf_document(const Buffer &buffer, const CHARFORMAT2W &base) {
	RtfWriter out(base);
	Layout layout{out};
	// Index of the first unread line: 10 lines with 2 new and 1 new unimportant give 7. With
	// nothing new it equals the line count, which the loop never reaches, so no marker is written.
	const uint64_t unread_start =
		uint64_t(buffer.lines.size()) - buffer.new_messages - buffer.new_unimportant_messages;
	for (size_t i = 0; i < buffer.lines.size(); i++) {
		const BufferLine &line = buffer.lines[i];
		// Tested before hidden lines are skipped, so the marker appears even if the first unread
		// line is hidden.
		if (i == unread_start) {
			CHARFORMAT2W format = default_charformat();
			format.dwEffects &= ~CFE_AUTOCOLOR;
			format.crTextColor = RGB(255, 95, 0);
			out.element(format, layout.leading(L"---"));
		}
		if (line.is_unimportant && buffer.hide_unimportant) continue;

		tm current = local_of(line);
		// The first line is compared with today, so a buffer that starts today opens without a
		// date.
		layout.date(i ? local_of(buffer.lines[i - 1]) : buffer_localtime(_time64(nullptr)), current);
		CHARFORMAT2W format = default_charformat();
		format.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
		format.crTextColor = RGB(187, 187, 187);
		format.crBackColor = RGB(248, 248, 248);
		std::wstring clock = buffer_format_time(L"%H:%M:%S", current);
		out.element(format, layout.leading(clock.empty() ? L"??:??:??" : clock));
		out.element(default_charformat(), L" ");

		const wchar_t *prefix = L"";
		COLORREF colour = 0;
		bool coloured = true;
		// Each prefix is four characters wide, which in the fixed-width font below keeps the texts
		// aligned.
		switch (line.rendition) {
		case Relay::Rendition::INDENT: prefix = L"    "; coloured = false; break;
		case Relay::Rendition::STATUS: prefix = L" -  "; coloured = false; break;
		case Relay::Rendition::ERROR: prefix = L"=!= "; colour = RGB(255, 0, 0); break;
		case Relay::Rendition::JOIN: prefix = L"\u2014\u2014> "; colour = RGB(0, 136, 0); break;
		case Relay::Rendition::PART: prefix = L"<\u2014\u2014 "; colour = RGB(136, 0, 0); break;
		case Relay::Rendition::ACTION: prefix = L" *  "; colour = RGB(136, 0, 0); break;
		default: break;
		}
		// Leaked lines turn grey whatever their rendition, including those whose prefix otherwise
		// keeps the automatic colour.
		if (line.leaked) {
			coloured = true;
			colour = GetSysColor(COLOR_GRAYTEXT);
		}
		if (*prefix) {
			CHARFORMAT2W format = default_charformat();
			wcscpy_s(format.szFaceName, LF_FACESIZE, L"Courier New");
			format.dwEffects |= CFE_BOLD;
			if (coloured) {
				format.dwEffects &= ~CFE_AUTOCOLOR;
				format.crTextColor = colour;
			}
			out.element(format, prefix);
		}
		for (const BufferLineItem &item : line.items) {
			CHARFORMAT2W format = view_charformat(item);
			if (line.leaked) {
				format.dwEffects = (format.dwEffects & ~CFE_AUTOCOLOR) | CFE_AUTOBACKCOLOR;
				format.crTextColor = GetSysColor(COLOR_GRAYTEXT);
			}
			out.element(format, item.text.str());
		}
	}
	// Adds today's date at the end when the last line is from another day.
	if (!buffer.lines.empty()) layout.date(local_of(buffer.lines.back()), buffer_localtime(_time64(nullptr)));
	return out.document();
}
