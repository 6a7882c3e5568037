/*
 * Reads a rich-text control back through window messages and turns what it reports into values
 * that gtest can compare and print. view_text() gives the text and format_at() the raw format of
 * one character; look_of() reduces that to a Look, and expect_element() ties the three together.
 * The rest prepares input: fixed locale and date settings, times in local and printed form, line
 * events, a filled buffer and a key press.
 */
#include "tests/ui/view/view_support.h"

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <sstream>

#include "ui/view/buffer_view.h"

// The colours are optionals: two automatic ones are equal, and an automatic one differs from any
// explicit colour, black included.
bool Look::operator==(const Look &other) const {
	return bold == other.bold && italic == other.italic && underline == other.underline &&
		strikeout == other.strikeout && face == other.face && text == other.text && back == other.back;
}

static void print_colour(std::ostream &out, const std::optional<COLORREF> &colour) {
	if (!colour) {
		out << "auto";
		return;
	}
	out << "rgb(" << int(GetRValue(*colour)) << "," << int(GetGValue(*colour)) << "," << int(GetBValue(*colour))
		<< ")";
}

std::ostream &operator<<(std::ostream &out, const Look &look) {
	out << "{";
	if (look.bold) out << "bold ";
	if (look.italic) out << "italic ";
	if (look.underline) out << "underline ";
	if (look.strikeout) out << "strikeout ";
	out << "face \"";
	// Characters outside ASCII print as a question mark, so two faces that differ only there look
	// the same in a failure message although they compare unequal.
	for (wchar_t c : look.face) out << char(c < 128 ? c : '?');
	out << "\" text ";
	print_colour(out, look.text);
	out << " back ";
	print_colour(out, look.back);
	return out << "}";
}

Look look_of(const CHARFORMAT2W &format) {
	Look look;
	look.bold = (format.dwEffects & CFE_BOLD) != 0;
	look.italic = (format.dwEffects & CFE_ITALIC) != 0;
	look.underline = (format.dwEffects & CFE_UNDERLINE) != 0;
	look.strikeout = (format.dwEffects & CFE_STRIKEOUT) != 0;
	look.face = format.szFaceName;
	// Under its automatic flag the colour member carries no meaning, so the optional stays empty
	// instead of picking up a stray value.
	if (!(format.dwEffects & CFE_AUTOCOLOR)) look.text = format.crTextColor;
	if (!(format.dwEffects & CFE_AUTOBACKCOLOR)) look.back = format.crBackColor;
	return look;
}

void ViewFixture::SetUp() {
	AppFixture::SetUp();
	// Dates in the "C" locale have a fixed form; the time zone comes from TZ in the environment.
	setlocale(LC_ALL, "C");
	_tzset();
	buffer_date_format = L"%x";
}

void ViewFixture::TearDown() {
	// The format is a global that a test may change; putting it back keeps the change out of the
	// next test.
	buffer_date_format = L"%x";
	AppFixture::TearDown();
}

std::wstring view_text(HWND view) {
	GETTEXTLENGTHEX length_query = {GTL_NUMCHARS | GTL_PRECISE, 1200};
	LONG length = LONG(SendMessageW(view, EM_GETTEXTLENGTHEX, WPARAM(&length_query), 0));
	// One more than the length, because the control also writes a terminating null. The count it
	// returns leaves that null out, and the resize below cuts it off.
	std::wstring text(size_t(length) + 1, L'\0');
	TEXTRANGEW range = {{0, length}, &text[0]};
	LONG got = LONG(SendMessageW(view, EM_GETTEXTRANGE, 0, LPARAM(&range)));
	text.resize(size_t(got));
	// The control ends a paragraph with a single carriage return, so this swaps one character for
	// one and positions stay valid.
	for (wchar_t &c : text)
		if (c == L'\r') c = L'\n';
	return text;
}

std::wstring top_left() {
	RECT rect = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
	// One pixel inside the formatting rectangle, so that the point falls on text rather than on
	// its border.
	POINTL corner = {rect.left + 1, rect.top + 1};
	const LONG at = LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
	const std::wstring all = view_text(g.buffer_view);
	if (at < 0 || size_t(at) >= all.size()) return L"";
	// Without a later newline find() gives npos; less the start that is still longer than the
	// rest, and substr() stops at the end.
	return all.substr(size_t(at), all.find(L'\n', size_t(at)) - size_t(at));
}

std::string describe_format(const CHARFORMAT2W &f) {
	std::ostringstream out;
	out << std::hex << "mask " << f.dwMask << " effects " << f.dwEffects << std::dec << " height " << f.yHeight
		<< " offset " << f.yOffset << " charset " << int(f.bCharSet) << " pitch " << int(f.bPitchAndFamily)
		<< " weight " << f.wWeight << " spacing " << f.sSpacing << " lcid " << f.lcid << " style " << f.sStyle
		<< " kerning " << f.wKerning << " underline " << int(f.bUnderlineType) << " animation " << int(f.bAnimation)
		<< " author " << int(f.bRevAuthor) << std::hex;
	// The stream was left in hexadecimal above, so both colours print in that base.
	if (!(f.dwEffects & CFE_AUTOCOLOR)) out << " text " << f.crTextColor;
	if (!(f.dwEffects & CFE_AUTOBACKCOLOR)) out << " back " << f.crBackColor;
	out << " face \"";
	for (const wchar_t *c = f.szFaceName; *c && c < f.szFaceName + LF_FACESIZE; c++) out << char(*c < 128 ? *c : '?');
	out << "\"";
	return out.str();
}

CHARFORMAT2W format_at(HWND view, LONG position) {
	CHARRANGE range = {position, position + 1};
	// Reading a format goes through the selection, so this moves it; a test that cares about the
	// caret must set it again.
	SendMessageW(view, EM_EXSETSEL, 0, LPARAM(&range));
	CHARFORMAT2W format = {};
	// The control tells the CHARFORMAT versions apart by this size, so it has to be set before the
	// message.
	format.cbSize = sizeof format;
	SendMessageW(view, EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
	return format;
}

void expect_element(HWND view, LONG position, const std::wstring &text, const Look &look) {
	std::wstring all = view_text(view);
	// Stops here when the text is short, since substr() throws on a start past the end. It leaves
	// this function only; the calling test goes on.
	ASSERT_LE(size_t(position) + text.size(), all.size()) << "the view is too short for the element at " << position;
	EXPECT_EQ(all.substr(size_t(position), text.size()), text) << "at " << position;
	for (size_t i = 0; i < text.size(); i++) {
		// A paragraph mark shows nothing; what it looks like does not matter.
		if (text[i] == L'\n') continue;
		EXPECT_EQ(look_of(format_at(view, position + LONG(i))), look) << "character " << i << " of the element at "
			<< position;
	}
}

uint64_t local_ms(int year, int month, int day, int hour, int minute, int second) {
	tm local = {};
	// tm counts years from 1900 and months from 0: March 2024 is 124 and 2. The -1 below lets the
	// runtime work out whether daylight saving applies.
	local.tm_year = year - 1900;
	local.tm_mon = month - 1;
	local.tm_mday = day;
	local.tm_hour = hour;
	local.tm_min = minute;
	local.tm_sec = second;
	local.tm_isdst = -1;
	return uint64_t(_mktime64(&local)) * 1000;
}

static std::wstring format_ms(const wchar_t *format, uint64_t when) {
	// Whole seconds only: 1999 ms formats as second 1.
	__time64_t seconds = __time64_t(when / 1000);
	tm local = {};
	_localtime64_s(&local, &seconds);
	wchar_t text[64] = {};
	wcsftime(text, 64, format, &local);
	return text;
}

std::wstring clock_text(uint64_t when) { return format_ms(L"%H:%M:%S", when); }

std::wstring date_text(uint64_t when) {
	// The "C" locale's date, month/day/year in two digits each, spelt out here rather than formatted.
	__time64_t seconds = __time64_t(when / 1000);
	tm local = {};
	_localtime64_s(&local, &seconds);
	wchar_t text[16] = {};
	swprintf(text, 16, L"%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
	return text;
}

std::unique_ptr<Relay::EventData_BufferLine> make_event(const std::wstring &buffer, const std::wstring &text,
	uint64_t when, Relay::Rendition rendition) {
	auto event = std::make_unique<Relay::EventData_BufferLine>();
	event->buffer_name = buffer;
	event->rendition = rendition;
	event->when = when;
	auto item = std::make_unique<Relay::ItemData_Text>();
	item->text = text;
	event->items.push_back(std::move(item));
	return event;
}

void press_ctrl_end(HWND window) {
	BYTE saved[256] = {}, state[256] = {};
	GetKeyboardState(saved);
	std::copy(saved, saved + 256, state);
	// The high bit marks a key as down. The message is sent, not posted, so it has been handled by
	// the time the saved state returns.
	state[VK_CONTROL] = 0x80;
	SetKeyboardState(state);
	SendMessageW(window, WM_KEYDOWN, VK_END, 0);
	SetKeyboardState(saved);
}

void show_long_buffer(Buffer &buffer, uint64_t when, int count) {
	for (int i = 0; i < count; i++)
		buffer.lines.push_back(
			make_line(Relay::Rendition::BARE, when, {make_run(L"filler " + std::to_wstring(i))}));
	// The lines are stored and the buffer made current first, so one refresh shows them together.
	mirror.buffer_current = buffer.name;
	refresh_buffer(buffer);
}
