// The main window in-process, against the real controls: children, fonts, layout, focus, keyboard
// navigation, link opening, and the small pieces of the shell (error box, window text, message queue,
// connect dialog).
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "ui/shell/globals.h"
#include "client/convert.h"
#include "client/state.h"
#include "connection/connection.h"
#include "res/resource.h"
#include "tests/fixture/app_fixture.h"
#include "tests/fixture/stored_lines.h"
#include "tests/ui/shell/layout_support.h"
#include "ui/shell/connect_dialog.h"
#include "ui/shell/error_box.h"
#include "ui/shell/main_loop.h"
#include "ui/shell/system_library.h"
#include "ui/shell/window_text.h"
#include "client/lines.h"
#include "ui/view/buffer_view.h"
#include "ui/view/status_line.h"
#include "ui/shell/window.h"

namespace {

// Puts the main window through messages, input and resizes, and reads back the real controls, the
// shared state in `g` and `mirror`, and the commands sent to the relay. fill_view() gives the
// buffer view something to scroll, view_shows_end() measures the outcome, and pump() between the
// two lets queued messages take effect. Effects that would leave the test go through replaceable
// function pointers, which are saved first and put back afterwards. Modal dialogs block their
// caller, so ModalScript acts on them from a timer. The link filter, library and main loop tests
// work without the window fixture.
std::wstring class_name(HWND hwnd) {
	wchar_t name[64] = {};
	GetClassNameW(hwnd, name, 64);
	return name;
}

// Fills the buffer view with `count` numbered lines: the current buffer's, shown as a switch shows
// them, or without one, text of the view's own.
void fill_view(int count) {
	// Lines are appended to those the buffer already has, so a test that fills twice clears the
	// buffers in between.
	if (Buffer *buffer = buffer_by_name(mirror.buffer_current)) {
		// Line times are in milliseconds, while _time64 counts seconds.
		const uint64_t now = uint64_t(_time64(nullptr)) * 1000;
		for (int i = 0; i < count; i++)
			buffer->lines.push_back(make_line(Relay::Rendition::BARE, now, {make_run(L"line " + std::to_wstring(i))}));
		refresh_buffer(*buffer);
		return;
	}
	std::wstring text;
	for (int i = 0; i < count; i++)
		text += (i ? L"\r\nline " : L"line ") + std::to_wstring(i);
	SetWindowTextW(g.buffer_view, text.c_str());
}

// Whether the view's last character stands within it.
bool view_shows_end() {
	// GTL_PRECISE asks for the exact count instead of an estimate, and 1200 is the UTF-16 code
	// page, so the result can serve as a character index.
	GETTEXTLENGTHEX how = {GTL_NUMCHARS | GTL_PRECISE, 1200};
	const LONG length = LONG(SendMessageW(g.buffer_view, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
	POINTL last = {};
	// The rich edit takes the point in wParam and the character index in lParam, unlike the plain
	// edit control. An empty view is asked about index 0, not -1.
	SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), length > 0 ? length - 1 : 0);
	RECT client = {};
	GetClientRect(g.buffer_view, &client);
	// The position is the top of the character, so the font height is added to get its bottom,
	// with two pixels of tolerance. With a client height of 300 and a font height of 16, the last
	// row may start at 286 at the latest.
	return last.y >= 0 && last.y + g.font_height <= client.bottom + 2;
}

// Counts displayed rows from zero, so a wrapped line counts more than once.
int first_visible_line() { return int(SendMessageW(g.buffer_view, EM_GETFIRSTVISIBLELINE, 0, 0)); }

// The text of the view's first visible row, whichever lines the view holds around it.
std::wstring first_visible_text() {
	// Turns the row number into the index of its first character, which the text range below
	// needs.
	const LONG start = LONG(SendMessageW(g.buffer_view, EM_LINEINDEX, WPARAM(first_visible_line()), 0));
	wchar_t row[64] = {};
	// At most 40 characters are copied, which leaves room for the terminating null in the 64 of
	// `row`.
	TEXTRANGEW range = {{start, start + 40}, row};
	SendMessageW(g.buffer_view, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
	const std::wstring text(row);
	// The range may run on into the next line, so the text is cut at the first carriage return;
	// without one, find gives npos and the whole text stays.
	return text.substr(0, text.find(L'\r'));
}

class WindowTest : public AppFixture {};

// Each child: its identifier, class, styles and font as start-up leaves them.
TEST_F(WindowTest, ChildrenHaveTheirIdentifiersClassesStylesAndFonts) {
	// `style` lists bits that must be set and `absent_style` bits that must not be; bits in
	// neither are not checked. `ex_style` is compared for the client edge alone.
	struct Case {
		const char *name;
		HWND hwnd;
		int id;
		const wchar_t *window_class;
		DWORD ex_style, style, absent_style;
		HFONT font;
	};
	EXPECT_EQ(window_get_text(g.prompt_label), L"") << "the program says it connects once it does";
	EXPECT_EQ(window_get_text(g.status_label), L"");

	// Scroll bars show (and their style bit is set) only while there is something to scroll.
	SendMessageW(g.buffer_list, LB_SETCOUNT, 500, 0);
	fill_view(500);
	std::wstring log;
	for (int i = 0; i < 500; i++)
		log += L"log line\r\n";
	SetWindowTextW(g.log_view, log.c_str());
	pump();

	const DWORD edge = WS_EX_CLIENTEDGE;
	// The rows must stay in creation order, because the loop below expects each control to follow
	// the one before it among the siblings. The log view is expected to be hidden, hence
	// WS_VISIBLE among its absent styles.
	const Case cases[] = {
		{"topic_view", g.topic_view, 4, L"RICHEDIT50W", 0,
			WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, WS_VSCROLL | ES_MULTILINE,
			g.font_normal},
		{"buffer_list", g.buffer_list, 8, L"ListBox", edge,
			WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NODATA | LBS_NOINTEGRALHEIGHT |
				LBS_OWNERDRAWFIXED | LBS_NOTIFY,
			0, g.font_normal},
		// Its scroll bar is the history bar beside it.
		{"buffer_view", g.buffer_view, 12, L"RICHEDIT50W", edge,
			WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_SAVESEL | ES_READONLY | ES_MULTILINE, WS_VSCROLL, g.font_normal},
		{"log_view", g.log_view, 16, L"Edit", edge,
			WS_CHILD | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE, WS_VISIBLE, g.font_normal},
		{"prompt_label", g.prompt_label, 20, L"Static", 0, WS_CHILD | WS_VISIBLE, WS_TABSTOP, g.font_bold},
		{"status_label", g.status_label, 24, L"Static", 0, WS_CHILD | WS_VISIBLE | SS_RIGHT, WS_TABSTOP,
			g.font_normal},
		{"input_field", g.input_field, 28, L"Edit", edge, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
			ES_MULTILINE | ES_READONLY, g.font_normal},
	};
	// Null for the first row: the topic view must have no sibling in front of it.
	HWND previous = nullptr;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NE(c.hwnd, nullptr);
		EXPECT_EQ(GetParent(c.hwnd), g.main_window);
		EXPECT_EQ(GetDlgCtrlID(c.hwnd), c.id);
		// Window class names do not depend on case, so a control may report its class in another
		// case than the table.
		EXPECT_EQ(_wcsicmp(class_name(c.hwnd).c_str(), c.window_class), 0) << testing::PrintToString(class_name(c.hwnd));
		EXPECT_EQ(DWORD(GetWindowLongW(c.hwnd, GWL_EXSTYLE)) & edge, c.ex_style);
		DWORD style = DWORD(GetWindowLongW(c.hwnd, GWL_STYLE));
		EXPECT_EQ(style & c.style, c.style) << std::hex << style;
		EXPECT_EQ(style & c.absent_style, 0u) << std::hex << style;
		if (_wcsicmp(c.window_class, L"RICHEDIT50W") == 0) {
			// The rich-edit controls take WM_SETFONT as their default character format.
			CHARFORMAT2W format = {};
			format.cbSize = sizeof format;
			SendMessageW(c.hwnd, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
			EXPECT_STREQ(format.szFaceName, g.font_description.lfFaceName);
		} else {
			// The label fonts are told apart here by handle: bold for the prompt, normal for the
			// status.
			EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(c.hwnd, WM_GETFONT, 0, 0)), c.font);
		}
		// Creation order is the z-order among siblings, which is what dialog navigation walks.
		EXPECT_EQ(GetWindow(c.hwnd, GW_HWNDPREV), previous);
		previous = c.hwnd;
	}
}

TEST_F(WindowTest, MainWindowHasItsClassTitleStylesAndIcons) {
	EXPECT_EQ(class_name(g.main_window), L"Lumo");
	EXPECT_EQ(window_get_text(g.main_window), L"Lumo");
	EXPECT_TRUE(GetWindowLongW(g.main_window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
	DWORD style = DWORD(GetWindowLongW(g.main_window, GWL_STYLE));
	// WS_OVERLAPPEDWINDOW is several bits together; comparing with the whole value fails if a
	// single one is missing, where a plain truth test would pass on any of them.
	EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, DWORD(WS_OVERLAPPEDWINDOW));
	EXPECT_TRUE(IsWindowVisible(g.main_window));
	EXPECT_EQ(GetParent(g.main_window), nullptr);

	RECT rect = {};
	GetWindowRect(g.main_window, &rect);
	// GetWindowRect measures the outer window, so 600 by 400 includes the frame and title bar.
	EXPECT_EQ(rect.right - rect.left, 600);
	EXPECT_EQ(rect.bottom - rect.top, 400);

	ASSERT_NE(g.icon_normal, nullptr);
	ASSERT_NE(g.icon_highlighted, nullptr);
	EXPECT_NE(g.icon_normal, g.icon_highlighted);
	EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(g.main_window, GCLP_HICON)), g.icon_normal);
	EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrW(g.main_window, GCLP_HBRBACKGROUND)),
		GetSysColorBrush(COLOR_BTNFACE));
	EXPECT_EQ(GetFocus(), g.input_field);
}

TEST_F(WindowTest, FontsComeFromTheMessageFont) {
	NONCLIENTMETRICSW metrics = {};
	// The system tells the version of the structure by its size, so this has to be set before the
	// call.
	metrics.cbSize = sizeof metrics;
	ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
	EXPECT_STREQ(g.font_description.lfFaceName, metrics.lfMessageFont.lfFaceName);
	EXPECT_EQ(g.font_description.lfHeight, metrics.lfMessageFont.lfHeight);
	EXPECT_EQ(g.font_description.lfWeight, metrics.lfMessageFont.lfWeight);

	LOGFONTW normal = {}, bold = {};
	ASSERT_TRUE(GetObjectW(g.font_normal, sizeof normal, &normal));
	ASSERT_TRUE(GetObjectW(g.font_bold, sizeof bold, &bold));
	EXPECT_STREQ(normal.lfFaceName, metrics.lfMessageFont.lfFaceName);
	EXPECT_EQ(normal.lfWeight, metrics.lfMessageFont.lfWeight);
	EXPECT_STREQ(bold.lfFaceName, metrics.lfMessageFont.lfFaceName);
	EXPECT_EQ(bold.lfWeight, FW_BOLD);
	// The bold font differs from the message font in weight and keeps its height.
	EXPECT_EQ(bold.lfHeight, normal.lfHeight);

	HDC dc = GetDC(nullptr);
	// Text metrics describe the font selected into the device context. The previous object is
	// selected again before the context is released, so that the font is not left in it.
	HGDIOBJ previous = SelectObject(dc, g.font_normal);
	TEXTMETRICW text = {};
	GetTextMetricsW(dc, &text);
	SelectObject(dc, previous);
	ReleaseDC(nullptr, dc);
	EXPECT_GT(g.font_height, 0);
	EXPECT_EQ(g.font_height, text.tmHeight);
	// The list asks for its item height while it is being created; the answer is the font height.
	EXPECT_EQ(SendMessageW(g.buffer_list, LB_GETITEMHEIGHT, 0, 0), g.font_height);
}

// The rows at 96 DPI; the program at 144 checks its own (dpi_test.cpp).
TEST_F(WindowTest, LayoutFollowsTheClientAreaAndFontHeight) { expect_layout(96); }

TEST_F(WindowTest, ResizeAtTheEndOfTheViewKeepsTheEndInView) {
	add_current_buffer(L"#test");
	fill_view(200);
	SendMessageW(g.buffer_view, EM_SCROLL, SB_BOTTOM, 0);
	pump();
	// The test would prove nothing if the end were not in view to begin with.
	ASSERT_TRUE(view_shows_end());
	int before = first_visible_line();

	// Two heights that shrink step by step and one that grows again, so that both directions start
	// from a view at its end.
	for (unsigned height : {300u, 250u, 500u}) {
		SCOPED_TRACE(height);
		process_resize(600, height);
		pump();
		EXPECT_TRUE(view_shows_end());
	}
	EXPECT_NE(first_visible_line(), before) << "a shorter view must show later lines to keep the end";
	// rfind with position 0 can match only at the very start, so npos means that the status does
	// not begin with the arrow for a view that is scrolled up.
	EXPECT_EQ(window_get_text(g.status_label).rfind(status_arrow(), 0), std::wstring::npos);
}

TEST_F(WindowTest, ResizeWhileScrolledUpKeepsThePositionAndRefreshesStatusAndHighlight) {
	Buffer &buffer = add_current_buffer(L"#test");
	fill_view(200);
	SendMessageW(g.buffer_view, EM_SCROLL, SB_BOTTOM, 0);
	// A negative count scrolls towards the start, here 50 lines away from the end.
	SendMessageW(g.buffer_view, EM_LINESCROLL, 0, -50);
	pump();
	ASSERT_FALSE(view_shows_end());
	// A resize to another width may make the view anew with fewer lines: the row is told by its text.
	const std::wstring before = first_visible_text();
	// Guards the later comparison: an empty or partial row could match by chance.
	ASSERT_NE(before.find(L"line "), std::wstring::npos);
	// Set after scrolling: reaching the end on the way would have counted as seeing it.
	buffer.highlighted = true;
	// A text that the program would not write itself; if it is still there after the resize, the
	// status was not refreshed.
	SetWindowTextW(g.status_label, L"stale");

	process_resize(600, 300);
	pump();
	EXPECT_EQ(first_visible_text(), before);
	EXPECT_FALSE(view_shows_end());
	EXPECT_EQ(window_get_text(g.status_label), status_arrow() + L"#test");
	EXPECT_TRUE(mirror.buffers[0].highlighted) << "the end is still out of sight";
}

TEST_F(WindowTest, ResizeThatBringsTheEndIntoViewClearsTheHighlight) {
	Buffer &buffer = add_current_buffer(L"#test");
	// The window is made short before the 12 lines go in, so that they overflow it; at 900 they
	// fit, and the end comes into view without any scrolling.
	process_resize(600, 200);
	fill_view(12);
	SendMessageW(g.buffer_view, EM_SCROLL, SB_TOP, 0);
	pump();
	ASSERT_FALSE(view_shows_end()) << "the test needs a view too short for its lines";
	buffer.highlighted = true;
	SetWindowTextW(g.status_label, L"stale");

	process_resize(600, 900);
	pump();
	EXPECT_TRUE(view_shows_end());
	EXPECT_FALSE(mirror.buffers[0].highlighted);
	EXPECT_EQ(window_get_text(g.status_label), L"#test");
}

TEST_F(WindowTest, ScrollingTheViewRefreshesStatusAndHighlight) {
	Buffer &buffer = add_current_buffer(L"#test");
	fill_view(200);
	SendMessageW(g.buffer_view, EM_SCROLL, SB_BOTTOM, 0);
	pump();

	// The scroll message goes to the view itself, as its scroll bar would send it, and the status
	// must follow without a resize.
	SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	pump();
	EXPECT_EQ(window_get_text(g.status_label), status_arrow() + L"#test");

	buffer.highlighted = true;
	// Handling messages while scrolled up must leave the highlight alone; only the scroll to the
	// bottom below may clear it.
	pump();
	ASSERT_TRUE(mirror.buffers[0].highlighted);
	SendMessageW(g.buffer_view, WM_VSCROLL, SB_BOTTOM, 0);
	pump();
	EXPECT_EQ(window_get_text(g.status_label), L"#test");
	EXPECT_FALSE(mirror.buffers[0].highlighted);
}

// A size message before the children exist (while the main window is being created) must do no harm.
TEST_F(WindowTest, ResizeWithoutChildrenDoesNothing) {
	// Taking away this one handle puts the window into the state before its children exist. It is
	// put back before anything else uses it, and the unmoved field shows that the layout was left
	// alone.
	HWND input = g.input_field;
	RECT before = child_rect(input);
	g.input_field = nullptr;
	process_resize(300, 200);
	g.input_field = input;
	RECT after = child_rect(input);
	EXPECT_EQ(before.top, after.top);
	EXPECT_EQ(before.right, after.right);
}

TEST_F(WindowTest, FocusReturnsToTheChildThatHadItAfterDeactivation) {
	// A second top-level window of the same thread, so that activating it takes the activation
	// away from the main window.
	HWND other = CreateWindowExW(0, L"Edit", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 100, nullptr,
		nullptr, GetModuleHandleW(nullptr), nullptr);
	ASSERT_NE(other, nullptr);
	struct Case {
		const char *name;
		HWND child;
	};
	for (const Case &c : {Case{"topic", g.topic_view}, Case{"list", g.buffer_list}, Case{"view", g.buffer_view},
			 Case{"input", g.input_field}}) {
		SCOPED_TRACE(c.name);
		SetActiveWindow(g.main_window);
		SetFocus(c.child);
		pump();
		ASSERT_EQ(GetFocus(), c.child);

		SetActiveWindow(other);
		pump();
		ASSERT_EQ(GetActiveWindow(), other);
		// The child is remembered when the window loses activation, since the focus itself has
		// already gone elsewhere by the time it returns.
		EXPECT_EQ(g.focus_saved, c.child);
		EXPECT_NE(GetFocus(), c.child);

		SetActiveWindow(g.main_window);
		pump();
		EXPECT_EQ(GetActiveWindow(), g.main_window);
		EXPECT_EQ(GetFocus(), c.child);
	}
	DestroyWindow(other);
}

// Tab walks the children in creation order, past the hidden log view and the labels. The input field
// keeps Tab for completion, so the walk ends there.
TEST_F(WindowTest, TabMovesTheFocusThroughTheChildrenInOrder) {
	// Dialog navigation starts from the focused control, so the walk begins at the first child
	// with a tab stop.
	SetActiveWindow(g.main_window);
	SetFocus(g.topic_view);
	pump();
	for (HWND next : {g.buffer_list, g.buffer_view, g.input_field}) {
		HWND from = GetFocus();
		// The key is posted, not sent: dialog navigation acts on messages as the loop takes them
		// from the queue, and a sent one would go past it.
		PostMessageW(from, WM_KEYDOWN, VK_TAB, 0);
		// The two top bits say that the key was down and is now being released, as in a real
		// key-up message.
		PostMessageW(from, WM_KEYUP, VK_TAB, 0xC0000000);
		pump();
		EXPECT_EQ(GetFocus(), next) << "from child " << GetDlgCtrlID(from);
	}
}

// The read-only views give Tab to the dialog navigation; the log view does not select all when entered.
TEST_F(WindowTest, ReadOnlyViewsLeaveTabToTheDialog) {
	// The dialog manager passes the key message it is about to handle in lParam, and controls may
	// answer differently with and without one. Both forms are asked below.
	MSG tab = {};
	tab.message = WM_KEYDOWN;
	tab.wParam = VK_TAB;
	MSG other = tab;
	other.wParam = 'A';
	for (HWND view : {g.topic_view, g.buffer_view, g.log_view}) {
		SCOPED_TRACE(GetDlgCtrlID(view));
		LRESULT plain = SendMessageW(view, WM_GETDLGCODE, 0, 0);
		LRESULT on_tab = SendMessageW(view, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab));
		EXPECT_FALSE(plain & DLGC_WANTTAB);
		// DLGC_WANTALLKEYS would claim Tab just as DLGC_WANTTAB does, so neither may be set for
		// it.
		EXPECT_FALSE(on_tab & (DLGC_WANTTAB | DLGC_WANTALLKEYS));
		if (view == g.log_view) {
			// Dialog navigation selects the whole text of a control with this flag when the focus
			// enters it.
			EXPECT_FALSE(plain & DLGC_HASSETSEL);
		}
	}
	// Other keys keep what the control asks for.
	LRESULT base = DefSubclassProc(g.buffer_view, WM_GETDLGCODE, 'A', reinterpret_cast<LPARAM>(&other));
	EXPECT_EQ(SendMessageW(g.buffer_view, WM_GETDLGCODE, 'A', reinterpret_cast<LPARAM>(&other)),
		base & ~LRESULT(DLGC_WANTTAB));
}

// Keyboard commands arrive without a control handle, list notifications with the list's; both end in
// requests to the relay. Other controls' notifications are not for navigation.
TEST_F(WindowTest, CommandsReachTheListAndTheKeyboardCommands) {
	for (const wchar_t *name : {L"#a", L"#b", L"#c"}) {
		mirror.buffers.emplace_back();
		mirror.buffers.back().name = name;
	}
	mirror.buffer_current = L"#a";
	SendMessageW(g.buffer_list, LB_SETCOUNT, 3, 0);
	struct Case {
		const char *name;
		WPARAM wparam;
		HWND control;
		int selection;
		const wchar_t *activated;  // null: nothing is sent
	};
	// The high word of wParam is the notification code for a control and 1 for an accelerator.
	// Both keyboard cases start from #a: next gives #b, and previous wraps round to the last, #c.
	// A double click sends nothing of its own.
	const Case cases[] = {
		{"list selection", MAKEWPARAM(8, LBN_SELCHANGE), g.buffer_list, 2, L"#c"},
		{"list double click", MAKEWPARAM(8, LBN_DBLCLK), g.buffer_list, 2, nullptr},
		{"next buffer", MAKEWPARAM(ID_NEXT_BUFFER, 1), nullptr, 0, L"#b"},
		{"previous buffer", MAKEWPARAM(ID_PREVIOUS_BUFFER, 1), nullptr, 0, L"#c"},
		{"input field change", MAKEWPARAM(28, EN_CHANGE), g.input_field, 1, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// LB_SETCURSEL does not notify the parent, so the notification is sent by hand below.
		SendMessageW(g.buffer_list, LB_SETCURSEL, WPARAM(c.selection), 0);
		// Takes out what earlier steps sent, so that the count below covers this case alone.
		sent_commands();
		EXPECT_EQ(SendMessageW(g.main_window, WM_COMMAND, c.wparam, reinterpret_cast<LPARAM>(c.control)), 0);
		std::vector<SentCommand> sent = sent_commands();
		if (!c.activated) {
			EXPECT_TRUE(sent.empty());
			continue;
		}
		ASSERT_EQ(sent.size(), 1u);
		auto activate = sent[0].as<Relay::CommandData_BufferActivate>();
		ASSERT_NE(activate, nullptr);
		EXPECT_EQ(activate->buffer_name, c.activated);
		// Answered, so that the next case counts from #a again and not from the switch asked for.
		Relay::ResponseData_BufferActivate success;
		// The request waits for an answer under its sequence number, and this gives it a
		// successful one.
		relay_process_callbacks(sent[0].seq, L"", &success);
	}
}

TEST_F(WindowTest, ScrollNotificationOfTheViewRefreshesTheStatus) {
	add_current_buffer(L"#test");
	SetWindowTextW(g.status_label, L"stale");
	// The low word is the identifier of the control, 12 for the buffer view and 4 for the topic,
	// and the handle in lParam matches it.
	SendMessageW(g.main_window, WM_COMMAND, MAKEWPARAM(12, EN_VSCROLL), reinterpret_cast<LPARAM>(g.buffer_view));
	EXPECT_EQ(window_get_text(g.status_label), L"#test");
	// The same notification from the topic is not the view scrolling.
	SetWindowTextW(g.status_label, L"stale");
	SendMessageW(g.main_window, WM_COMMAND, MAKEWPARAM(4, EN_VSCROLL), reinterpret_cast<LPARAM>(g.topic_view));
	EXPECT_EQ(window_get_text(g.status_label), L"stale");
}

// A change of the system's colours or time zone draws the current buffer anew; the time zone is
// read again first, so the timestamps follow it.
TEST_F(WindowTest, ColourAndTimeChangesRedrawTheCurrentBuffer) {
	Buffer &buffer = add_current_buffer(L"#test");
	BufferLine line;
	line.when = 1714564800000ull;  // 2024-05-01 12:00:00 UTC
	BufferLineItems::Builder runs;
	runs.append(RunFormat{}, L"hello");
	line.items = runs.finish();
	buffer.lines.push_back(line);

	// Puts the run on UTC whatever zone the machine is in, so that the expected times hold
	// everywhere. _tzset makes the C library read the variable.
	_wputenv(L"TZ=UTC");
	_tzset();
	struct Case {
		const char *name;
		UINT message;
		const wchar_t *zone;  // put into the environment before the message, without re-reading it
		const wchar_t *shown;
	};
	// TZ gives what must be added to local time to reach UTC, so IST-5:30 lies east of it and
	// 12:00:00 is shown as 17:30:00. The loop does not call _tzset, so that result appears only if
	// the handler reads the zone again.
	const Case cases[] = {
		{"colours", WM_SYSCOLORCHANGE, L"TZ=UTC", L"12:00:00 hello"},
		{"time zone", WM_TIMECHANGE, L"TZ=IST-5:30", L"17:30:00 hello"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		SetWindowTextW(g.buffer_view, L"stale");
		_wputenv(c.zone);
		SendMessageW(g.main_window, c.message, 0, 0);
		std::wstring text = window_get_text(g.buffer_view);
		EXPECT_NE(text.find(c.shown), std::wstring::npos) << testing::PrintToString(text);
		EXPECT_EQ(text.find(L"stale"), std::wstring::npos);
	}

	// The name matches no buffer in the mirror, so the lookup finds nothing to draw and the old
	// text must stay.
	mirror.buffer_current = L"#none";
	for (UINT message : {UINT(WM_SYSCOLORCHANGE), UINT(WM_TIMECHANGE)}) {
		SetWindowTextW(g.buffer_view, L"stale");
		SendMessageW(g.main_window, message, 0, 0);
		EXPECT_EQ(window_get_text(g.buffer_view), L"stale") << "without a current buffer nothing is drawn";
	}
	// The environment belongs to the whole process, so tests that run later would otherwise see
	// the Indian zone.
	_wputenv(L"TZ=UTC");
	_tzset();
}

TEST(LinkFilter, OnlyWebAndMailSchemesAreOpened) {
	struct Case {
		const wchar_t *link;
		bool opened;
	};
	// The first rows pass in any case of letters; then come other schemes, bare paths and near
	// misses such as httpx, xhttp and a leading space. The last group marks the limits on
	// characters: space, double quote, and the control characters up to 1F and from 7F to 9F are
	// refused, while A0, the next one, is accepted. Escapes like %20 pass because the check is on
	// the characters as written, not on what they decode to.
	const Case cases[] = {
		{L"http://example.org/", true},
		{L"https://example.org/a?b=c#d", true},
		{L"HTTPS://EXAMPLE.ORG", true},
		{L"Ftp://files.example.org/pub", true},
		{L"mailto:someone@example.org", true},
		{L"MailTo:someone@example.org", true},
		{L"file:///C:/Windows/System32/calc.exe", false},
		{L"FILE://server/share/run.exe", false},
		{L"\\\\server\\share\\run.exe", false},
		{L"C:\\Windows\\System32\\calc.exe", false},
		{L"calc.exe", false},
		{L"www.example.org", false},
		{L"ms-settings:display", false},
		{L"javascript:alert(1)", false},
		{L"news:comp.lang", false},
		{L"telnet://example.org", false},
		{L"httpx://example.org", false},
		{L"xhttp://example.org", false},
		{L" http://example.org", false},
		{L"http", false},
		{L":http://", false},
		{L"", false},
		// Characters that cannot belong to an address, whatever the scheme.
		{L"http://example.org/a b", false},
		{L"http://example.org/ -new-window", false},
		{L"https://example.org/\"--flag=1", false},
		{L"mailto:a@example.org\"", false},
		{L"http://example.org/\tx", false},
		{L"http://example.org/\r\nx", false},
		{L"http://example.org/\x01", false},
		{L"http://example.org/\x1F", false},
		{L"http://example.org/\x7F", false},
		{L"http://example.org/\x85", false},
		{L"http://example.org/\x9F", false},
		{L"http://example.org/%20%22%00", true},
		{L"http://example.org/\xA0\u00E9\u2014", true},
		{L"http://example.org/'quoted'", true},
	};
	for (const Case &c : cases)
		EXPECT_EQ(link_is_openable(c.link), c.opened) << testing::PrintToString(std::wstring(c.link));
}

// Global because the hook is a plain function pointer, which cannot carry a reference to the
// running test.
std::vector<std::wstring> opened_links;
void record_link(const std::wstring &link) { opened_links.push_back(link); }

// Replaces the link opener for the length of a test, so that clicks are recorded and no browser
// starts. The list is cleared in SetUp because it outlives the fixture, and the real opener is
// back before the window is torn down.
class LinkTest : public WindowTest {
protected:
	void SetUp() override {
		WindowTest::SetUp();
		opened_links.clear();
		saved_ = window_open_link;
		window_open_link = record_link;
	}
	void TearDown() override {
		window_open_link = saved_;
		WindowTest::TearDown();
	}

	// A real left click, through the system's input, on the character at `position` of the buffer view.
	void click_view_at(LONG position) {
		POINTL point = {};
		SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), position);
		// The reported position is the top left corner of the character; two pixels to the right
		// and half a row down lands inside it.
		POINT screen = {point.x + 2, point.y + g.font_height / 2};
		// SetCursorPos works in screen coordinates, while the view answered in its own.
		ClientToScreen(g.buffer_view, &screen);
		SetCursorPos(screen.x, screen.y);
		// Gives the view time to see the pointer arrive before the button goes down.
		pump(50);
		INPUT inputs[2] = {};
		inputs[0].type = inputs[1].type = INPUT_MOUSE;
		inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
		inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
		// Press and release go in one call, which keeps other input from coming between them.
		ASSERT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
		// Injected input reaches the queue on its own time, so the wait is longer than for
		// messages that the test posts itself.
		pump(300);
	}

	// What the rich-edit control reports for a click on characters [start, end) of its text.
	void click(HWND view, UINT mouse_message, LONG start, LONG end) {
		// Built by hand, so that a case can choose the mouse message and a range that the control
		// need not have detected as a link.
		ENLINK link = {};
		link.nmhdr.hwndFrom = view;
		link.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID(view));
		link.nmhdr.code = EN_LINK;
		link.msg = mouse_message;
		link.chrg = {start, end};
		// Controls send WM_NOTIFY to their parent, so the main window receives it just as it would
		// from the view.
		SendMessageW(g.main_window, WM_NOTIFY, link.nmhdr.idFrom, reinterpret_cast<LPARAM>(&link));
	}

private:
	void (*saved_)(const std::wstring &) = nullptr;
};

TEST_F(LinkTest, LeftClickOpensOnlyWebAndMailLinksOfEitherView) {
	const std::wstring text = L"see http://example.org/x or file:///C:/run.exe, mailto:a@example.org end";
	struct Case {
		const char *name;
		HWND view;
		UINT message;
		const wchar_t *link;
		bool opened;
	};
	// Both views share one rule: only the left button going up opens, and the scheme still
	// decides. File links are clicked in both, and the other mouse messages use a link that would
	// otherwise open.
	const Case cases[] = {
		{"topic, web link", g.topic_view, WM_LBUTTONUP, L"http://example.org/x", true},
		{"view, web link", g.buffer_view, WM_LBUTTONUP, L"http://example.org/x", true},
		{"view, mail link", g.buffer_view, WM_LBUTTONUP, L"mailto:a@example.org", true},
		{"topic, file link", g.topic_view, WM_LBUTTONUP, L"file:///C:/run.exe", false},
		{"view, file link", g.buffer_view, WM_LBUTTONUP, L"file:///C:/run.exe", false},
		{"view, right click", g.buffer_view, WM_RBUTTONUP, L"http://example.org/x", false},
		{"view, button going down", g.buffer_view, WM_LBUTTONDOWN, L"http://example.org/x", false},
		{"view, mouse moving", g.buffer_view, WM_MOUSEMOVE, L"http://example.org/x", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		SetWindowTextW(c.view, text.c_str());
		// The text is a single line, so offsets in the string are also character positions in the
		// control.
		LONG start = LONG(text.find(c.link)), end = start + LONG(wcslen(c.link));
		opened_links.clear();
		click(c.view, c.message, start, end);
		if (c.opened)
			EXPECT_EQ(opened_links, std::vector<std::wstring>{c.link});
		else
			EXPECT_TRUE(opened_links.empty()) << testing::PrintToString(opened_links);
	}
}

// A real click on a link that the view detected in its text.
TEST_F(LinkTest, ClickOnADetectedLinkOpensIt) {
	const std::wstring text = L"go to https://example.org/page now";
	SetWindowTextW(g.buffer_view, text.c_str());
	// Real mouse input goes to the window under the pointer, so the main window has to be in front
	// of any others.
	SetForegroundWindow(g.main_window);
	pump(100);

	// The click lands at index 14, inside the address that starts at 6. The whole address is
	// expected, so its limits must come from the view's own detection.
	ASSERT_NO_FATAL_FAILURE(click_view_at(LONG(text.find(L"example"))));
	EXPECT_EQ(opened_links, std::vector<std::wstring>{L"https://example.org/page"});
}

// A rebuild puts a new control in the view's place; whatever the old one was to the window, the new
// one is: identifier, styles, place, tab order, font, limits, notifications, focus and visibility.
TEST_F(LinkTest, RebuiltViewTakesTheOldOnesPlaceInEveryRespect) {
	// The three situations differ in who holds the focus and whether the view is visible, both of
	// which a rebuild could disturb.
	enum Where { on_view, on_input, log_shown };
	for (Where where : {on_view, on_input, log_shown}) {
		SCOPED_TRACE(where == on_view ? "focus on the view" : where == on_input ? "focus on the input" : "log shown");
		// Each round starts with one fresh buffer; lines from the round before would otherwise
		// still be there.
		mirror.buffers.clear();
		Buffer &buffer = add_current_buffer(L"#test");
		// Enough lines to overflow the view. The link is in the last one, so it is in sight when
		// the view stands at its end.
		for (int i = 0; i < 200; i++) {
			Relay::EventData_BufferLine event;
			event.buffer_name = L"#test";
			event.when = uint64_t(_time64(nullptr)) * 1000;
			auto text = std::make_unique<Relay::ItemData_Text>();
			text->text = i == 199 ? L"go to https://example.org/page now" : L"line " + std::to_wstring(i);
			event.items.push_back(std::move(text));
			buffer.lines.push_back(convert_buffer_line(event));
		}
		// This first refresh only sets the stage; the one under test comes after the old view's
		// properties have been noted.
		refresh_buffer(buffer);
		if (where == log_shown) {
			ShowWindow(g.buffer_view, SW_HIDE);
			ShowWindow(g.log_view, SW_SHOW);
		}
		SetForegroundWindow(g.main_window);
		SetFocus(where == on_view ? g.buffer_view : where == on_input ? g.input_field : g.log_view);
		pump(50);
		const HWND old = g.buffer_view;
		const HWND focus = GetFocus();
		RECT old_rect = child_rect(old);
		// The scroll bar bit is left out because it comes and goes with the content and is not a
		// property to carry over.
		const LONG old_style = GetWindowLongW(old, GWL_STYLE) & ~WS_VSCROLL;
		const LONG old_ex_style = GetWindowLongW(old, GWL_EXSTYLE);
		CHARFORMAT2W old_format = {}, format = {};
		old_format.cbSize = format.cbSize = sizeof format;
		SendMessageW(old, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&old_format));

		refresh_buffer(buffer);
		pump(50);
		// If the control had been kept, the comparisons below would set it against itself and
		// prove nothing.
		ASSERT_NE(g.buffer_view, old);
		EXPECT_FALSE(IsWindow(old));
		EXPECT_EQ(GetDlgItem(g.main_window, 12), g.buffer_view);
		EXPECT_EQ(GetWindowLongW(g.buffer_view, GWL_STYLE) & ~WS_VSCROLL, old_style);
		EXPECT_EQ(GetWindowLongW(g.buffer_view, GWL_EXSTYLE), old_ex_style);
		RECT rect = child_rect(g.buffer_view);
		EXPECT_TRUE(EqualRect(&rect, &old_rect));
		// The new view must stand between the list and the log view, as Tab follows this order; a
		// newly created child does not get that place by itself.
		EXPECT_EQ(GetWindow(g.buffer_list, GW_HWNDNEXT), g.buffer_view);
		EXPECT_EQ(GetWindow(g.buffer_view, GW_HWNDNEXT), g.log_view);
		EXPECT_EQ(bool(IsWindowVisible(g.buffer_view)), where != log_shown);
		// The focus moves to the new view only if the old one had it; otherwise it stays where it
		// was.
		EXPECT_EQ(GetFocus(), focus == old ? g.buffer_view : focus);
		// A new rich edit reports neither links nor scrolling until it is asked to, and it has a
		// much smaller text limit, so these settings do not come by themselves with a new control.
		EXPECT_EQ(SendMessageW(g.buffer_view, EM_GETEVENTMASK, 0, 0), LRESULT(ENM_LINK | ENM_SCROLL));
		EXPECT_EQ(SendMessageW(g.buffer_view, EM_GETLIMITTEXT, 0, 0), LRESULT(0x7FFFFFFF));
		EXPECT_NE(SendMessageW(g.buffer_view, EM_GETAUTOURLDETECT, 0, 0), 0);
		SendMessageW(g.buffer_view, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
		EXPECT_STREQ(format.szFaceName, old_format.szFaceName);
		EXPECT_EQ(format.yHeight, old_format.yHeight);
		EXPECT_EQ(format.bCharSet, old_format.bCharSet);
		EXPECT_TRUE(view_shows_end());

		// Deactivating and activating the window brings the focus back to the new view, not the dead one.
		if (where == on_view) {
			// Losing activation saves the focused child and gaining it restores that child, so a
			// handle still pointing to the destroyed view would show here.
			SendMessageW(g.main_window, WM_ACTIVATE, WA_INACTIVE, 0);
			SendMessageW(g.main_window, WM_ACTIVATE, WA_ACTIVE, 0);
			EXPECT_EQ(GetFocus(), g.buffer_view);
		}
		if (where == log_shown)
			continue;

		// Its scrolling tells the status line where the view is.
		SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
		pump();
		EXPECT_EQ(window_get_text(g.status_label), status_arrow() + L"#test");
		SendMessageW(g.buffer_view, WM_VSCROLL, SB_BOTTOM, 0);
		pump();
		EXPECT_EQ(window_get_text(g.status_label), L"#test");

		// A real click on the link it detected opens it.
		FINDTEXTEXW find = {{0, -1}, L"example.org", {}};
		// The view puts a time before each line, so the position of the link is looked up in the
		// view and not computed. The range from 0 to -1 covers the whole text, and a failed search
		// gives -1.
		const LRESULT at = SendMessageW(g.buffer_view, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find));
		ASSERT_GE(at, 0);
		opened_links.clear();
		ASSERT_NO_FATAL_FAILURE(click_view_at(LONG(at)));
		EXPECT_EQ(opened_links, std::vector<std::wstring>{L"https://example.org/page"});
	}
}

TEST_F(WindowTest, RestoringTheWindowClearsASeenHighlight) {
	struct Case {
		const char *name;
		bool scrolled_up, log_shown, has_buffer;
		bool highlighted_after;
	};
	// The highlight counts as seen only when the buffer view is visible, stands at its end and has
	// a current buffer; each of the other rows breaks one of these conditions.
	const Case cases[] = {
		{"end in view", false, false, true, false},
		{"scrolled up", true, false, true, true},
		{"log shown", false, true, true, true},
		{"no current buffer", false, false, false, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		mirror.buffers.clear();
		mirror.buffer_current.clear();
		Buffer &buffer = add_current_buffer(L"#test");
		// The name no longer matches the buffer, so fill_view writes its text straight into the
		// control and restoring finds no buffer to clear.
		if (!c.has_buffer)
			mirror.buffer_current = L"#gone";
		ShowWindow(g.log_view, c.log_shown ? SW_SHOW : SW_HIDE);
		ShowWindow(g.buffer_view, c.log_shown ? SW_HIDE : SW_SHOW);
		fill_view(200);
		SendMessageW(g.buffer_view, EM_SCROLL, SB_BOTTOM, 0);
		if (c.scrolled_up)
			SendMessageW(g.buffer_view, EM_LINESCROLL, 0, -50);
		pump();
		// Minimizing comes after the scrolling, so the highlight set below cannot be cleared by
		// the view reaching its end.
		ShowWindow(g.main_window, SW_MINIMIZE);
		pump();
		// The line that highlights arrives while the window is minimized.
		buffer.highlighted = true;

		// Restores the window by the system command, as the taskbar does.
		SendMessageW(g.main_window, WM_SYSCOMMAND, SC_RESTORE, 0);
		pump();
		EXPECT_FALSE(IsIconic(g.main_window));
		EXPECT_EQ(mirror.buffers[0].highlighted, c.highlighted_after);
	}
}

TEST_F(WindowTest, SystemColourChangeRepaintsTheTopicBackground) {
	// A colour that the program does not use, so that the later answer can only come from the
	// repaint.
	SendMessageW(g.topic_view, EM_SETBKGNDCOLOR, 0, RGB(1, 2, 3));
	SendMessageW(g.main_window, WM_SYSCOLORCHANGE, 0, 0);
	// EM_SETBKGNDCOLOR answers with the colour it replaces.
	EXPECT_EQ(COLORREF(SendMessageW(g.topic_view, EM_SETBKGNDCOLOR, 0, RGB(4, 5, 6))), GetSysColor(COLOR_BTNFACE));
}

TEST_F(WindowTest, WindowTextHasExactlyItsCharacters) {
	// The cases include an empty text, characters beyond ASCII, one that takes two UTF-16 units,
	// and 5003 characters, which would show a buffer of fixed size.
	const std::wstring cases[] = {
		L"",
		L"a",
		L"#chan(+nt)",
		L"caf\u00e9 \U0001F847 \u4e2d\u6587",
		std::wstring(5000, L'x') + L"end",
	};
	for (const std::wstring &text : cases) {
		SetWindowTextW(g.input_field, text.c_str());
		std::wstring read = window_get_text(g.input_field);
		// Checked separately because a terminating null left in the string would count here.
		EXPECT_EQ(read.size(), text.size());
		EXPECT_EQ(read, text);
	}
}

TEST_F(WindowTest, MessageQueueStopsAtQuitAndLeavesWhatFollows) {
	PostMessageW(g.main_window, WM_NULL, 0, 0);
	// Posted as an ordinary message, this keeps its place between the other two. PostQuitMessage
	// would set a flag that is reported only once the queue is empty, and the message after it
	// would be handled first.
	PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 3, 0);
	PostMessageW(g.main_window, WM_APP, 7, 0);
	EXPECT_FALSE(process_messages(accelerators));
	MSG message = {};
	ASSERT_TRUE(PeekMessageW(&message, g.main_window, WM_APP, WM_APP, PM_REMOVE));
	EXPECT_EQ(message.wParam, 7u);
	// After a quit the queue can be processed again: the WM_QUIT was consumed and does not linger.
	EXPECT_TRUE(process_messages(accelerators));
}

TEST_F(WindowTest, ClosingTheWindowPostsQuit) {
	SendMessageW(g.main_window, WM_CLOSE, 0, 0);
	EXPECT_FALSE(IsWindow(g.main_window));
	MSG message = {};
	bool quit = false;
	// Empties the queue without dispatching, since WM_QUIT may stand behind other messages.
	while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		quit = quit || message.message == WM_QUIT;
	EXPECT_TRUE(quit);
	// The window is gone, so the handle is cleared before the fixture tears down.
	g.main_window = nullptr;
}

// Runs `act` on the first dialog of this thread to appear while a modal loop runs.
struct ModalScript {
	// A timer procedure has no parameter for user data, so the running script is reached through
	// this pointer. The script must therefore outlive the modal call that follows start().
	static ModalScript *current;
	void (*act)(HWND dialog) = nullptr;
	bool acted = false;

	static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
		// #32770 is the window class of system dialogs, which message boxes use as well.
		HWND dialog = FindWindowW(L"#32770", nullptr);
		// The timer may fire before the dialog is up; it then stays set and tries again 50 ms
		// later.
		if (!current || current->acted || !dialog)
			return;
		// Set before the action runs, because the action may handle messages itself and a second
		// tick could come in the middle of it.
		current->acted = true;
		KillTimer(nullptr, id);
		current->act(dialog);
	}
	UINT_PTR start() {
		current = this;
		// A timer without a window is called when its message is dispatched, which the dialog's
		// own loop does while DialogBoxParamW or the message box blocks the test.
		return SetTimer(nullptr, 0, 50, tick);
	}
};
ModalScript *ModalScript::current = nullptr;

TEST_F(WindowTest, ConnectDialogReadsBothFieldsOnEitherButton) {
	struct Case {
		const char *name;
		void (*act)(HWND);
		INT_PTR result;
		const wchar_t *host, *port;
	};
	// Both buttons leave the typed fields in relay_socket: "exit" returns IDCANCEL but still hands
	// over the host "h" and an empty port. Escape and the close box arrive as IDCANCEL too. Escape
	// is posted so that it passes through the dialog's message loop, which makes the cancel
	// command of it.
	const Case cases[] = {
		{"connect", [](HWND d) {
			 SetDlgItemTextW(d, IDC_CONNECT_HOST, L"relay.example.org");
			 SetDlgItemTextW(d, IDC_CONNECT_PORT, L"9001");
			 SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(d, IDOK)));
		 },
			IDOK, L"relay.example.org", L"9001"},
		{"exit", [](HWND d) {
			 SetDlgItemTextW(d, IDC_CONNECT_HOST, L"h");
			 SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(d, IDCANCEL)));
		 },
			IDCANCEL, L"h", L""},
		{"escape", [](HWND d) {
			 PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
			 (void)d;
		 },
			IDCANCEL, L"", L""},
		{"close box", [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL, L"", L""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Old values in both fields show that the dialog overwrites them even with empty text.
		relay_socket.host = L"old";
		relay_socket.port = L"old";
		ModalScript script;
		script.act = c.act;
		script.start();
		INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONNECT), g.main_window,
			connect_proc, 0);
		EXPECT_TRUE(script.acted);
		EXPECT_EQ(result, c.result);
		EXPECT_EQ(relay_socket.host, c.host);
		EXPECT_EQ(relay_socket.port, c.port);
	}
}

TEST_F(WindowTest, ConnectDialogStartsEmptyWithTheFocusOnTheHost) {
	ModalScript script;
	// Static because the action is a plain function pointer: a lambda that captured locals would
	// not convert to one.
	static std::wstring host, port;
	static bool focus_on_host;
	script.act = [](HWND d) {
		host = window_get_text(GetDlgItem(d, IDC_CONNECT_HOST));
		port = window_get_text(GetDlgItem(d, IDC_CONNECT_PORT));
		// Read inside the running dialog, since its controls are gone once DialogBoxParamW
		// returns.
		focus_on_host = GetFocus() == GetDlgItem(d, IDC_CONNECT_HOST);
		EndDialog(d, IDCANCEL);
	};
	script.start();
	DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONNECT), g.main_window, connect_proc, 0);
	ASSERT_TRUE(script.acted);
	EXPECT_EQ(host, L"");
	EXPECT_EQ(port, L"");
	EXPECT_TRUE(focus_on_host);
}

TEST_F(WindowTest, ErrorMessageIsOwnedByTheMainWindowWithAnErrorIcon) {
	ModalScript script;
	static std::wstring text;
	static std::wstring caption;
	static HWND owner;
	static bool has_icon;
	script.act = [](HWND box) {
		owner = GetWindow(box, GW_OWNER);
		caption = window_get_text(box);
		has_icon = false;
		// The icon and the text are both static controls without fixed identifiers to rely on
		// here, so they are told apart by style and by having text.
		for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
			wchar_t name[16] = {};
			GetClassNameW(c, name, 16);
			if (_wcsicmp(name, L"Static"))
				continue;
			// The static types are numbers within a mask, not single bits, so the masked value is
			// compared as a whole.
			if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
				has_icon = true;
			else if (GetWindowTextLengthW(c))
				text = window_get_text(c);
		}
		// Posted, so that this action returns to the timer before the box closes.
		PostMessageW(box, WM_COMMAND, IDOK, 0);
	};
	script.start();
	// Blocks until the script presses OK; without the timer set above it would wait for a user.
	show_error_message(L"Connection closed.");
	ASSERT_TRUE(script.acted);
	EXPECT_EQ(owner, g.main_window);
	EXPECT_EQ(text, L"Connection closed.");
	EXPECT_EQ(caption, L"Error") << "the system's default caption";
	EXPECT_TRUE(has_icon);
}

// Without a backslash, find_last_of gives npos and the path comes back whole. The result has no
// trailing backslash.
std::wstring folder_of(const std::wstring &path) { return path.substr(0, path.find_last_of(L'\\')); }

// A null module means the running program itself, which is how the test finds its own folder.
std::wstring module_path(HMODULE module) {
	wchar_t path[MAX_PATH] = {};
	GetModuleFileNameW(module, path, MAX_PATH);
	return path;
}

// The rich-edit library (and shcore.dll) come from the system folder, whether the loader knows the flag
// that says so or is given the full path; a DLL that only the program's folder has is not loaded.
TEST(SystemLibrary, OnlyTheSystemFolderIsSearched) {
	wchar_t system[MAX_PATH] = {};
	ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
	const std::wstring beside_name = L"lumo-beside-only.dll";
	const std::wstring beside = folder_of(module_path(nullptr)) + L"\\" + beside_name;
	// A real DLL under a name of its own: it would load if the program's folder were searched, so
	// a refusal is about the place and not the file.
	ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\msftedit.dll").c_str(), beside.c_str(), FALSE));

	for (bool flag_known : {true, false}) {
		SCOPED_TRACE(flag_known ? "with the flag" : "by the full path");
		HMODULE rich_edit = load_system_library(L"Msftedit.dll", flag_known);
		ASSERT_NE(rich_edit, nullptr);
		EXPECT_EQ(lstrcmpiW(folder_of(module_path(rich_edit)).c_str(), system), 0) << module_path(rich_edit);
		FreeLibrary(rich_edit);

		// Cleared first, so that a code other than zero must come from this load.
		SetLastError(0);
		EXPECT_EQ(load_system_library(beside_name.c_str(), flag_known), nullptr);
		EXPECT_NE(GetLastError(), 0u) << "the failure says why";
	}
	// The ordinary search would have found it: the program's folder comes first.
	HMODULE found = LoadLibraryW(beside_name.c_str());
	EXPECT_NE(found, nullptr);
	if (found)
		FreeLibrary(found);
	// Deleted only after it has been freed, because Windows does not delete a DLL that is still
	// loaded.
	DeleteFileW(beside.c_str());
	EXPECT_EQ(load_system_library(L"no-such-library.dll"), nullptr);
}

// The masks differ by 0x1800, the touch and pointer bits, which start with 6.2. The wait at the
// end is the real check of the chosen mask: it fails if the system does not accept the flags.
TEST(MainLoop, WakeMaskHoldsOnlyWhatTheRunningSystemKnows) {
	struct Case {
		DWORD major, minor;
		DWORD mask;
	} cases[] = {
		{6, 0, 0x04FF},   // Vista
		{6, 1, 0x04FF},   // 7
		{6, 2, 0x1CFF},   // 8: QS_TOUCH and QS_POINTER from here on
		{6, 3, 0x1CFF},
		{10, 0, 0x1CFF},
	};
	for (const Case &c : cases)
		EXPECT_EQ(main_loop_wake_mask(c.major, c.minor), c.mask) << c.major << "." << c.minor;
	// The system this runs on takes the mask chosen for it.
	EXPECT_NE(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, main_loop_wake_mask()), WAIT_FAILED);
}

// Whatever runs out of memory while the relay's data is handled ends the program with one error,
// the system's text for it, like a failed connection.
TEST(MainLoop, MemoryRunningOutIsAnErrorToShow) {
	// The outcomes cover success, an error that the handler reports, an exception, and a flag
	// raised although the handler returns true. In the last case the flag must win over the return
	// value.
	struct Case {
		const char *name;
		bool (*socket_events)(std::wstring &error);
		bool served;
		std::wstring error;
	} cases[] = {
		{"served", [](std::wstring &) { return true; }, true, L""},
		{"a failure of the connection", [](std::wstring &error) {
			error = L"Connection closed.";
			return false;
		}, false, L"Connection closed."},
		{"an allocation that failed", [](std::wstring &) -> bool { throw std::bad_alloc(); }, false,
			out_of_memory_text()},
		{"memory that ran out while a batch was finished", [](std::wstring &) {
			relay_out_of_memory = true;
			return true;
		}, false, out_of_memory_text()},
	};
	// Kept to be put back after the loop, because the pointer is shared by the whole process.
	auto *const real = main_loop_socket_events;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		main_loop_socket_events = c.socket_events;
		std::wstring error;
		EXPECT_EQ(main_loop_serve(2, error), c.served);
		EXPECT_EQ(error, c.error);
		// The flag must be taken down once it is reported, or the next batch would fail without
		// cause.
		EXPECT_FALSE(relay_out_of_memory);
	}
	main_loop_socket_events = real;
	// Two cases compare against this text; if it were empty, they would pass without any error
	// being shown.
	EXPECT_FALSE(out_of_memory_text().empty());
}

}  // namespace
