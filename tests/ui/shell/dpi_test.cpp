// The main window at 144 DPI: this program runs in a Wine prefix of its own whose desktop DPI
// (LogPixels) is 144. Fonts, rows, list items, icons and the layout follow that DPI in the same
// proportions as at 96; a change of DPI while running remakes them; and the paths of older systems,
// which lack the per-monitor functions, give the same answers.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/shell/globals.h"
#include "tests/ui/shell/layout_support.h"
#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/dpi.h"
#include "ui/input/find_bar.h"
#include "ui/shell/window.h"

namespace {

constexpr UINT PREFIX_DPI = 144;

// The children laid out for a DPI, a client size and a font height.
std::vector<RECT> lay_out(const std::vector<HWND> &children, UINT dpi, unsigned width, unsigned height, int font_height) {
	g.dpi = dpi;
	g.font_height = font_height;
	process_resize(width, height);
	std::vector<RECT> rects;
	for (HWND child : children)
		rects.push_back(child_rect(child));
	return rects;
}

// Every edge at 144 DPI lies at one and a half times its place at 96: up to four rounded measures
// (half a pixel each) add up to an edge.
void expect_proportional(const std::vector<HWND> &children, const std::vector<RECT> &at_96,
	const std::vector<RECT> &at_144) {
	for (size_t i = 0; i < at_96.size(); i++) {
		SCOPED_TRACE(GetDlgCtrlID(children[i]));
		EXPECT_LE(abs(at_144[i].left * 2 - at_96[i].left * 3), 4);
		EXPECT_LE(abs(at_144[i].top * 2 - at_96[i].top * 3), 4);
		EXPECT_LE(abs(at_144[i].right * 2 - at_96[i].right * 3), 4);
		EXPECT_LE(abs(at_144[i].bottom * 2 - at_96[i].bottom * 3), 4);
	}
}

TEXTMETRICW metrics_of(HFONT font) {
	HDC dc = GetDC(nullptr);
	HGDIOBJ previous = SelectObject(dc, font);
	TEXTMETRICW metrics = {};
	GetTextMetricsW(dc, &metrics);
	SelectObject(dc, previous);
	ReleaseDC(nullptr, dc);
	return metrics;
}

LOGFONTW system_message_font() {
	NONCLIENTMETRICSW metrics = {};
	metrics.cbSize = sizeof metrics;
	EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
	return metrics.lfMessageFont;
}

// The side of an icon's colour bitmap.
int icon_side(HICON icon) {
	ICONINFO info = {};
	if (!GetIconInfo(icon, &info))
		return 0;
	BITMAP bitmap = {};
	GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
	if (info.hbmColor)
		DeleteObject(info.hbmColor);
	if (info.hbmMask)
		DeleteObject(info.hbmMask);
	return bitmap.bmWidth;
}

class DpiTest : public ViewFixture {
protected:
	void SetUp() override {
		ViewFixture::SetUp();
		ASSERT_EQ(dpi_of_system(), PREFIX_DPI) << "the test runs in a Wine prefix whose LogPixels is 144";
	}
};

TEST_F(DpiTest, TheProcessIsPerMonitorAwareAndTheWindowHasThePrefixDpi) {
	// Looked up: the headers of the oldest supported system do not declare them.
	HMODULE user32 = GetModuleHandleW(L"user32.dll");
	auto thread_context = reinterpret_cast<HANDLE(WINAPI *)()>(
		reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
	auto awareness_of = reinterpret_cast<int(WINAPI *)(HANDLE)>(
		reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
	ASSERT_NE(thread_context, nullptr);
	ASSERT_NE(awareness_of, nullptr);
	// DPI_AWARENESS_PER_MONITOR_AWARE, from the manifest. Wine 8's context is not the V2 one (it has no
	// V2 behaviour), so whether Windows takes PerMonitorV2 over PerMonitor only Windows can show.
	EXPECT_EQ(awareness_of(thread_context()), 2);

	EXPECT_EQ(g.dpi, PREFIX_DPI);
	EXPECT_EQ(dpi_of_window(g.main_window), PREFIX_DPI);
	RECT rect = {};
	GetWindowRect(g.main_window, &rect);
	EXPECT_EQ(rect.right - rect.left, 900) << "600 x 400 at 96 DPI";
	EXPECT_EQ(rect.bottom - rect.top, 600);
}

TEST_F(DpiTest, FontsAndIconsAreMadeForTheDpi) {
	LOGFONTW message = system_message_font();
	EXPECT_STREQ(g.font_description.lfFaceName, message.lfFaceName);
	EXPECT_EQ(g.font_description.lfHeight, message.lfHeight);
	// The system's metrics are given for its DPI: about one and a half times the usual 8 or 9 points.
	EXPECT_LE(abs(message.lfHeight), -MulDiv(-13, int(PREFIX_DPI), 96) + 1);
	EXPECT_GE(abs(message.lfHeight), MulDiv(10, int(PREFIX_DPI), 96));
	EXPECT_EQ(g.font_height, int(metrics_of(g.font_normal).tmHeight));

	int icon = GetSystemMetrics(SM_CXICON);
	EXPECT_EQ(icon, 48) << "32 at 96 DPI";
	EXPECT_EQ(icon_side(g.icon_normal), icon);
	EXPECT_EQ(icon_side(g.icon_highlighted), icon);
}

// What every row shows must fit in it: the topic, the labels and the input field hold a line of their
// font, and the list's items are as tall as the taller of the two fonts it draws names in.
TEST_F(DpiTest, EveryRowIsTallEnoughForItsFont) {
	struct Case {
		const char *name;
		HWND hwnd;
		HFONT font;
	};
	const Case cases[] = {
		{"topic", g.topic_view, g.font_normal},
		{"prompt", g.prompt_label, g.font_bold},
		{"status", g.status_label, g.font_normal},
		{"input", g.input_field, g.font_normal},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RECT client = {};
		ASSERT_TRUE(GetClientRect(c.hwnd, &client));
		EXPECT_GE(client.bottom - client.top, metrics_of(c.font).tmHeight);
	}
	int item_height = int(SendMessageW(g.buffer_list, LB_GETITEMHEIGHT, 0, 0));
	EXPECT_GE(item_height, metrics_of(g.font_normal).tmHeight);
	EXPECT_GE(item_height, metrics_of(g.font_bold).tmHeight);

	// The items as drawn: each one as tall as the item height, one under the other.
	for (const wchar_t *name : {L"#first", L"#second"}) {
		mirror.buffers.emplace_back();
		mirror.buffers.back().name = name;
	}
	mirror.buffers[1].new_messages = 3;  // drawn in the bold font
	SendMessageW(g.buffer_list, LB_SETCOUNT, mirror.buffers.size(), 0);
	for (int index = 0; index < 2; index++) {
		SCOPED_TRACE(index);
		RECT item = {};
		ASSERT_NE(SendMessageW(g.buffer_list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item)), LB_ERR);
		EXPECT_EQ(item.bottom - item.top, item_height);
		EXPECT_EQ(item.top, index * item_height);
	}
}

// The rows at 144 DPI of the table that the program at 96 checks too (window_test.cpp).
TEST_F(DpiTest, LayoutFollowsTheClientAreaAndFontHeight) { expect_layout(PREFIX_DPI); }

// The layout at 144 DPI is the one at 96 magnified: every edge of every child lies where one and a half
// times its place at 96 puts it, give or take the rounding of the measures that add up to it.
TEST_F(DpiTest, LayoutIsProportionalToTheOneAt96) {
	const std::vector<HWND> children = {g.topic_view, g.buffer_list, g.buffer_view, g.log_view, g.prompt_label,
		g.status_label, g.input_field};
	const std::vector<RECT> at_96 = lay_out(children, 96, 600, 400, 16);
	const std::vector<RECT> at_144 = lay_out(children, 144, 900, 600, 24);
	g.dpi = PREFIX_DPI;
	expect_proportional(children, at_96, at_144);
}

// The same with the find bar open: the bar and the views that give it their bottom row.
TEST_F(DpiTest, OpenFindBarIsProportionalToTheOneAt96) {
	find_bar_open();
	ASSERT_TRUE(IsWindowVisible(g.find_field));
	const std::vector<HWND> children = {g.buffer_view, g.log_view, g.find_field, g.find_count};
	const std::vector<RECT> at_96 = lay_out(children, 96, 600, 400, 16);
	const std::vector<RECT> at_144 = lay_out(children, 144, 900, 600, 24);
	g.dpi = PREFIX_DPI;
	EXPECT_EQ(at_144[2].bottom - at_144[2].top, 24 + 15) << "the field is as tall as the input field";
	expect_proportional(children, at_96, at_144);
	find_bar_close();
}

// The window moves to a monitor of another DPI: the fonts are made for it and handed to every child,
// the list's items, the icons and the layout follow, the window takes the suggested rectangle, and the
// current buffer is shown again with its formats.
TEST_F(DpiTest, DpiChangeRemakesFontsLayoutAndIconsAndTakesTheSuggestedRectangle) {
	// A highlight goes into the other one: the current buffer's counts as seen once its end is shown again.
	mirror.buffers.resize(2);
	mirror.buffers[0].name = mirror.buffer_current = L"#chan";
	mirror.buffers[1].name = L"#other";
	RunFormat bold;
	bold.bold = true;
	mirror.buffers[0].lines.push_back(make_line(Relay::Rendition::BARE, local_ms(2024, 5, 1, 12, 0, 0),
		{make_run(L"plain "), make_run(L"strong", bold)}));
	refresh_buffer(mirror.buffers[0]);
	const LOGFONTW system = system_message_font();

	struct Case {
		UINT dpi;
		RECT suggested;
		bool highlighted;
	};
	const Case cases[] = {
		{96, {40, 30, 640, 430}, false},
		{120, {50, 40, 800, 540}, true},
		{192, {0, 0, 1200, 800}, false},
		{PREFIX_DPI, {20, 10, 920, 610}, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.dpi);
		mirror.buffers[1].highlighted = c.highlighted;
		HFONT old_normal = g.font_normal, old_bold = g.font_bold;
		RECT suggested = c.suggested;
		SendMessageW(g.main_window, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested));
		pump();

		EXPECT_EQ(g.dpi, c.dpi);
		EXPECT_EQ(GetObjectType(old_normal), 0u) << "the old fonts are deleted";
		EXPECT_EQ(GetObjectType(old_bold), 0u);
		LOGFONTW normal = {};
		ASSERT_TRUE(GetObjectW(g.font_normal, sizeof normal, &normal));
		EXPECT_STREQ(normal.lfFaceName, system.lfFaceName);
		EXPECT_LE(abs(normal.lfHeight - MulDiv(system.lfHeight, int(c.dpi), int(PREFIX_DPI))), 1) << normal.lfHeight;
		EXPECT_EQ(g.font_description.lfHeight, normal.lfHeight);
		EXPECT_EQ(g.font_height, int(metrics_of(g.font_normal).tmHeight));
		for (HWND child : {g.buffer_list, g.log_view, g.status_label, g.input_field})
			EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), g.font_normal)
				<< GetDlgCtrlID(child);
		EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(g.prompt_label, WM_GETFONT, 0, 0)), g.font_bold);
		EXPECT_EQ(SendMessageW(g.buffer_list, LB_GETITEMHEIGHT, 0, 0), g.font_height);

		RECT window = {};
		GetWindowRect(g.main_window, &window);
		EXPECT_EQ(window.left, c.suggested.left);
		EXPECT_EQ(window.top, c.suggested.top);
		EXPECT_EQ(window.right, c.suggested.right);
		EXPECT_EQ(window.bottom, c.suggested.bottom);
		RECT client = {};
		GetClientRect(g.main_window, &client);
		RECT topic = child_rect(g.topic_view), input = child_rect(g.input_field), list = child_rect(g.buffer_list);
		EXPECT_EQ(topic.left, MulDiv(5, int(c.dpi), 96));
		EXPECT_EQ(topic.bottom - topic.top, g.font_height);
		EXPECT_EQ(input.bottom, client.bottom - MulDiv(3, int(c.dpi), 96));
		EXPECT_EQ(input.bottom - input.top, g.font_height + MulDiv(10, int(c.dpi), 96));
		EXPECT_EQ(list.right - list.left, MulDiv(150, int(c.dpi), 96));

		int icon = MulDiv(GetSystemMetrics(SM_CXICON), int(c.dpi), int(PREFIX_DPI));
		EXPECT_EQ(icon_side(g.icon_normal), icon);
		EXPECT_EQ(icon_side(g.icon_highlighted), icon);
		EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(g.main_window, GCLP_HICON)), g.icon_normal);
		EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(g.main_window, WM_GETICON, ICON_BIG, 0)),
			c.highlighted ? g.icon_highlighted : g.icon_normal);

		// WM_SETFONT sets the whole text of a rich-edit control in the plain font; the view is made again.
		std::wstring text = view_text(g.buffer_view);
		size_t strong = text.find(L"strong");
		ASSERT_NE(strong, std::wstring::npos) << testing::PrintToString(text);
		EXPECT_TRUE(format_at(g.buffer_view, LONG(strong)).dwEffects & CFE_BOLD);
		EXPECT_FALSE(format_at(g.buffer_view, LONG(strong) - 2).dwEffects & CFE_BOLD);
	}
}

// Vista and 7 have none of the per-monitor functions, 8.1 only GetDpiForMonitor: with them taken away the
// answers come from the system's DPI and metrics, and agree with what the newer functions give.
TEST_F(DpiTest, OlderSystemsWithoutTheNewerFunctionsGetTheSameAnswers) {
	const DpiFunctions newer = dpi_functions();
	ASSERT_NE(newer.get_dpi_for_window, nullptr) << "Wine has them; the comparison needs them";
	ASSERT_NE(newer.system_parameters_info_for_dpi, nullptr);
	ASSERT_NE(newer.get_system_metrics_for_dpi, nullptr);

	struct Answers {
		UINT system, window;
		LONG font_96, font_144, font_192;
		int icon_96, icon_144, icon_192;
	};
	auto answers = [] {
		Answers a = {};
		a.system = dpi_of_system();
		a.window = dpi_of_window(g.main_window);
		LOGFONTW font = {};
		EXPECT_TRUE(dpi_message_font(96, font));
		a.font_96 = font.lfHeight;
		EXPECT_TRUE(dpi_message_font(144, font));
		a.font_144 = font.lfHeight;
		EXPECT_TRUE(dpi_message_font(192, font));
		a.font_192 = font.lfHeight;
		a.icon_96 = dpi_icon_size(96);
		a.icon_144 = dpi_icon_size(144);
		a.icon_192 = dpi_icon_size(192);
		return a;
	};
	const Answers expected = answers();
	EXPECT_EQ(expected.system, PREFIX_DPI);
	EXPECT_EQ(expected.window, PREFIX_DPI);
	EXPECT_EQ(expected.icon_96, 32);
	EXPECT_EQ(expected.icon_144, 48);
	EXPECT_EQ(expected.icon_192, 64);

	struct Case {
		const char *name;
		void (*take_away)(DpiFunctions &functions);
	};
	const Case cases[] = {
		{"Vista and 7", [](DpiFunctions &f) { f = DpiFunctions{}; }},
		{"8.1 and 10 before 1607", [](DpiFunctions &f) {
			 auto monitor = f.get_dpi_for_monitor;
			 f = DpiFunctions{};
			 f.get_dpi_for_monitor = monitor;
		 }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		c.take_away(dpi_functions());
		Answers older = answers();
		dpi_functions() = newer;
		EXPECT_EQ(older.system, expected.system);
		EXPECT_EQ(older.window, expected.window);
		// Scaled from the system's font rather than looked up for the DPI: within a pixel.
		EXPECT_LE(abs(older.font_96 - expected.font_96), 1);
		EXPECT_EQ(older.font_144, expected.font_144);
		EXPECT_LE(abs(older.font_192 - expected.font_192), 1);
		EXPECT_EQ(older.icon_96, expected.icon_96);
		EXPECT_EQ(older.icon_144, expected.icon_144);
		EXPECT_EQ(older.icon_192, expected.icon_192);
	}
}

}  // namespace
