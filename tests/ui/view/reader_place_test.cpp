// The reader's place: what the reader sees at the view's top left and what they selected stay as they
// were through whatever the view does meanwhile, and only the reader's own moves change them.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "client/lines.h"
#include "tests/fixture/make_event.h"
#include "tests/ui/view/view_support.h"
#include "ui/buffer_view.h"
#include "ui/find_bar.h"
#include "ui/status.h"

namespace {

// One time for every line, so that a second passing while a test runs changes no text.
uint64_t now_ms() {
	static const uint64_t start = uint64_t(_time64(nullptr)) * 1000;
	return start;
}

// Long enough to wrap in a narrow view, each line told apart by its number.
std::wstring words(const std::wstring &tag, int number) {
	return tag + L" " + std::to_wstring(number) + L" lorem ipsum dolor sit amet, consectetur adipiscing elit, "
		L"sed do eiusmod tempor incididunt ut labore et dolore magna aliqua, ut enim ad minim veniam, quis nostrud "
		L"exercitation ullamco " + std::to_wstring(number);
}

std::wstring selected() {
	CHARRANGE range = {};
	SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
	const std::wstring all = view_text(g.buffer_view);
	if (range.cpMin < 0 || range.cpMax <= range.cpMin || size_t(range.cpMax) > all.size()) return L"";
	return all.substr(size_t(range.cpMin), size_t(range.cpMax - range.cpMin));
}

// Sizes the main window for a view `width` pixels wide, as the user does.
void view_width(int width) {
	RECT view = {}, main = {};
	GetWindowRect(g.buffer_view, &view);
	GetWindowRect(g.main_window, &main);
	const int now = view.right - view.left;
	SetWindowPos(g.main_window, nullptr, 0, 0, main.right - main.left + width - now, 740, SWP_NOMOVE | SWP_NOZORDER);
	GetWindowRect(g.buffer_view, &view);
	ASSERT_EQ(view.right - view.left, width);
}

// Where the top of the row that holds character `at` stands.
LONG row_top(LONG at) {
	POINTL point = {};
	SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), at);
	return point.y;
}

LONG top_left_character() {
	RECT rect = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
	POINTL corner = {rect.left + 1, rect.top + 1};
	return LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
}

// Whether `seen` (what top_left gave, unique in the view) still begins in the view's top row: its
// lines may wrap anew, and then it stands within that row.
bool still_at_top_left(const std::wstring &seen) {
	const std::wstring all = view_text(g.buffer_view);
	const size_t at = all.find(seen);
	return at != std::wstring::npos && row_top(LONG(at)) == row_top(top_left_character());
}

size_t lines_shown() { return buffer_end_of_shown_lines() - buffer_first_shown_line(); }

bool ends_with(const std::wstring &text, const std::wstring &end) {
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ReaderPlaceTest : public ViewFixture {
public:
	void TearDown() override {
		g.read_pending = false;
		ViewFixture::TearDown();
	}

	// The current buffer, of `count` lines; every seventh unimportant. The view is 592 pixels wide.
	Buffer &make_buffer(int count, bool hide_unimportant = false) {
		view_width(592);
		g.buffers.clear();
		buffer_view_start();
		g.buffers.emplace_back();
		Buffer &buffer = g.buffers.back();
		buffer.name = L"chan";
		buffer.hide_unimportant = hide_unimportant;
		g.buffer_current = buffer.name;
		for (int i = 0; i < count; i++) {
			BufferLine line = make_line(Relay::Rendition::BARE, now_ms(), {make_run(words(L"old", i))});
			line.is_unimportant = i % 7 == 3;
			buffer.lines.push_back(std::move(line));
		}
		refresh_buffer(buffer);
		pump();
		return buffer;
	}

	void arrive(Buffer &buffer, const std::wstring &text) {
		relay_process_buffer_line(buffer, *make_event(buffer.name, text, now_ms()));
	}
	// One read's lines; `more` says the read stopped with bytes left.
	void batch(Buffer &buffer, int count, bool more) {
		EventBatch events;
		for (int i = 0; i < count; i++) arrive(buffer, words(L"new", ++arrived));
		g.read_pending = more;
	}

	using ViewFixture::pump;
	int arrived = 0;
};

// What the reader does to leave the end.
struct Action {
	const char *name;
	std::function<void()> act;
};

// What happens to the view meanwhile; some of it begins before the reader moves.
struct Meanwhile {
	const char *name;
	std::function<void(ReaderPlaceTest &, Buffer &)> happen;
	std::function<void(ReaderPlaceTest &, Buffer &)> begin = nullptr;
};

void wheel_up() {
	SendMessageW(g.buffer_view, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
}

TEST_F(ReaderPlaceTest, WhatTheReaderSeesAndSelectedStaysThroughWhatHappensMeanwhile) {
	const Action actions[] = {
		{"wheel up", [] { for (int i = 0; i < 3; i++) wheel_up(); }},
		{"Page Up from the input field", [] {
			SetFocus(g.input_field);
			SendMessageW(g.buffer_view, EM_SCROLL, SB_PAGEUP, 0);
		}},
		{"Page Up in the focused view", [] {
			SetFocus(g.buffer_view);
			SendMessageW(g.buffer_view, WM_KEYDOWN, VK_PRIOR, 0);
			SetFocus(g.input_field);
		}},
		{"the view's scroll to the top", [] { SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0); }},
		{"the history bar's top", [] {
			SendMessageW(g.main_window, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(g.history_bar));
			wheel_up();
		}},
	};
	const Meanwhile meanwhile[] = {
		{"a steady flood", [](ReaderPlaceTest &t, Buffer &b) {
			for (int i = 0; i < 4; i++) t.batch(b, 12, true);
			t.batch(b, 12, false);
		}},
		{"a flood that began while the view followed", [](ReaderPlaceTest &t, Buffer &b) {
			for (int i = 0; i < 4; i++) t.batch(b, 12, true);
			t.batch(b, 12, false);
		}, [](ReaderPlaceTest &t, Buffer &b) { t.batch(b, 12, true); }},
		{"a burst of more than an eighth of a rebuild", [](ReaderPlaceTest &t, Buffer &b) { t.batch(b, 20, false); }},
		{"a block coming in at the top", [](ReaderPlaceTest &, Buffer &) { buffer_bring_in_older(); }},
		// Blocks that make the view drop lines at its far end come in only while the reader is at its top:
		// rebuild_test's AViewHoldsAtMostItsLimitAndTheLinesItDroppedComeBack covers that, and the
		// selection case below a drop with a selection.
		{"a rebuild of the same buffer", [](ReaderPlaceTest &, Buffer &b) {
			b.hide_unimportant = !b.hide_unimportant;
			refresh_buffer(b);
		}},
		{"a resize", [](ReaderPlaceTest &, Buffer &) { view_width(1000); }},
		{"minimize and restore", [](ReaderPlaceTest &t, Buffer &) {
			ShowWindow(g.main_window, SW_MINIMIZE);
			t.pump(50);
			ShowWindow(g.main_window, SW_RESTORE);
			t.pump(50);
		}},
	};
	for (const Action &action : actions) {
		for (const Meanwhile &event : meanwhile) {
			SCOPED_TRACE(std::string(action.name) + ", " + event.name);
			ShownLimits limits(60, 20, 120);
			Buffer &buffer = make_buffer(400, true);
			SetFocus(g.input_field);
			if (event.begin) event.begin(*this, buffer);
			action.act();
			pump();
			ASSERT_FALSE(buffer_at_bottom());
			const std::wstring seen = top_left();
			ASSERT_FALSE(seen.empty());
			// A word of what the reader sees, selected.
			const std::wstring all = view_text(g.buffer_view);
			RECT rect = {};
			SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
			POINTL corner = {rect.left + 1, rect.top + 1};
			const LONG at = LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
			CHARRANGE word = {at, at + 3};
			SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&word));
			const std::wstring chosen = selected();
			ASSERT_EQ(chosen, all.substr(size_t(at), 3));
			ASSERT_EQ(top_left(), seen);

			event.happen(*this, buffer);
			pump();
			EXPECT_TRUE(still_at_top_left(seen)) << "now at the top left: " << testing::PrintToString(top_left());
			EXPECT_EQ(selected(), chosen);
			EXPECT_FALSE(buffer_at_bottom());
		}
	}
}

// After a find, the reader going back to the end stays there when the next line arrives.
TEST_F(ReaderPlaceTest, TheEndAfterAFindIsKept) {
	const struct {
		const char *name;
		std::function<void()> to_end;
	} cases[] = {
		{"buffer_show_end", [] { buffer_show_end(); }},
		{"Ctrl+End in the view", [] {
			BYTE saved[256] = {}, state[256] = {};
			GetKeyboardState(saved);
			std::copy(saved, saved + 256, state);
			state[VK_CONTROL] = 0x80;
			SetKeyboardState(state);
			SendMessageW(g.buffer_view, WM_KEYDOWN, VK_END, 0);
			SetKeyboardState(saved);
		}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ShownLimits limits(60, 20, 120);
		Buffer &buffer = make_buffer(400);
		buffer.lines[10] = make_line(Relay::Rendition::BARE, now_ms(), {make_run(L"needle in an old line")});
		refresh_buffer(buffer);
		pump();
		find_bar_open();
		SetWindowTextW(g.find_field, L"needle");
		find_bar_changed();
		// The match is shown once typing pauses.
		pump(find_bar_show_delay_ms + 100);
		ASSERT_NE(top_left().find(L"needle"), std::wstring::npos) << "the find shows the old match";
		c.to_end();
		pump();
		ASSERT_TRUE(buffer_at_bottom());
		arrive(buffer, L"after the find");
		find_bar_follow();
		pump();
		EXPECT_TRUE(buffer_at_bottom());
		EXPECT_FALSE(buffer_view_cut());
		EXPECT_TRUE(ends_with(view_text(g.buffer_view), L"after the find"));
		find_bar_close();
	}
}

// A selection survives a block coming in above it and lines dropped below it.
TEST_F(ReaderPlaceTest, ASelectionSurvivesABlockAtTheTopAndADrop) {
	ShownLimits limits(60, 20, 70);
	make_buffer(400);
	SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	pump();
	const std::wstring all = view_text(g.buffer_view);
	const size_t at = all.find(L"lorem");
	ASSERT_NE(at, std::wstring::npos);
	CHARRANGE word = {LONG(at), LONG(at + 5)};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&word));
	const std::wstring line_of_it = all.substr(all.rfind(L'\n', at) + 1, 12);
	const size_t first = buffer_first_shown_line();
	SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	pump();
	ASSERT_LT(buffer_first_shown_line(), first) << "no block came in";
	EXPECT_EQ(selected(), L"lorem");
	CHARRANGE range = {};
	SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
	const std::wstring now = view_text(g.buffer_view);
	EXPECT_EQ(now.substr(now.rfind(L'\n', size_t(range.cpMin)) + 1, 12), line_of_it) << "another line's word";
}

// A view scrolled up a little way keeps to its limit while thousands of lines arrive.
TEST_F(ReaderPlaceTest, AViewScrolledUpKeepsToItsLimit) {
	ShownLimits limits(60, 20, 120);
	Buffer &buffer = make_buffer(200);
	SetFocus(g.input_field);
	wheel_up();
	pump();
	ASSERT_FALSE(buffer_at_bottom());
	const std::wstring seen = top_left();
	size_t most = 0;
	for (int i = 0; i < 2000; i++) {
		batch(buffer, 4, false);
		most = std::max(most, lines_shown());
	}
	EXPECT_LE(most, 120u);
	EXPECT_EQ(top_left(), seen);
}

// A flood while minimized, every line unread: each burst's rebuild shows an eighth of a rebuild's lines.
TEST_F(ReaderPlaceTest, ABurstWhileMinimizedShowsAnEighth) {
	ShownLimits limits(80, 20, 400);
	Buffer &buffer = make_buffer(100);
	buffer.new_messages = uint32_t(buffer.lines.size());
	refresh_buffer(buffer);
	ShowWindow(g.main_window, SW_MINIMIZE);
	pump();
	batch(buffer, 60, false);
	const size_t shown = lines_shown();
	ShowWindow(g.main_window, SW_RESTORE);
	pump();
	EXPECT_LE(shown, 80u / 8 + 2);
	EXPECT_GE(shown, 80u / 8);
}

// A view cut short whose last lines are all hidden ends its cut at its bottom, and says so.
TEST_F(ReaderPlaceTest, ACutViewEndingInHiddenLinesEndsItsCut) {
	ShownLimits limits(30, 15, 45);
	Buffer &buffer = make_buffer(200, true);
	for (size_t i = buffer.lines.size() - 25; i < buffer.lines.size(); i++) buffer.lines[i].is_unimportant = true;
	refresh_buffer(buffer);
	pump();
	for (int i = 0; i < 10; i++) SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	ASSERT_TRUE(buffer_view_cut());
	for (int i = 0; i < 100 && buffer_view_cut(); i++) {
		POINT bottom = {0, 1 << 24};
		SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&bottom));
		SendMessageW(g.buffer_view, WM_VSCROLL, SB_LINEDOWN, 0);
		pump();
	}
	EXPECT_FALSE(buffer_view_cut());
	EXPECT_TRUE(buffer_at_bottom());
	wchar_t status[512] = {};
	GetWindowTextW(g.status_label, status, 512);
	EXPECT_EQ(std::wstring(status).find(status_arrow()), std::wstring::npos) << "status: " << testing::PrintToString(std::wstring(status));
}

// Events that ask for a rebuild, with lines before and after them in one read: what the batch shows is
// what processing each event alone shows.
TEST_F(ReaderPlaceTest, ABatchShowsWhatEventsOneByOneShow) {
	const auto unimportant_leak = [] {
		auto event = make_event(L"other", L"leaked unimportant", now_ms());
		event->is_unimportant = true;
		event->leak_to_active = true;
		return event;
	};
	const struct {
		const char *name;
		std::function<std::unique_ptr<Relay::EventData>()> event;
		bool leak_after;
	} cases[] = {
		{"hiding unimportant lines", [] { return make::update(L"chan", make::global(), true); }, true},
		{"activation", [] { return make::activate(L"chan"); }, false},
		{"clear", [] { return make::clear(L"chan"); }, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::wstring texts[2];
		for (const bool together : {false, true}) {
			make_buffer(30);
			g.buffers.emplace_back();
			g.buffers.back().name = L"other";
			pump();
			const auto events = [&] {
				feed(make_event(L"chan", L"before", now_ms()));
				feed(c.event());
				if (c.leak_after) feed(unimportant_leak());
				feed(make_event(L"chan", L"after", now_ms()));
			};
			if (together) {
				EventBatch batch;
				events();
			} else {
				events();
			}
			pump();
			texts[together] = view_text(g.buffer_view);
		}
		EXPECT_EQ(texts[1], texts[0]);
	}
}

// Ctrl+End where the focus normally is, in the input field, shows the end.
TEST_F(ReaderPlaceTest, CtrlEndFromTheInputFieldShowsTheEnd) {
	ShownLimits limits(60, 20, 120);
	make_buffer(400);
	SetFocus(g.input_field);
	SendMessageW(g.main_window, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(g.history_bar));
	for (int i = 0; i < 5; i++) SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	pump();
	ASSERT_FALSE(buffer_at_bottom());
	BYTE saved[256] = {}, state[256] = {};
	GetKeyboardState(saved);
	std::copy(saved, saved + 256, state);
	state[VK_CONTROL] = 0x80;
	SetKeyboardState(state);
	SendMessageW(g.input_field, WM_KEYDOWN, VK_END, 0);
	SetKeyboardState(saved);
	pump();
	EXPECT_TRUE(buffer_at_bottom());
	EXPECT_FALSE(buffer_view_cut());
	EXPECT_TRUE(ends_with(view_text(g.buffer_view), words(L"old", 399)));
}

}  // namespace
