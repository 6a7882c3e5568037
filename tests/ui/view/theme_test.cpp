// The light and dark themes: which one each state of the system gives, the colours every surface then
// uses, the switch while the reader is scrolled up, and the wire's colours made readable in each.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/contrast.h"
#include "client/convert.h"
#include "tests/fixture/make_event.h"
#include "tests/fixture/stored_lines.h"
#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/input/find_bar.h"
#include "ui/view/buffer_list.h"
#include "ui/view/topic.h"
#include "ui/shell/theme.h"
#include "ui/view/run_formats.h"

namespace {

// What the system says, as the fakes below report it.
struct SystemState {
	const char *name;
	bool has_value;  // AppsUseLightTheme exists
	// 0 asks for dark and 1 for light, but it counts only where the value exists. The row "value
	// absent" carries a 0 as well and still expects the light theme.
	DWORD value;
	// Goes before the value: with high contrast on, even a 0 gives the light theme, which uses the
	// system's own colours.
	bool high_contrast;
	bool dark;  // the theme expected
};
std::ostream &operator<<(std::ostream &out, const SystemState &state) { return out << state.name; }

// The tests below pick rows by index: 0 is light, 1 is dark and 2 is dark with high contrast. A
// new row belongs at the end.
const SystemState kStates[] = {
	{"light", true, 1, false, false},
	{"dark", true, 0, false, true},
	{"dark with high contrast", true, 0, true, false},
	{"value absent", false, 0, false, false},
};

// Read by the fakes at each call, so a test changes what the system says by assigning to it. The
// program learns of the change only when a message makes it ask again.
SystemState fake_state = kStates[0];

struct CaptionCall {
	DWORD attribute;
	BOOL value;
};
// In the order of the calls, with the refused ones included.
std::vector<CaptionCall> caption_calls;
// The controls given a theme by name, and the name (empty for none).
std::vector<std::pair<HWND, std::wstring>> themed_controls;
// The attributes the fake caption refuses, as a system before Windows 10 2004 refuses 20.
std::set<DWORD> refused_attributes;

// The return value tells whether the setting exists; the number is filled in either way, so a
// caller that ignores the return value would see a 0 and go dark.
bool fake_light_theme(DWORD &value) {
	value = fake_state.value;
	return fake_state.has_value;
}
bool fake_high_contrast() { return fake_state.high_contrast; }
HRESULT WINAPI fake_caption(HWND, DWORD attribute, LPCVOID value, DWORD size) {
	// The attributes used here take a BOOL. A call with another size fails and is not recorded, so
	// it cannot satisfy a test.
	if (size != sizeof(BOOL)) return E_INVALIDARG;
	// Recorded before the refusal is looked up, so that a test can see the attempt that failed as
	// well as the one after it.
	caption_calls.push_back({attribute, *static_cast<const BOOL *>(value)});
	return refused_attributes.count(attribute) ? E_INVALIDARG : S_OK;
}

HRESULT WINAPI fake_window_theme(HWND window, LPCWSTR application, LPCWSTR) {
	// A null name takes a control's theme back to the default. It is kept as an empty string
	// because a std::wstring cannot be made from null.
	themed_controls.push_back({window, application ? application : L""});
	return S_OK;
}

uint64_t now_ms() {
	// Taken once and kept, so all lines made in one run carry the same time however long the tests
	// take.
	static const uint64_t start = uint64_t(_time64(nullptr)) * 1000;
	return start;
}

COLORREF brush_colour(HBRUSH brush) {
	LOGBRUSH description = {};
	// CLR_INVALID is no RGB value, so a null brush or a failed query cannot pass for an expected
	// colour.
	if (!brush || !GetObjectW(brush, sizeof description, &description)) return CLR_INVALID;
	return description.lbColor;
}

// A pixel of a child's client area as the screen shows it.
COLORREF pixel_of(HWND window, int x, int y) {
	// Paints what is pending first, or the pixel could still show the colours from before a
	// switch.
	UpdateWindow(window);
	POINT at = {x, y};
	ClientToScreen(window, &at);
	// The pixel is read from the screen and not from the window, so the window has to be visible
	// at that point with nothing covering it.
	HDC screen = GetDC(nullptr);
	const COLORREF colour = GetPixel(screen, at.x, at.y);
	ReleaseDC(nullptr, screen);
	return colour;
}

// What a WM_CTLCOLOR* answer sets: the brush's colour and the DC's text and background colours.
struct ControlColours {
	COLORREF brush, text, back;
	bool operator==(const ControlColours &other) const {
		return brush == other.brush && text == other.text && back == other.back;
	}
};
std::ostream &operator<<(std::ostream &out, const ControlColours &c) {
	return out << std::hex << "brush " << c.brush << ", text " << c.text << ", back " << c.back;
}

// Asks the main window as a control does before it paints itself, or with by_default the system's
// own procedure. The device context starts with two odd colours, so a handler that leaves one
// unset is noticed. In the light theme both ways start from the same colours, and equal answers
// mean the program changed nothing.
ControlColours ask_colours(UINT msg, HWND control, bool by_default = false) {
	HDC dc = CreateCompatibleDC(nullptr);
	SetTextColor(dc, RGB(1, 2, 3));
	SetBkColor(dc, RGB(4, 5, 6));
	const WPARAM w = reinterpret_cast<WPARAM>(dc);
	const LPARAM l = reinterpret_cast<LPARAM>(control);
	const LRESULT brush = by_default ? DefWindowProcW(g.main_window, msg, w, l) : SendMessageW(g.main_window, msg, w, l);
	// The colours are read before the device context is deleted. The brush belongs to whoever
	// answered, so it is only looked at and not deleted here.
	ControlColours colours = {brush_colour(reinterpret_cast<HBRUSH>(brush)), GetTextColor(dc), GetBkColor(dc)};
	DeleteDC(dc);
	return colours;
}

// One item of the buffer list drawn into a bitmap: its background, and whether the text colour shows.
struct DrawnItem {
	COLORREF background;
	bool text_shown;
};

// Sends one item through the program's own drawing code, with the device context prepared as a
// list box would hand it over, and reads the result back pixel by pixel.
DrawnItem draw_item(UINT id, UINT state, COLORREF text) {
	const int width = 150, height = g.font_height;
	HDC screen = GetDC(nullptr);
	HDC dc = CreateCompatibleDC(screen);
	// Made to match the screen and not the new memory device context, which holds a monochrome
	// bitmap at first and would give a bitmap without colours.
	HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
	HGDIOBJ previous = SelectObject(dc, bitmap);
	HGDIOBJ previous_font = SelectObject(dc, g.font_normal);
	DRAWITEMSTRUCT item = {};
	item.CtlType = ODT_LISTBOX;
	item.itemID = id;
	item.itemAction = ODA_DRAWENTIRE;
	item.itemState = state;
	item.hwndItem = g.buffer_list;
	item.hDC = dc;
	item.rcItem = {0, 0, width, height};
	process_bufferlist_drawitem(&item);
	// The lower right corner lies beyond the short names used here, so it shows the background
	// alone.
	DrawnItem drawn = {GetPixel(dc, width - 1, height - 1), false};
	for (int y = 0; y < height && !drawn.text_shown; y++)
		for (int x = 0; x < width && !drawn.text_shown; x++) drawn.text_shown = GetPixel(dc, x, y) == text;
	// The old font and bitmap go back in before the deletions, since a selected bitmap cannot be
	// deleted.
	SelectObject(dc, previous_font);
	SelectObject(dc, previous);
	DeleteObject(bitmap);
	DeleteDC(dc);
	ReleaseDC(nullptr, screen);
	return drawn;
}

// The fixture: the system reports `fake_state`; the window is made as start-up makes it.
class ThemeFixture : public ViewFixture {
protected:
	// The fakes have to be in place before the base class makes the window, because the theme is
	// already applied to the caption and the controls while the window is made. The records are
	// emptied first, so they hold only this test's calls.
	void SetUp() override {
		saved_ = theme_system();
		theme_system().apps_use_light_theme = fake_light_theme;
		theme_system().high_contrast = fake_high_contrast;
		theme_system().set_window_attribute = fake_caption;
		theme_system().set_window_theme = fake_window_theme;
		caption_calls.clear();
		themed_controls.clear();
		refused_attributes.clear();
		ViewFixture::SetUp();
	}
	// Goes back in the opposite order: the window is taken down while the fakes still answer, then
	// the functions are put back. The theme is decided again last, with those functions, so that a
	// dark theme does not carry over into the next test.
	void TearDown() override {
		ViewFixture::TearDown();
		theme_system() = saved_;
		fake_state = kStates[0];
		theme_decide();
	}

	// The current buffer, of `count` lines of plain text, shown.
	Buffer &make_buffer(int count) {
		mirror.buffers.clear();
		buffer_view_start();
		mirror.buffers.emplace_back();
		Buffer &buffer = mirror.buffers.back();
		buffer.name = L"chan";
		mirror.buffer_current = buffer.name;
		for (int i = 0; i < count; i++)
			buffer.lines.push_back(make_line(Relay::Rendition::ERROR, now_ms(),
				{make_run(L"line " + std::to_wstring(i) + L" "),
					make_run(L"black", run_in(RGB(0, 0, 0))), make_run(L" red", run_in(RGB(255, 0, 0)))}));
		refresh_buffer(buffer);
		pump();
		return buffer;
	}

	static RunFormat run_in(COLORREF colour) {
		RunFormat format;
		format.foreground = colour;
		return format;
	}

	// Sets the system's state and announces it as Windows does.
	void announce(const SystemState &state, const wchar_t *area = L"ImmersiveColorSet") {
		// Set before the message is sent, because the window asks the system while it handles the
		// message.
		fake_state = state;
		SendMessageW(g.main_window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area));
		pump();
	}

private:
	// The functions found at set-up, kept to be put back when the test ends.
	ThemeSystem saved_ = {};
};

class ThemeStateTest : public ThemeFixture, public ::testing::WithParamInterface<SystemState> {
protected:
	// The state is chosen before the base class runs, so the window starts in the theme under test
	// and no switch is involved.
	void SetUp() override {
		fake_state = GetParam();
		ThemeFixture::SetUp();
	}
};

TEST_P(ThemeStateTest, EverySurfaceTakesTheColoursOfTheTheme) {
	const SystemState &state = GetParam();
	ASSERT_EQ(theme_dark(), state.dark);

	// The children's colours: in the light theme the system's own answer, unchanged.
	const struct {
		const char *surface;
		UINT msg;
		HWND control;
		COLORREF dark_back, dark_text;
	} controls[] = {
		{"input field", WM_CTLCOLOREDIT, g.input_field, RGB(30, 30, 30), RGB(220, 220, 220)},
		{"log", WM_CTLCOLORSTATIC, g.log_view, RGB(30, 30, 30), RGB(220, 220, 220)},
		{"prompt", WM_CTLCOLORSTATIC, g.prompt_label, RGB(43, 43, 43), RGB(220, 220, 220)},
		{"status line", WM_CTLCOLORSTATIC, g.status_label, RGB(43, 43, 43), RGB(220, 220, 220)},
		{"buffer list", WM_CTLCOLORLISTBOX, g.buffer_list, RGB(30, 30, 30), RGB(220, 220, 220)},
		{"scroll bar", WM_CTLCOLORSCROLLBAR, g.history_bar, RGB(43, 43, 43), RGB(220, 220, 220)},
	};
	for (const auto &control : controls) {
		const ControlColours expected = state.dark ? ControlColours{control.dark_back, control.dark_text, control.dark_back}
		                                           : ask_colours(control.msg, control.control, true);
		EXPECT_EQ(ask_colours(control.msg, control.control), expected) << control.surface;
	}

	// Between the topic and the window's edge.
	EXPECT_EQ(pixel_of(g.main_window, 1, 1), state.dark ? RGB(43, 43, 43) : GetSysColor(COLOR_BTNFACE))
		<< "window background";
	ASSERT_FALSE(caption_calls.empty());
	EXPECT_EQ(caption_calls.back().attribute, 20u);
	EXPECT_EQ(caption_calls.back().value, state.dark ? TRUE : FALSE);
	// The scroll bars (the list's, the log's, the history bar) and the list: dark where the system has it.
	for (HWND control : {g.buffer_list, g.log_view, g.history_bar}) {
		std::wstring last = L"(never)";
		for (const auto &call : themed_controls)
			if (call.first == control) last = call.second;
		EXPECT_EQ(last, state.dark ? L"DarkMode_Explorer" : L"");
	}

	// The owner-drawn list: normal, selected, unread (bold, no colour of its own) and highlighted items.
	mirror.buffers.resize(3);
	mirror.buffers[0].name = L"chan";
	mirror.buffers[1].name = L"other";
	mirror.buffers[1].new_messages = 3;
	mirror.buffers[2].name = L"alice";
	mirror.buffers[2].highlighted = true;
	mirror.buffer_current = L"chan";
	const COLORREF back = state.dark ? RGB(30, 30, 30) : GetSysColor(COLOR_WINDOW);
	const COLORREF text = state.dark ? RGB(220, 220, 220) : GetSysColor(COLOR_WINDOWTEXT);
	const COLORREF selected = state.dark ? RGB(0, 90, 158) : GetSysColor(COLOR_HIGHLIGHT);
	const COLORREF selected_text = state.dark ? RGB(255, 255, 255) : GetSysColor(COLOR_HIGHLIGHTTEXT);
	const COLORREF highlight = state.dark ? RGB(255, 140, 64) : RGB(255, 95, 0);
	const struct {
		const char *item;
		UINT id, state;
		COLORREF back, text;
	} items[] = {
		{"normal", 0, 0, back, text},
		{"selected", 0, ODS_SELECTED, selected, selected_text},
		{"unread", 1, 0, back, text},
		{"highlighted", 2, 0, back, highlight},
		{"highlighted and selected", 2, ODS_SELECTED, selected, highlight},
	};
	for (const auto &item : items) {
		const DrawnItem drawn = draw_item(item.id, item.state, item.text);
		EXPECT_EQ(drawn.background, item.back) << item.item;
		EXPECT_TRUE(drawn.text_shown) << item.item;
	}
	mirror.buffers.clear();

	// The view: its background, and the formats its elements are drawn in.
	make_buffer(3);
	RECT client = {};
	GetClientRect(g.buffer_view, &client);
	EXPECT_EQ(pixel_of(g.buffer_view, client.right - 2, client.bottom - 2),
		state.dark ? RGB(30, 30, 30) : GetSysColor(COLOR_WINDOW))
		<< "view background";
	const std::wstring all = view_text(g.buffer_view);
	const LONG last = LONG(all.rfind(L'\n')) + 1;
	const LONG prefix = LONG(all.find(L"=!=", size_t(last))), plain = LONG(all.find(L"line 2", size_t(last)));
	const LONG black = LONG(all.find(L"black", size_t(last))), red = LONG(all.find(L" red", size_t(last)) + 1);
	auto coloured = [](COLORREF c) { return std::optional<COLORREF>(c); };
	const std::optional<COLORREF> automatic;
	const struct {
		const char *element;
		LONG at;
		std::optional<COLORREF> light_text, light_back, dark_text, dark_back;
	} elements[] = {
		{"timestamp", last, coloured(RGB(187, 187, 187)), coloured(RGB(248, 248, 248)), coloured(RGB(125, 125, 125)),
			coloured(RGB(40, 40, 40))},
		{"error prefix", prefix, coloured(RGB(255, 0, 0)), automatic, coloured(RGB(255, 95, 95)), automatic},
		{"default text", plain, automatic, automatic, coloured(RGB(220, 220, 220)), automatic},
		// Wire colours held to a readable contrast on the view (client/contrast's arithmetic).
		{"black from the wire", black, coloured(RGB(0, 0, 0)), automatic,
			coloured(contrast_readable(RGB(0, 0, 0), RGB(30, 30, 30))), automatic},
		{"red from the wire", red, coloured(contrast_readable(RGB(255, 0, 0), GetSysColor(COLOR_WINDOW))), automatic,
			coloured(contrast_readable(RGB(255, 0, 0), RGB(30, 30, 30))), automatic},
	};
	for (const auto &element : elements) {
		ASSERT_GE(element.at, 0) << element.element;
		const Look look = look_of(format_at(g.buffer_view, element.at));
		EXPECT_EQ(look.text, state.dark ? element.dark_text : element.light_text) << element.element;
		EXPECT_EQ(look.back, state.dark ? element.dark_back : element.light_back) << element.element;
	}

	// The unread separator and a line leaked from another buffer, greyed.
	Buffer &buffer = mirror.buffers.back();
	BufferLine leaked = make_line(Relay::Rendition::BARE, now_ms(), {make_run(L"leaked text")});
	leaked.leaked = true;
	buffer.lines.push_back(std::move(leaked));
	buffer.new_messages = 1;
	refresh_buffer(buffer);
	const std::wstring with_leaked = view_text(g.buffer_view);
	const struct {
		const char *element;
		LONG at;
		COLORREF light, dark;
	} more[] = {
		{"separator", LONG(with_leaked.find(L"---")), RGB(255, 95, 0), RGB(255, 140, 64)},
		{"leaked line", LONG(with_leaked.find(L"leaked text")), GetSysColor(COLOR_GRAYTEXT), RGB(140, 140, 140)},
	};
	for (const auto &element : more) {
		ASSERT_GE(element.at, 0) << element.element;
		EXPECT_EQ(look_of(format_at(g.buffer_view, element.at)).text, state.dark ? element.dark : element.light)
			<< element.element;
	}

	// The topic: its background and its automatic text.
	BufferLineItems topic = make_runs({make_run(L"the topic")});
	refresh_topic(topic);
	EXPECT_EQ(look_of(format_at(g.topic_view, 1)).text,
		state.dark ? std::optional<COLORREF>(RGB(220, 220, 220)) : std::nullopt);
	RECT topic_client = {};
	GetClientRect(g.topic_view, &topic_client);
	EXPECT_EQ(pixel_of(g.topic_view, topic_client.right - 2, topic_client.bottom - 1),
		state.dark ? RGB(43, 43, 43) : GetSysColor(COLOR_BTNFACE))
		<< "topic background";

	// The find bar with a text that matches nothing.
	find_bar_open();
	SetWindowTextW(g.find_field, L"nowhere to be found");
	find_bar_changed();
	const ControlColours no_match = state.dark ? ControlColours{RGB(110, 30, 30), RGB(240, 240, 240), RGB(110, 30, 30)}
	                                           : ControlColours{RGB(255, 214, 214), RGB(0, 0, 0), RGB(255, 214, 214)};
	EXPECT_EQ(ask_colours(WM_CTLCOLOREDIT, g.find_field), no_match) << "find field, no match";
	find_bar_close();
}

// Runs the test once for each row, so a new state of the system needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P(States, ThemeStateTest, ::testing::ValuesIn(kStates));

using ThemeTest = ThemeFixture;

TEST_F(ThemeTest, ASwitchWhileScrolledUpKeepsThePlaceAndChangesTheColours) {
	make_buffer(200);
	// Far enough up to leave the end of the 200 lines, so that a rebuild that jumps to the end or
	// to the start would change the first visible line.
	for (int i = 0; i < 8; i++) SendMessageW(g.buffer_view, WM_VSCROLL, SB_PAGEUP, 0);
	pump();
	const std::wstring seen = top_left();
	ASSERT_NE(seen.find(L"line "), std::wstring::npos);
	ASSERT_FALSE(buffer_at_bottom());

	// Each row differs from the theme before it, so every step is a real switch: light to dark,
	// back, dark again, and then to light through high contrast while the value still says dark.
	const struct {
		const SystemState &state;
		COLORREF background;
		std::optional<COLORREF> text;
	} switches[] = {
		{kStates[1], RGB(30, 30, 30), RGB(220, 220, 220)},
		{kStates[0], GetSysColor(COLOR_WINDOW), std::nullopt},
		{kStates[1], RGB(30, 30, 30), RGB(220, 220, 220)},
		{kStates[2], GetSysColor(COLOR_WINDOW), std::nullopt},
	};
	for (const auto &to : switches) {
		announce(to.state);
		EXPECT_EQ(theme_dark(), to.state.dark) << to.state;
		EXPECT_EQ(top_left(), seen) << to.state;
		EXPECT_FALSE(buffer_at_bottom()) << to.state;
		const std::wstring all = view_text(g.buffer_view);
		// Finds the line seen at the top within the whole text, then moves past its timestamp and
		// prefix to the run in the automatic colour, the one that changes with the theme.
		const LONG text = LONG(all.find(seen)) + LONG(seen.find(L"line "));
		EXPECT_EQ(look_of(format_at(g.buffer_view, text)).text, to.text) << to.state;
		RECT client = {};
		GetClientRect(g.buffer_view, &client);
		EXPECT_EQ(pixel_of(g.buffer_view, client.right - 2, client.bottom - 2), to.background) << to.state;
	}
}

TEST_F(ThemeTest, OnlyTheColourSetAndHighContrastAreLookedAt) {
	make_buffer(3);
	// The system already says dark, but the message names another area. The theme must stay light
	// until a message that concerns it arrives.
	announce(kStates[1], L"intl");
	EXPECT_FALSE(theme_dark()) << "another setting changed";
	// The colour set is announced for more than the theme (an accent colour): the view is not made again
	// (every rebuild is a new control) while the theme stays.
	const HWND view = g.buffer_view;
	announce(kStates[0]);
	EXPECT_EQ(g.buffer_view, view) << "rebuilt for the same theme";
	fake_state = kStates[1];
	// High contrast is announced by the WPARAM alone. The LPARAM is null here, so the name of the
	// area cannot be compared without looking at that first.
	SendMessageW(g.main_window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
	EXPECT_TRUE(theme_dark()) << "high contrast went off";
	announce(kStates[2]);
	EXPECT_FALSE(theme_dark());
	// A change of the system's colours alone takes the theme as it now is, too.
	fake_state = kStates[1];
	SendMessageW(g.main_window, WM_SYSCOLORCHANGE, 0, 0);
	EXPECT_TRUE(theme_dark());
}

TEST_F(ThemeTest, TheCaptionTakesTheOlderAttributeWhereTheNewerIsRefused) {
	refused_attributes = {20};
	// Drops the calls made while the window was set up, so that exactly the two of the switch
	// remain.
	caption_calls.clear();
	announce(kStates[1]);
	ASSERT_EQ(caption_calls.size(), 2u);
	EXPECT_EQ(caption_calls[0].attribute, 20u);
	EXPECT_EQ(caption_calls[1].attribute, 19u);
	// The second attempt must carry the same value as the first, or older systems would keep a
	// light caption.
	EXPECT_EQ(caption_calls[1].value, TRUE);
}

// Inverse text with automatic colours arrives once, in the light theme, and is drawn in the view's
// colours of the theme that stands when it is shown: in the view and in the topic, after every switch.
TEST_F(ThemeTest, InverseTextTakesTheViewsColoursOfTheThemeShown) {
	ASSERT_FALSE(theme_dark());
	Buffer &buffer = make_buffer(0);
	Relay::EventData_BufferLine line;
	line.buffer_name = buffer.name;
	line.when = now_ms();
	line.items = make::items(make::inverse(), make::text(L"inverse line"));
	buffer.lines.push_back(convert_buffer_line(line));
	buffer.topic = convert_items(make::items(make::inverse(), make::text(L"inverse topic")));
	refresh_topic(buffer.topic);
	refresh_buffer(buffer);
	pump();

	const struct {
		const SystemState &state;
		COLORREF text, back;
	} switches[] = {
		{kStates[0], GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)},
		{kStates[1], RGB(30, 30, 30), RGB(220, 220, 220)},
		{kStates[0], GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)},
	};
	for (const auto &to : switches) {
		announce(to.state);
		ASSERT_EQ(theme_dark(), to.state.dark) << to.state;
		const Look expected = [&] {
			Look look = look_of(default_charformat());
			look.text = to.text;
			look.back = to.back;
			return look;
		}();
		const LONG in_view = LONG(view_text(g.buffer_view).find(L"inverse line"));
		ASSERT_GE(in_view, 0) << to.state;
		EXPECT_EQ(look_of(format_at(g.buffer_view, in_view)), expected) << to.state << ", view";
		EXPECT_EQ(look_of(format_at(g.topic_view, 0)), expected) << to.state << ", topic";
	}
}

TEST_F(ThemeTest, EveryDarkColourReadsOnItsBackground) {
	announce(kStates[1]);
	ASSERT_TRUE(theme_dark());
	const struct {
		ThemeColour text, back;
		double least;
	} pairs[] = {
		{ThemeColour::view_text, ThemeColour::view, 4.5},
		{ThemeColour::window_text, ThemeColour::window, 4.5},
		{ThemeColour::selected_text, ThemeColour::selected, 4.5},
		{ThemeColour::highlight_text, ThemeColour::view, 4.5},
		{ThemeColour::separator, ThemeColour::view, 4.5},
		{ThemeColour::error_prefix, ThemeColour::view, 4.5},
		{ThemeColour::join_prefix, ThemeColour::view, 4.5},
		{ThemeColour::part_prefix, ThemeColour::view, 4.5},
		{ThemeColour::no_match_text, ThemeColour::no_match, 4.5},
		{ThemeColour::disabled_text, ThemeColour::view, 3.0},
		{ThemeColour::greyed_text, ThemeColour::view, 3.0},
		{ThemeColour::timestamp_text, ThemeColour::timestamp_back, 3.0},
	};
	for (const auto &pair : pairs)
		EXPECT_GE(contrast_ratio(theme_colour(pair.text), theme_colour(pair.back)), pair.least)
			<< int(pair.text) << " on " << int(pair.back);
}

// Every palette colour as a run's foreground, on the view and on every palette colour as the run's own
// background, in the light and the dark theme: what the view is given reads at 4.5:1 (black or white
// always can), what read already is given as it came, and text on its own colour stays hidden. The
// same for automatic text on every palette background; Lumo's own pair is left to the theme.
TEST_F(ThemeTest, EveryWireColourReadsWhereItIsDrawn) {
	for (const SystemState &state : {kStates[0], kStates[1]}) {
		announce(state);
		SCOPED_TRACE(state.name);
		const COLORREF view = theme_colour(ThemeColour::view), view_text = theme_colour(ThemeColour::view_text);
		EXPECT_EQ(theme_view_format(view_charformat(RunFormat{})).dwEffects & CFE_AUTOBACKCOLOR, DWORD(CFE_AUTOBACKCOLOR));
		for (int back_index = -1; back_index < 256; back_index++) {
			const uint32_t back = back_index < 0 ? RunFormat::automatic : convert_color(short(back_index));
			for (int index = -1; index < 256; index++) {
				if (index < 0 && back_index < 0) continue;
				RunFormat run;
				run.foreground = index < 0 ? RunFormat::automatic : convert_color(short(index));
				run.background = back;
				const CHARFORMAT2W shown = theme_view_format(view_charformat(run));
				const COLORREF text = shown.dwEffects & CFE_AUTOCOLOR ? view_text : shown.crTextColor;
				const COLORREF drawn_on = shown.dwEffects & CFE_AUTOBACKCOLOR ? view : shown.crBackColor;
				ASSERT_EQ(drawn_on, back_index < 0 ? view : back) << "the background is never moved";
				const COLORREF given = index < 0 ? view_text : run.foreground;
				if (run.foreground == back) {
					ASSERT_EQ(text, given) << "hidden text, index " << index;
				} else if (contrast_ratio(given, drawn_on) >= 4.5) {
					ASSERT_EQ(text, given) << "index " << index << " on " << back_index;
				} else {
					ASSERT_GE(contrast_ratio(text, drawn_on), 4.5) << "index " << index << " on " << back_index;
				}
			}
		}
	}
}

// The topic is drawn on the window's colour, not the view's: its wire colours read there.
TEST_F(ThemeTest, TopicColoursReadOnTheTopicsBackground) {
	for (const SystemState &state : {kStates[0], kStates[1]}) {
		announce(state);
		RunFormat yellow;
		yellow.foreground = RGB(255, 255, 0);
		RunFormat blue;
		blue.foreground = RGB(0, 0, 255);
		BufferLineItems topic = make_runs({make_run(L"yellow", yellow), make_run(L" blue", blue)});
		refresh_topic(topic);
		const COLORREF window = theme_colour(ThemeColour::window);
		for (LONG at : {0L, 7L}) {
			const std::optional<COLORREF> text = look_of(format_at(g.topic_view, at)).text;
			ASSERT_TRUE(text.has_value()) << state.name << ", at " << at;
			EXPECT_GE(contrast_ratio(*text, window), 4.5) << state.name << ", at " << at << std::hex << ": " << *text;
			EXPECT_EQ(*text, contrast_readable(at ? RGB(0, 0, 255) : RGB(255, 255, 0), window)) << state.name;
		}
	}
}

}  // namespace
