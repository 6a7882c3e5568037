// The reader's place: what the reader sees at the view's top left and what they selected stay as they
// were through whatever the view does meanwhile, and only the reader's own moves change them.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/lines.h"
#include "tests/fixture/make_event.h"
#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/input/find_bar.h"
#include "ui/view/status_line.h"
#include "ui/shell/theme.h"
#include "connection/dispatch.h"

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
		relay_socket.read_pending = false;
		ViewFixture::TearDown();
	}

	// The current buffer, of `count` lines; every seventh unimportant. The view is 592 pixels wide.
	Buffer &make_buffer(int count, bool hide_unimportant = false) {
		view_width(592);
		mirror.buffers.clear();
		buffer_view_start();
		mirror.buffers.emplace_back();
		Buffer &buffer = mirror.buffers.back();
		buffer.name = L"chan";
		buffer.hide_unimportant = hide_unimportant;
		mirror.buffer_current = buffer.name;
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
		relay_socket.read_pending = more;
	}

	using ViewFixture::feed;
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

// Only the reader moves the view, wherever the focus is. Each reader action leaves the end, the focus
// goes to the input field or the view, something happens meanwhile, and then the character at the top
// left, the selection and the unread count are as they should be.
TEST_F(ReaderPlaceTest, OnlyTheReaderMovesTheViewWhereverTheFocusIs) {
	// The point of the view's text area `down` rows from its top.
	const auto point_in_view = [](int down) {
		RECT rect = {};
		SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
		return MAKELPARAM(rect.left + 40, rect.top + g.font_height / 2 + down * g.font_height);
	};
	const Action actions[] = {
		{"the wheel", [] { for (int i = 0; i < 3; i++) wheel_up(); }},
		{"Page Up", [] { SendMessageW(g.buffer_view, WM_KEYDOWN, VK_PRIOR, 0); }},
		{"the history bar's thumb at the top", [] {
			SendMessageW(g.main_window, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(g.history_bar));
			wheel_up();
		}},
		{"a click into the view", [&] {
			wheel_up();
			SendMessageW(g.buffer_view, WM_LBUTTONDOWN, MK_LBUTTON, point_in_view(1));
			SendMessageW(g.buffer_view, WM_LBUTTONUP, 0, point_in_view(1));
		}},
		{"a selection by drag", [&] {
			wheel_up();
			SendMessageW(g.buffer_view, WM_LBUTTONDOWN, MK_LBUTTON, point_in_view(1));
			SendMessageW(g.buffer_view, WM_MOUSEMOVE, MK_LBUTTON, point_in_view(3));
			SendMessageW(g.buffer_view, WM_LBUTTONUP, 0, point_in_view(3));
		}},
	};
	struct Then {
		const char *name;
		std::function<void(ReaderPlaceTest &, Buffer &)> happen;
		bool place_kept;  // otherwise the lines it stood in are gone, and the view shows the new ones
		uint32_t unread;  // of "chan" afterwards, or of "other" once "chan" is gone
	};
	std::vector<std::wstring> boxes;
	const Then meanwhile[] = {
		{"a flood", [](ReaderPlaceTest &t, Buffer &b) {
			for (int i = 0; i < 4; i++) t.batch(b, 12, true);
			t.batch(b, 12, false);
		}, true, 60},
		{"one line", [](ReaderPlaceTest &t, Buffer &b) { t.arrive(b, L"one more"); }, true, 1},
		{"a rename of the shown buffer, then its hiding switched", [](ReaderPlaceTest &t, Buffer &) {
			t.feed(make::rename(L"chan", L"renamed"));
			t.feed(make::update(L"renamed", make::global(), false));
		}, true, 0},
		{"a clear with as many lines after it in the same read", [](ReaderPlaceTest &t, Buffer &b) {
			EventBatch events;
			t.feed(make::clear(L"chan"));
			for (int i = 0; i < 400; i++) t.arrive(b, L"after the clear " + std::to_wstring(i));
		}, false, 0},
		{"a switch to the dark theme", [](ReaderPlaceTest &, Buffer &) {
			theme_system().apps_use_light_theme = [](DWORD &value) { value = 0; return true; };
			SendMessageW(g.main_window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
		}, true, 0},
		{"the removal of the current buffer, and a line elsewhere", [](ReaderPlaceTest &t, Buffer &) {
			t.feed(make::remove(L"chan"));
			t.feed(make_event(L"other", L"elsewhere", now_ms()));
		}, true, 1},
		{"an error answer in the middle of a read", [&boxes](ReaderPlaceTest &t, Buffer &b) {
			relay_send(std::make_unique<Relay::CommandData_Active>());
			boxes = error_boxes_during([&] {
				EventBatch events;
				t.arrive(b, L"before the answer");
				t.feed(make::error(relay_link.command_seq, L"refused"));
				t.arrive(b, L"after the answer");
			});
		}, true, 2},
	};
	const ThemeSystem light = theme_system();
	for (const Action &action : actions) {
		for (const bool focus_in_view : {false, true}) {
			for (const Then &then : meanwhile) {
				SCOPED_TRACE(std::string(action.name) + (focus_in_view ? ", focus in the view, " : ", focus in the field, ") +
					then.name);
				ShownLimits limits(60, 20, 120);
				// Hidden lines, so that the relay's update after the rename shows them and rebuilds the view.
				make_buffer(400, true);
				mirror.buffers.emplace_back();
				mirror.buffers.back().name = L"other";
				Buffer &buffer = mirror.buffers[0];
				SetFocus(focus_in_view ? g.buffer_view : g.input_field);
				action.act();
				SetFocus(focus_in_view ? g.buffer_view : g.input_field);
				pump();
				ASSERT_FALSE(buffer_at_bottom());
				const std::wstring seen = top_left();
				ASSERT_FALSE(seen.empty());
				// What the click or drag selected, or else a word of what the reader sees.
				if (selected().empty() && std::string(action.name).find("click") == std::string::npos) {
					const LONG at = top_left_character();
					CHARRANGE word = {at, at + 3};
					SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&word));
				}
				CHARRANGE before = {};
				SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&before));
				const std::wstring chosen = selected();
				const std::wstring at_caret = view_text(g.buffer_view).substr(size_t(before.cpMin), 12);
				boxes.clear();

				then.happen(*this, buffer);
				pump();
				theme_system() = light;
				theme_decide();
				EXPECT_EQ(GetFocus(), focus_in_view ? g.buffer_view : g.input_field) << "the focus moved";
				if (then.place_kept) {
					EXPECT_TRUE(still_at_top_left(seen)) << "now at the top left: " << testing::PrintToString(top_left());
					EXPECT_EQ(selected(), chosen);
					if (chosen.empty()) {
						// A caret stays in the same text.
						CHARRANGE now = {};
						SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&now));
						EXPECT_EQ(view_text(g.buffer_view).substr(size_t(now.cpMin), 12), at_caret);
					}
					EXPECT_FALSE(buffer_at_bottom());
				} else {
					EXPECT_TRUE(buffer_at_bottom()) << "the lines read are gone; the view shows what there is";
					EXPECT_EQ(view_text(g.buffer_view).find(L"old "), std::wstring::npos);
				}
				const Buffer *counted = current_buffer() ? current_buffer() : buffer_by_name(L"other");
				ASSERT_NE(counted, nullptr);
				EXPECT_EQ(counted->new_messages + counted->new_unimportant_messages, then.unread);
				if (std::string(then.name).find("error") != std::string::npos) {
					EXPECT_EQ(boxes, std::vector<std::wstring>{L"refused"});
				}
			}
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
		{"Ctrl+End in the view", [] { press_ctrl_end(g.buffer_view); }},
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
			mirror.buffers.emplace_back();
			mirror.buffers.back().name = L"other";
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
	press_ctrl_end(g.input_field);
	pump();
	EXPECT_TRUE(buffer_at_bottom());
	EXPECT_FALSE(buffer_view_cut());
	EXPECT_TRUE(ends_with(view_text(g.buffer_view), words(L"old", 399)));
}

// Every line a view holds wraps anew at another width, which some controls take over a tenth of a
// second for a switch's lines: a view holding more than a jump shows is made anew at the new width
// with few lines around the reader, the end when following, and every line of a selection.
TEST_F(ReaderPlaceTest, AResizeToAnotherWidthLeavesFewLinesAroundTheReaderAndTheSelection) {
	ShownLimits limits(160, 20, 400);
	struct Case {
		const char *name;
		int wheel_notches;   // 0: following
		int selected_below;  // rows under the top row where a selection of three characters starts; -1 none
	} cases[] = {
		{"following", 0, -1},
		{"scrolled up", 30, -1},
		{"scrolled up, a selection far below", 150, 150},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		make_buffer(400);
		SetFocus(g.input_field);
		for (int i = 0; i < c.wheel_notches; i++) wheel_up();
		pump();
		ASSERT_GE(lines_shown(), 160u);
		const std::wstring seen = top_left();
		std::wstring chosen;
		if (c.selected_below >= 0) {
			const LONG at = LONG(view_text(g.buffer_view).find(L"exercitation", size_t(top_left_character())));
			LONG from = at;
			for (int row = 0; row < c.selected_below; row++)
				from = LONG(SendMessageW(g.buffer_view, EM_LINEINDEX,
					SendMessageW(g.buffer_view, EM_EXLINEFROMCHAR, 0, from) + 1, 0));
			CHARRANGE word = {from, from + 3};
			SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&word));
			chosen = selected();
			ASSERT_EQ(chosen.size(), 3u);
		}
		view_width(1000);
		pump();
		// A jump's 20 lines, or a little more for a screenful; the selection's lines besides.
		EXPECT_LE(lines_shown(), c.selected_below >= 0 ? 100u : 60u);
		if (c.wheel_notches == 0) {
			EXPECT_TRUE(buffer_at_bottom());
			EXPECT_TRUE(ends_with(view_text(g.buffer_view), words(L"old", 399)));
		} else {
			EXPECT_TRUE(still_at_top_left(seen)) << "now at the top left: " << testing::PrintToString(top_left());
			EXPECT_FALSE(buffer_at_bottom());
		}
		if (!chosen.empty()) {
			EXPECT_EQ(selected(), chosen);
		}
		// And back: the few lines wrap anew where they are.
		const size_t held = lines_shown();
		view_width(592);
		pump();
		EXPECT_EQ(lines_shown(), held);
		if (c.wheel_notches > 0) {
			EXPECT_TRUE(still_at_top_left(seen));
		}
		if (!chosen.empty()) {
			EXPECT_EQ(selected(), chosen);
		}
	}
}

}  // namespace
