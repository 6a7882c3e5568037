// The view's scroll bar stands for the current buffer's whole history, although the view holds only a
// window of it: its thumb says where the reader is among all shown lines, and dragging it (real mouse
// input) shows that part of the history in one step.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "client/lines.h"
#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/view/history_bar.h"

namespace {

SCROLLINFO bar_info() {
	SCROLLINFO info = {};
	info.cbSize = sizeof info;
	info.fMask = SIF_ALL;
	GetScrollInfo(g.history_bar, SB_CTL, &info);
	return info;
}

// The text of the view's top row.
std::wstring top_row() {
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	POINTL corner = {text.left, text.top};
	const LONG at = LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
	wchar_t row[64] = {};
	TEXTRANGEW range = {{at, at + 40}, row};
	SendMessageW(g.buffer_view, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
	std::wstring text_of_row(row);
	return text_of_row.substr(0, text_of_row.find(L'\r'));
}

class HistoryBarTest : public ViewFixture {
protected:
	Buffer &long_buffer(size_t count) {
		mirror.buffers.emplace_back();
		Buffer &buffer = mirror.buffers.back();
		buffer.name = L"#long";
		const uint64_t now = uint64_t(_time64(nullptr)) * 1000;
		buffer.lines.reserve(count);
		for (size_t i = 0; i < count; i++)
			buffer.lines.push_back(make_line(Relay::Rendition::BARE, now,
				{make_run(L"line " + std::to_wstring(i) + L" of the history")}));
		mirror.buffer_current = buffer.name;
		refresh_buffer(buffer);
		pump();
		return buffer;
	}

	// Presses the left button on the thumb, moves to `y` (in the bar's client coordinates; one past
	// either end goes beyond it) and lets go: the scroll bar's own drag, through the system's input.
	void drag_thumb_to(int y) {
		SCROLLBARINFO bar = {};
		bar.cbSize = sizeof bar;
		ASSERT_TRUE(GetScrollBarInfo(g.history_bar, OBJID_CLIENT, &bar));
		const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
		const int thumb = bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2;
		POINT to = {0, y};
		ClientToScreen(g.history_bar, &to);
		SetForegroundWindow(g.main_window);
		SetCursorPos(x, thumb);
		pump(50);
		INPUT inputs[4] = {};
		for (INPUT &input : inputs) input.type = INPUT_MOUSE;
		inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
		// Absolute moves are in 65 536ths of the primary screen.
		const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
		for (int i = 1; i <= 2; i++) {
			const int step_y = thumb + (to.y - thumb) * i / 2;
			inputs[i].mi.dx = LONG(x * 65536LL / width);
			inputs[i].mi.dy = LONG(step_y * 65536LL / height);
			inputs[i].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
		}
		inputs[3].mi.dwFlags = MOUSEEVENTF_LEFTUP;
		ASSERT_EQ(SendInput(4, inputs, sizeof(INPUT)), 4u);
		pump(500);
	}
};

TEST_F(HistoryBarTest, TheThumbStandsForTheWholeHistoryAndDraggingItGoesAnywhereInOneStep) {
	long_buffer(100000);
	ASSERT_GT(buffer_first_shown_line(), 90000u) << "the view holds the newest lines only";

	// Following the end: the thumb at the bottom of a range of all 100 000 lines.
	SCROLLINFO info = bar_info();
	EXPECT_EQ(info.nMin, 0);
	EXPECT_EQ(info.nMax, 99999);
	EXPECT_GT(info.nPage, 5u);
	EXPECT_EQ(info.nPos + int(info.nPage), info.nMax + 1);

	// To the top: the first line, at once.
	RECT bar = {};
	GetClientRect(g.history_bar, &bar);
	drag_thumb_to(bar.top - 20);
	EXPECT_EQ(buffer_first_shown_line(), 0u);
	EXPECT_NE(top_row().find(L"line 0 of the history"), std::wstring::npos) << testing::PrintToString(top_row());
	EXPECT_EQ(bar_info().nPos, 0);
	EXPECT_FALSE(buffer_at_bottom());

	// To the middle: the line there, at the top of the view.
	drag_thumb_to((bar.top + bar.bottom) / 2);
	info = bar_info();
	EXPECT_GT(info.nPos, 30000);
	EXPECT_LT(info.nPos, 70000);
	EXPECT_NE(top_row().find(L"line " + std::to_wstring(info.nPos) + L" of"), std::wstring::npos)
		<< testing::PrintToString(top_row()) << " at " << info.nPos;

	// A wheel turn from there moves the thumb with the view.
	const int before = info.nPos;
	SendMessageW(g.buffer_view, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
	EXPECT_GT(bar_info().nPos, before);

	// To the bottom: the newest lines, followed again.
	drag_thumb_to(bar.bottom + 20);
	EXPECT_TRUE(buffer_at_bottom());
	EXPECT_FALSE(buffer_view_cut());
	info = bar_info();
	EXPECT_EQ(info.nPos + int(info.nPage), info.nMax + 1);
	const std::wstring all = view_text(g.buffer_view);
	EXPECT_EQ(all.substr(all.size() - 25), L"line 99999 of the history");
}

// The bar's ends and arrows, as its messages come to the main window.
TEST_F(HistoryBarTest, EndsAndArrowsOfTheBar) {
	long_buffer(5000);
	auto scroll = [](WORD code) {
		SendMessageW(g.main_window, WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(g.history_bar));
	};
	scroll(SB_TOP);
	EXPECT_EQ(buffer_first_shown_line(), 0u);
	EXPECT_EQ(bar_info().nPos, 0);
	EXPECT_NE(top_row().find(L"line 0 of"), std::wstring::npos) << testing::PrintToString(top_row());
	// An arrow scrolls the view as its own would (by the control's line, a row or two).
	scroll(SB_LINEDOWN);
	const int after_arrow = bar_info().nPos;
	EXPECT_GE(after_arrow, 1);
	EXPECT_LE(after_arrow, 2);
	EXPECT_NE(top_row().find(L"line " + std::to_wstring(after_arrow) + L" of"), std::wstring::npos)
		<< testing::PrintToString(top_row());
	scroll(SB_PAGEDOWN);
	EXPECT_GT(bar_info().nPos, 5);
	scroll(SB_BOTTOM);
	EXPECT_TRUE(buffer_at_bottom());
	const SCROLLINFO info = bar_info();
	EXPECT_EQ(info.nPos + int(info.nPage), info.nMax + 1);
}

// Far up the history, with the lines that arrive waiting below a view cut short, the bar still counts
// them: a moment later, without a move of the reader, its range is the whole history again.
TEST_F(HistoryBarTest, TheBarFollowsTheHistoryWhileTheReaderIsFarUp) {
	Buffer &buffer = long_buffer(5000);
	SendMessageW(g.main_window, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(g.history_bar));
	pump();
	ASSERT_EQ(bar_info().nPos, 0);
	const uint64_t now = uint64_t(_time64(nullptr)) * 1000;
	for (int round = 0; round < 3; round++) {
		for (int i = 0; i < 400; i++) {
			auto event = std::make_unique<Relay::EventData_BufferLine>();
			event->buffer_name = buffer.name;
			event->when = now;
			auto text = std::make_unique<Relay::ItemData_Text>();
			text->text = L"arrived " + std::to_wstring(i);
			event->items.push_back(std::move(text));
			relay_process_buffer_line(buffer, *event);
		}
		pump(HISTORY_BAR_REFRESH_MS + 150);
		const SCROLLINFO info = bar_info();
		EXPECT_EQ(info.nMax, int(buffer.lines.size()) - 1) << "round " << round;
		EXPECT_EQ(info.nPos, 0) << "the reader stays at the first line";
	}
}

// Each step of the reader puts the thumb right; what of the bar is drawn again is only what the thumb
// left or covers now, and nothing when it stands on the same pixels (over a long history, most steps).
TEST_F(HistoryBarTest, AStepDrawsOnlyWhatTheThumbLeftOrCovers) {
	long_buffer(1000);
	auto thumb = [] {
		SCROLLBARINFO bar = {};
		bar.cbSize = sizeof bar;
		EXPECT_TRUE(GetScrollBarInfo(g.history_bar, OBJID_CLIENT, &bar));
		return bar;
	};
	RECT whole = {};
	GetClientRect(g.history_bar, &whole);
	struct Step {
		const char *name;
		UINT message;
		WPARAM wparam;
	} steps[] = {
		{"a row up", WM_VSCROLL, SB_LINEUP},
		{"a row up again", WM_VSCROLL, SB_LINEUP},
		{"a third row up", WM_VSCROLL, SB_LINEUP},
		{"a notch up", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA)},
		{"a page up", WM_VSCROLL, SB_PAGEUP},
		{"another page up", WM_VSCROLL, SB_PAGEUP},
	};
	bool unmoved = false, moved = false;
	for (const Step &step : steps) {
		SCOPED_TRACE(step.name);
		pump();
		ValidateRect(g.history_bar, nullptr);
		const SCROLLBARINFO before = thumb();
		const int position = bar_info().nPos;
		if (step.message == WM_MOUSEWHEEL)
			SendMessageW(g.buffer_view, step.message, step.wparam, 0);
		else
			SendMessageW(g.main_window, step.message, step.wparam, reinterpret_cast<LPARAM>(g.history_bar));
		const SCROLLBARINFO after = thumb();
		ASSERT_LT(bar_info().nPos, position) << "the reader moved up";
		RECT drawn = {};
		const bool any = GetUpdateRect(g.history_bar, &drawn, FALSE) != FALSE;
		if (before.xyThumbTop == after.xyThumbTop && before.xyThumbBottom == after.xyThumbBottom) {
			EXPECT_FALSE(any) << "drawn " << drawn.top << " to " << drawn.bottom;
			unmoved = true;
			continue;
		}
		moved = true;
		ASSERT_TRUE(any);
		EXPECT_EQ(drawn.top, std::min(before.xyThumbTop, after.xyThumbTop));
		EXPECT_EQ(drawn.bottom, std::max(before.xyThumbBottom, after.xyThumbBottom));
		EXPECT_GT(drawn.top, whole.top) << "the arrow above is not drawn again";
		EXPECT_LT(drawn.bottom, whole.bottom) << "nor the one below";
	}
	EXPECT_TRUE(unmoved) << "a row of 1 000 lines moves the thumb by less than a pixel";
	EXPECT_TRUE(moved) << "two pages of them by a few";

	// A bar that changed otherwise is drawn whole.
	SCROLLBARINFO before = thumb(), after = before;
	RECT changed = {};
	after.rgstate[0] = STATE_SYSTEM_UNAVAILABLE;
	EXPECT_FALSE(thumb_change(before, after, changed));
	after = before;
	after.rcScrollBar.bottom += 10;
	EXPECT_FALSE(thumb_change(before, after, changed));
}

}  // namespace
