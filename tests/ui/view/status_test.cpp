// The surfaces around the buffer view: topic, prompt, status line and the drawing of the buffer list.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/view/view_support.h"
#include "ui/shell/window_text.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/dpi.h"
#include "ui/shell/glyphs.h"
#include "ui/view/buffer_list.h"
#include "ui/view/status_line.h"
#include "ui/view/topic.h"
#include "ui/view/run_formats.h"

namespace {

using State = Relay::ServerState;


// The tests fill mirror or scroll the view, call a refresh function where needed, and read the
// label's text back from its window.
class StatusTest : public ViewFixture {
protected:
	// The arrow chosen for the status label's font when the fixture made it.
	const std::wstring arrow = status_arrow();

	// Returns the new element itself for the test to fill in. A test that adds several buffers
	// takes its lasting reference afterwards, so it holds even if the container moves its elements
	// as it grows.
	Buffer &add_buffer(const std::wstring &name) {
		mirror.buffers.emplace_back();
		mirror.buffers.back().name = name;
		return mirror.buffers.back();
	}
};

TEST_F(StatusTest, ServerStateWords) {
	struct Case {
		// An int, so that numbers with no word can be tried too: 0, 6, -1 and 127 must give an
		// empty string.
		int state;
		const wchar_t *word;
	} cases[] = {
		{1, L"disconnected"}, {2, L"connecting"}, {3, L"connected"}, {4, L"registered"}, {5, L"disconnecting"},
		{0, L""}, {6, L""}, {-1, L""}, {127, L""},
	};
	for (const Case &c : cases) EXPECT_EQ(server_state_to_string(State(c.state)), c.word) << "state " << c.state;
}

TEST_F(StatusTest, PromptShowsTheNicknameAndModesOrHowFarTheServerGot) {
	// "nick" with modes "iw" gives "nick(iw)", and empty modes drop the brackets. With neither,
	// the state's word goes in brackets, so state 0, whose word is empty, gives "()".
	struct Case {
		const char *name;
		bool current;  // whether buffer_current names an existing buffer
		bool server;   // whether the buffer's server is known
		int state;
		const wchar_t *user, *modes;
		const wchar_t *prompt;
	} cases[] = {
		{"no current buffer", false, true, 4, L"nick", L"iw", L"Synchronizing..."},
		{"registered with modes", true, true, 4, L"nick", L"iw", L"nick(iw)"},
		{"registered without modes", true, true, 4, L"nick", L"", L"nick"},
		{"modes without a nickname", true, true, 4, L"", L"iw", L"(iw)"},
		{"registered, neither", true, true, 4, L"", L"", L"(registered)"},
		{"connecting", true, true, 2, L"", L"", L"(connecting)"},
		{"connected", true, true, 3, L"", L"", L"(connected)"},
		{"disconnected", true, true, 1, L"", L"", L"(disconnected)"},
		{"disconnecting", true, true, 5, L"", L"", L"(disconnecting)"},
		{"no state yet", true, true, 0, L"", L"", L"()"},
		{"server unknown", true, false, 4, L"nick", L"iw", L""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		mirror.buffers.clear();
		mirror.servers.clear();
		add_buffer(L"chan").server_name = L"net";
		mirror.buffer_current = c.current ? L"chan" : L"gone";
		if (c.server) mirror.servers[L"net"] = Server{State(c.state), c.user, c.modes};
		// The case with an unknown server expects an empty label, which an untouched label might
		// also show. The old text makes sure that refresh_prompt really wrote.
		SetWindowTextW(g.prompt_label, L"stale");
		refresh_prompt();
		EXPECT_EQ(window_get_text(g.prompt_label), c.prompt);
	}
}

// Both servers are registered with different nicknames, so a prompt taken from the first server,
// or the first buffer, would read "first".
TEST_F(StatusTest, PromptFollowsTheCurrentBuffersOwnServer) {
	add_buffer(L"a").server_name = L"one";
	add_buffer(L"b").server_name = L"two";
	mirror.servers[L"one"] = Server{State::REGISTERED, L"first", L""};
	mirror.servers[L"two"] = Server{State::REGISTERED, L"second", L"o"};
	mirror.buffer_current = L"b";
	refresh_prompt();
	EXPECT_EQ(window_get_text(g.prompt_label), L"second(o)");
}

// Counts the texts given to a label.
LRESULT CALLBACK count_settext(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
	// data carries the address of the test's counter. The message is passed on, so the label still
	// takes the text.
	if (msg == WM_SETTEXT) ++*reinterpret_cast<int *>(data);
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}

TEST_F(StatusTest, StatusLineNamesTheBufferItsModesAndWhetherItHides) {
	add_buffer(L"#chan");
	add_buffer(L"plain");
	Buffer &chan = mirror.buffers[0];
	// The view needs enough lines to scroll; the ASSERT in the loop stops the test if a page up
	// does not leave the bottom. The time is in milliseconds, from a clock that counts seconds.
	show_long_buffer(chan, uint64_t(_time64(nullptr)) * 1000);
	struct Case {
		const wchar_t *current;
		const wchar_t *modes;
		bool hide;
		bool scrolled_up;
		std::wstring status;
	} cases[] = {
		{L"#chan", L"nt", true, false, L"#chan(+nt)<H>"},
		{L"#chan", L"nt", true, true, arrow + L"#chan(+nt)<H>"},
		{L"#chan", L"", true, false, L"#chan<H>"},
		{L"#chan", L"nt", false, false, L"#chan(+nt)"},
		{L"#chan", L"", false, true, arrow + L"#chan"},
		{L"plain", L"", false, false, L"plain"},
		// A name without a buffer still shows; there are no modes to add.
		{L"gone", L"nt", true, false, L"gone"},
		{L"", L"nt", true, true, arrow},
		{L"", L"nt", true, false, L""},
	};
	for (const Case &c : cases) {
		// chan gets the case's modes and hiding even when another buffer is current. "gone" with
		// "nt" must then show neither "(+nt)" nor "<H>", which proves that both come from the
		// current buffer.
		chan.modes = c.modes;
		chan.hide_unimportant = c.hide;
		mirror.buffer_current = c.current;
		if (c.scrolled_up)
			SendMessageW(g.buffer_view, EM_SCROLL, SB_PAGEUP, 0);
		else
			buffer_scroll_to_bottom();
		ASSERT_EQ(buffer_at_bottom(), !c.scrolled_up);
		refresh_status();
		EXPECT_EQ(window_get_text(g.status_label), c.status);
	}
}

TEST_F(StatusTest, StatusLineIsSetOnlyWhenItsTextChanges) {
	add_buffer(L"#chan");
	mirror.buffer_current = L"#chan";
	int settexts = 0;
	// The counter lives on this test's stack, so the subclass has to come off again before the
	// test returns, with the same procedure and id.
	SetWindowSubclass(g.status_label, count_settext, 1, DWORD_PTR(&settexts));
	refresh_status();
	EXPECT_EQ(settexts, 1);
	refresh_status();
	EXPECT_EQ(settexts, 1) << "the same text was set again";
	mirror.buffers[0].hide_unimportant = true;
	refresh_status();
	EXPECT_EQ(settexts, 2);
	EXPECT_EQ(window_get_text(g.status_label), L"#chan<H>");
	RemoveWindowSubclass(g.status_label, count_settext, 1);
}

TEST_F(StatusTest, ScrollingTheViewTogglesTheArrow) {
	Buffer &chan = add_buffer(L"#chan");
	show_long_buffer(chan, uint64_t(_time64(nullptr)) * 1000, 150);
	refresh_status();
	ASSERT_EQ(window_get_text(g.status_label), L"#chan");

	int settexts = 0;
	SetWindowSubclass(g.status_label, count_settext, 1, DWORD_PTR(&settexts));
	// The count is a running total. It goes up only when the view leaves its bottom or comes back
	// to it: top makes 1, line and page down in the middle add nothing, bottom makes 2.
	struct Step {
		WPARAM scroll;
		std::wstring status;
		int settexts;
	} steps[] = {
		{SB_TOP, arrow + L"#chan", 1},
		{SB_LINEDOWN, arrow + L"#chan", 1},  // within the middle: the label is left alone
		{SB_PAGEDOWN, arrow + L"#chan", 1},
		{SB_BOTTOM, L"#chan", 2},
		{SB_LINEUP, arrow + L"#chan", 3},
		{SB_BOTTOM, L"#chan", 4},
	};
	for (const Step &step : steps) {
		// The view's own scroll messages, as the scroll bar sends them.
		SendMessageW(g.buffer_view, WM_VSCROLL, step.scroll, 0);
		pump();
		EXPECT_EQ(window_get_text(g.status_label), step.status) << "after scroll code " << step.scroll;
		EXPECT_EQ(settexts, step.settexts) << "after scroll code " << step.scroll;
	}
	RemoveWindowSubclass(g.status_label, count_settext, 1);
}

// The fonts a test pretends to have, and which font was asked about.
struct FakeFonts {
	std::vector<char32_t> glyphs;
	// One entry for each query, so a test can tell both which font was asked and that none was.
	std::vector<HFONT> asked;
} fake_fonts;

bool fake_font_has_glyph(HFONT font, char32_t code_point) {
	fake_fonts.asked.push_back(font);
	for (char32_t glyph : fake_fonts.glyphs)
		if (glyph == code_point)
			return true;
	return false;
}

// The arrow is chosen when the fonts are made (here for a new DPI), not on each refresh.
TEST_F(StatusTest, TheArrowIsOneTheStatusFontCanDraw) {
	Buffer &chan = add_buffer(L"#chan");
	show_long_buffer(chan, uint64_t(_time64(nullptr)) * 1000, 150);
	SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	pump();
	ASSERT_FALSE(buffer_at_bottom());

	// The order of preference is U+1F847, U+2193, U+25BC, and with none of them the first is taken
	// anyway. U+1F847 lies beyond 16 bits: less 0x10000 it is 0xF847, whose upper ten bits give
	// 0xD83E and lower ten 0xDC47.
	struct Case {
		const char *name;
		std::vector<char32_t> glyphs;
		std::wstring arrow;
	} cases[] = {
		{"every arrow", {0x1F847, 0x2193, 0x25BC}, L"\xD83E\xDC47 "},
		{"no heavy arrow", {0x2193, 0x25BC}, L"\x2193 "},
		{"only the triangle", {0x25BC}, L"\x25BC "},
		{"only the heavy arrow", {0x1F847}, L"\xD83E\xDC47 "},
		{"none of them", {}, L"\xD83E\xDC47 "},
	};
	bool (*saved)(HFONT, char32_t) = status_font_has_glyph;
	status_font_has_glyph = fake_font_has_glyph;
	RECT window = {};
	GetWindowRect(g.main_window, &window);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		fake_fonts = FakeFonts{c.glyphs, {}};
		SendMessageW(g.main_window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&window));
		pump();
		// Without this the loop after it would pass on an empty list, having checked nothing.
		ASSERT_FALSE(fake_fonts.asked.empty());
		for (HFONT font : fake_fonts.asked)
			EXPECT_EQ(font, g.font_normal) << "the status label's font was asked";
		EXPECT_EQ(status_arrow(), c.arrow);

		// The view's new font may have moved it; from its end to its top again.
		fake_fonts.asked.clear();
		// Going through the bottom makes the label lose the arrow and take it again, so its text
		// is set with the arrow chosen for this case.
		SendMessageW(g.buffer_view, WM_VSCROLL, SB_BOTTOM, 0);
		SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
		pump();
		EXPECT_EQ(window_get_text(g.status_label), c.arrow + L"#chan");
		EXPECT_TRUE(fake_fonts.asked.empty()) << "scrolling asks the font nothing";
	}
	// The real lookup goes back first; status_font_changed then chooses the arrow again with it.
	// In the other order the choice would still come from the fake fonts.
	status_font_has_glyph = saved;
	status_font_changed(g.font_normal);
}

// A character map with one subtable of the given format and encoding, its groups of three numbers
// (first code point, last code point, glyph) stored big-endian as fonts store them.
std::vector<uint8_t> cmap(uint16_t format, uint16_t platform, uint16_t encoding,
	const std::vector<std::vector<uint32_t>> &groups) {
	std::vector<uint8_t> bytes;
	auto u16 = [&](uint32_t v) {
		// High byte first; uint8_t drops all but the lowest eight bits. u32 builds on this by
		// writing its upper half first, so 0x1F847 becomes 00 01 F8 47.
		bytes.push_back(uint8_t(v >> 8));
		bytes.push_back(uint8_t(v));
	};
	auto u32 = [&](uint32_t v) {
		u16(v >> 16);
		u16(v & 0xFFFF);
	};
	// The header takes 4 bytes and the one record 8, so the subtable starts at 12. The subtable's
	// own head is 16 bytes, and each group adds 12: two groups make a stated length of 40 and a
	// table of 52 bytes.
	u16(0), u16(1);                       // version, one subtable
	u16(platform), u16(encoding), u32(12);  // its record: right after
	u16(format), u16(0), u32(uint32_t(16 + 12 * groups.size())), u32(0), u32(uint32_t(groups.size()));
	for (const auto &group : groups)
		for (uint32_t v : group)
			u32(v);
	return bytes;
}

TEST(Glyphs, TheCharacterMapBeyondTheBasicPlane) {
	// In format 12 a group maps its code points in step: 0x1F847 is seven past 0x1F840, so its
	// glyph is 100 + 7 = 107.
	const std::vector<std::vector<uint32_t>> arrows = {{0x1F800, 0x1F80B, 40}, {0x1F840, 0x1F847, 100}};
	const std::vector<uint8_t> full = cmap(12, 3, 10, arrows);
	std::vector<uint8_t> cut = full;
	// Takes off the last group's glyph number. The stated length is still 40, but only 36 bytes of
	// the subtable are left.
	cut.resize(cut.size() - 4);
	std::vector<uint8_t> too_many_groups = full;
	// The group count is at bytes 12 to 15 of the subtable, and its lowest byte comes last. Saying
	// 3 instead of 2 needs 16 + 36 = 52 bytes where 40 are there.
	too_many_groups[12 + 15] = 3;
	struct Case {
		const char *name;
		std::vector<uint8_t> table;
		char32_t code_point;
		bool has;
	} cases[] = {
		{"in the second group", full, 0x1F847, true},
		{"first of a group", full, 0x1F800, true},
		{"between the groups", full, 0x1F820, false},
		{"past the last group", full, 0x1F848, false},
		{"the full repertoire under Unicode's own platform", cmap(12, 0, 4, arrows), 0x1F847, true},
		{"one glyph for a whole group", cmap(13, 3, 10, {{0x1F840, 0x1F84F, 7}}), 0x1F847, true},
		{"mapped to the missing glyph", cmap(12, 3, 10, {{0x1F847, 0x1F847, 0}}), 0x1F847, false},
		{"only the basic plane's encoding", cmap(12, 3, 1, arrows), 0x1F847, false},
		{"a format without the planes beyond", cmap(4, 3, 10, arrows), 0x1F847, false},
		{"cut short", cut, 0x1F847, false},
		{"more groups than it holds", too_many_groups, 0x1F847, false},
		{"empty", {}, 0x1F847, false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(cmap_has_glyph(c.table.data(), c.table.size(), c.code_point), c.has) << c.name;
}

// The real fonts: what the status label's font has and lacks, in the basic plane and beyond it.
TEST_F(StatusTest, TheFontsOwnGlyphs) {
	EXPECT_TRUE(font_has_glyph(g.font_normal, U'A'));
	EXPECT_FALSE(font_has_glyph(g.font_normal, 0x0378)) << "a code point nothing is assigned to";
	EXPECT_FALSE(font_has_glyph(g.font_normal, 0x10FFFD)) << "the last plane's private use";
	EXPECT_FALSE(font_has_glyph(g.font_normal, 0xD83E)) << "half a surrogate pair is no character";
	// The arrow chosen at start-up is one the font can draw, unless it has none of them.
	const std::wstring chosen = status_arrow();
	// chosen[0] is one UTF-16 unit. 0xD83E is the first half of the pair for U+1F847; the other
	// two arrows fit in one unit and are their own code points.
	const char32_t code_point = chosen[0] == 0xD83E ? 0x1F847 : chosen[0];
	const bool any = font_has_glyph(g.font_normal, 0x1F847) || font_has_glyph(g.font_normal, 0x2193) ||
		font_has_glyph(g.font_normal, 0x25BC);
	// Both sides are false when the font has none of the three, as the arrow taken in that case
	// cannot be drawn either.
	EXPECT_EQ(font_has_glyph(g.font_normal, code_point), any) << "chosen: " << int(code_point);
}

TEST_F(StatusTest, TopicIsReplacedByTheRunsInTheirFormats) {
	RunFormat bold;
	bold.bold = true;
	bold.foreground = RGB(0, 100, 0);
	const CHARFORMAT2W plain = default_charformat();
	SetWindowTextW(g.topic_view, L"the old topic");
	refresh_topic(make_runs({make_run(L"Welcome", bold), make_run(L" to the channel")}));
	EXPECT_EQ(view_text(g.topic_view), L"Welcome to the channel");
	Look welcome = look_of(plain);
	welcome.bold = true;
	welcome.text = RGB(0, 100, 0);
	expect_element(g.topic_view, 0, L"Welcome", welcome);
	// "Welcome" fills positions 0 to 6, so the second run starts at 7 with its space, and the bold
	// and the green must have ended there.
	expect_element(g.topic_view, 7, L" to the channel", look_of(plain));

	refresh_topic({});
	EXPECT_EQ(view_text(g.topic_view), L"");
}

TEST_F(StatusTest, RefreshingTheListRepaintsAllOfIt) {
	add_buffer(L"a");
	SendMessageW(g.buffer_list, LB_SETCOUNT, 1, 0);
	// Paints what LB_SETCOUNT left to paint. Only with an empty update region can the later
	// rectangle be put down to refresh_buffer_list.
	UpdateWindow(g.buffer_list);
	RECT update = {};
	ASSERT_FALSE(GetUpdateRect(g.buffer_list, &update, FALSE));
	refresh_buffer_list();
	RECT client = {};
	GetClientRect(g.buffer_list, &client);
	ASSERT_TRUE(GetUpdateRect(g.buffer_list, &update, FALSE));
	EXPECT_TRUE(EqualRect(&update, &client));
}

// Held while a burst is processed, the list takes the buffers added meanwhile without painting; released,
// it is shown again with all of them and repainted whole, and from then on every refresh repaints.
TEST_F(StatusTest, AHeldListIsRepaintedOnceWhenReleased) {
	add_buffer(L"a");
	SendMessageW(g.buffer_list, LB_SETCOUNT, 1, 0);
	UpdateWindow(g.buffer_list);
	buffer_list_hold();
	for (const wchar_t *name : {L"b", L"c"}) {
		add_buffer(name);
		SendMessageW(g.buffer_list, LB_ADDSTRING, 0, 0);
		refresh_buffer_list();
	}
	RECT update = {};
	EXPECT_FALSE(GetUpdateRect(g.buffer_list, &update, FALSE)) << "repainted while held";
	buffer_list_release();
	EXPECT_TRUE(IsWindowVisible(g.buffer_list));
	EXPECT_EQ(SendMessageW(g.buffer_list, LB_GETCOUNT, 0, 0), 3);
	RECT client = {};
	GetClientRect(g.buffer_list, &client);
	ASSERT_TRUE(GetUpdateRect(g.buffer_list, &update, FALSE));
	EXPECT_TRUE(EqualRect(&update, &client));

	// A release with no hold before it must not switch refreshing off. UpdateWindow then clears
	// anything it left to paint, so the last check sees only the refresh.
	buffer_list_release();
	UpdateWindow(g.buffer_list);
	ASSERT_FALSE(GetUpdateRect(g.buffer_list, &update, FALSE));
	refresh_buffer_list();
	EXPECT_TRUE(GetUpdateRect(g.buffer_list, &update, FALSE));
}

// A bitmap in memory to draw list items on, and to compare them pixel by pixel.
struct Canvas {
	HDC dc = nullptr;
	HBITMAP bitmap = nullptr;
	HGDIOBJ old_bitmap = nullptr;
	uint32_t *pixels = nullptr;
	int width, height;

	Canvas(int width, int height) : width(width), height(height) {
		BITMAPINFO info = {};
		info.bmiHeader.biSize = sizeof info.bmiHeader;
		info.bmiHeader.biWidth = width;
		// A negative height stores the top row first. With 32 bits a pixel the rows have no
		// padding, so width * height * 4 covers the whole image.
		info.bmiHeader.biHeight = -height;
		info.bmiHeader.biPlanes = 1;
		info.bmiHeader.biBitCount = 32;
		dc = CreateCompatibleDC(nullptr);
		void *bits = nullptr;
		bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
		pixels = static_cast<uint32_t *>(bits);
		old_bitmap = SelectObject(dc, bitmap);
		// Something the item must paint over entirely.
		std::memset(pixels, 0x5A, size_t(width) * size_t(height) * 4);
	}
	~Canvas() {
		// The bitmap has to be out of the device context before it is deleted, as GDI does not
		// delete a selected one.
		SelectObject(dc, old_bitmap);
		DeleteObject(bitmap);
		DeleteDC(dc);
	}
	bool same_as(const Canvas &other) const {
		// GDI may batch drawing calls; the memory is only sure to be up to date after the flush.
		GdiFlush();
		return std::memcmp(pixels, other.pixels, size_t(width) * size_t(height) * 4) == 0;
	}
	bool has(COLORREF colour) const {
		GdiFlush();
		// COLORREF keeps red in the lowest byte, the bitmap has blue there. RGB(255, 95, 0) is
		// 0x005FFF as a COLORREF and 0xFF5F00 as a pixel.
		uint32_t pixel = uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
		for (int i = 0; i < width * height; i++)
			if ((pixels[i] & 0xFFFFFF) == pixel) return true;
		return false;
	}
};

// The item as it should look: drawn here the way an owner-drawn list item is drawn.
void draw_expected(Canvas &canvas, const RECT &rect, const std::wstring &text, HFONT font, COLORREF text_colour,
	COLORREF background, bool focus) {
	HGDIOBJ old = SelectObject(canvas.dc, font);
	SetTextColor(canvas.dc, text_colour);
	SetBkColor(canvas.dc, background);
	// ETO_OPAQUE fills the whole rectangle, even with an empty text, so an item that does not
	// exist is still expected to get its background.
	ExtTextOutW(canvas.dc, rect.left + 2, rect.top, ETO_CLIPPED | ETO_OPAQUE, &rect, text.c_str(), UINT(text.size()),
		nullptr);
	SelectObject(canvas.dc, old);
	// Drawn last, as it inverts the pixels it covers, and the fill would wipe it out.
	if (focus) DrawFocusRect(canvas.dc, &rect);
}

TEST_F(StatusTest, ListItemsShowNameCountBoldnessAndColours) {
	ASSERT_NE(g.font_bold, g.font_normal) << "the fonts must differ for this test to see boldness";
	for (const wchar_t *name : {L"alpha", L"beta", L"gamma", L"delta", L"eps"}) add_buffer(name);
	mirror.buffers[0].new_messages = 7;  // current: never a count
	mirror.buffers[1].new_messages = 3;
	mirror.buffers[1].new_unimportant_messages = 5;
	mirror.buffers[2].highlighted = true;
	mirror.buffers[3].new_unimportant_messages = 4;  // unimportant lines are not counted in the list
	mirror.buffers[4].new_messages = 12;
	mirror.buffers[4].highlighted = true;
	mirror.buffer_current = L"alpha";

	const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), window = GetSysColor(COLOR_WINDOW);
	const COLORREF selected_text = GetSysColor(COLOR_HIGHLIGHTTEXT), selected = GetSysColor(COLOR_HIGHLIGHT);
	const COLORREF grey = GetSysColor(COLOR_GRAYTEXT), marked = RGB(255, 95, 0);
	const HFONT normal = g.font_normal, bold = g.font_bold;
	// The count makes the name bold and takes in new_messages alone: beta has 3 new and 5
	// unimportant and reads "beta (3)". A highlight keeps its own text colour over selected and
	// disabled. Items -1 and 5 name no buffer and are drawn empty.
	struct Case {
		UINT id;
		UINT state;
		std::wstring text;
		HFONT font;
		COLORREF text_colour, background;
	} cases[] = {
		{0, 0, L"alpha", normal, text, window},
		{1, 0, L"beta (3)", bold, text, window},
		{1, ODS_SELECTED, L"beta (3)", bold, selected_text, selected},
		{1, ODS_DISABLED, L"beta (3)", bold, grey, window},
		{2, 0, L"gamma", normal, marked, window},
		{2, ODS_SELECTED, L"gamma", normal, marked, selected},
		{2, ODS_DISABLED, L"gamma", normal, marked, window},
		{3, 0, L"delta", normal, text, window},
		{3, ODS_FOCUS, L"delta", normal, text, window},
		{3, ODS_SELECTED | ODS_FOCUS, L"delta", normal, selected_text, selected},
		{4, ODS_SELECTED, L"eps (12)", bold, marked, selected},
		{UINT(-1), ODS_FOCUS, L"", normal, text, window},
		{5, 0, L"", normal, text, window},
	};

	// The item's rectangle leaves out 2 rows above and below, which makes it exactly font_height
	// tall.
	const int width = 150, height = g.font_height + 4;
	{
		// The comparison below can only tell the fonts apart if they draw differently.
		Canvas a(width, height), b(width, height);
		RECT rect = {0, 0, width, height};
		draw_expected(a, rect, L"beta (3)", normal, text, window, false);
		draw_expected(b, rect, L"beta (3)", bold, text, window, false);
		ASSERT_FALSE(a.same_as(b));
	}

	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "item " << int(c.id) << " state " << c.state);
		// Both start with the same fill, so the rows outside the rectangle compare equal only if
		// the item paints nothing there.
		Canvas drawn(width, height), expected(width, height);
		RECT rect = {0, 2, width, height - 2};  // not at the origin, so the offsets must be right
		// The list's device context comes with its font and colours; they must be left as they were.
		SelectObject(drawn.dc, normal);
		SelectObject(expected.dc, normal);
		SetTextColor(drawn.dc, RGB(1, 2, 3));
		SetBkColor(drawn.dc, RGB(4, 5, 6));

		DRAWITEMSTRUCT item = {};
		item.CtlType = ODT_LISTBOX;
		item.itemID = c.id;
		item.itemAction = ODA_DRAWENTIRE;
		item.itemState = c.state;
		item.hwndItem = g.buffer_list;
		item.hDC = drawn.dc;
		item.rcItem = rect;
		process_bufferlist_drawitem(&item);

		draw_expected(expected, rect, c.text, c.font, c.text_colour, c.background, (c.state & ODS_FOCUS) != 0);
		EXPECT_TRUE(drawn.same_as(expected)) << "the item is not drawn as expected";
		EXPECT_TRUE(drawn.has(c.background));
		if (!c.text.empty()) {
			EXPECT_TRUE(drawn.has(c.text_colour)) << "no pixel in the text colour";
		}
		EXPECT_EQ(GetCurrentObject(drawn.dc, OBJ_FONT), HGDIOBJ(normal)) << "font not restored";
		EXPECT_EQ(GetTextColor(drawn.dc), RGB(1, 2, 3)) << "text colour not restored";
		EXPECT_EQ(GetBkColor(drawn.dc), RGB(4, 5, 6)) << "background colour not restored";
	}
}

}  // namespace
