// The find bar through the main loop's message processing, with real keys: opening it from every
// child, stepping through the matches, closing it, and what it searches (the current buffer's whole
// history, the log while it is shown, the new buffer after a switch, lines that arrive meanwhile).
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "client/actions.h"
#include "client/lines.h"
#include "ui/view/log_view.h"
#include "connection/connection.h"
#include "tests/fixture/stored_lines.h"
#include "tests/ui/input/input_support.h"
#include "ui/shell/window_text.h"
#include "ui/view/buffer_view.h"
#include "ui/input/find_bar.h"

namespace {

// A run in the default format, or bold.
TestRun run(const std::wstring &text, bool bold = false) {
	RunFormat format;
	format.bold = bold;
	return make_run(text, format);
}

// Today, so that no date line comes between the lines.
uint64_t now_ms() { return uint64_t(_time64(nullptr)) * 1000; }

BufferLine line(const std::vector<TestRun> &runs) { return make_line(Relay::Rendition::BARE, now_ms(), runs); }

// A line for "#find" from the relay.
std::unique_ptr<Relay::EventData_BufferLine> dave_line() {
	auto event = std::make_unique<Relay::EventData_BufferLine>();
	event->buffer_name = L"#find";
	event->when = now_ms();
	auto item = std::make_unique<Relay::ItemData_Text>();
	item->text = L"dave: the NEEDLE is new";
	event->items.push_back(std::move(item));
	return event;
}

RECT child_rect(HWND child) {
	RECT rect = {};
	GetWindowRect(child, &rect);
	MapWindowPoints(HWND_DESKTOP, g.main_window, reinterpret_cast<POINT *>(&rect), 2);
	return rect;
}

std::wstring text_range(HWND view, LONG start, LONG end) {
	std::wstring text(size_t(end - start) + 1, L'\0');
	TEXTRANGEW range = {{start, end}, &text[0]};
	text.resize(size_t(SendMessageW(view, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range))));
	return text;
}

CHARRANGE view_selection() {
	CHARRANGE range = {};
	SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
	return range;
}

std::wstring view_selected_text() {
	const CHARRANGE range = view_selection();
	return text_range(g.buffer_view, range.cpMin, range.cpMax);
}

// The text of the view's line that holds the selection.
std::wstring selected_view_line() {
	const CHARRANGE range = view_selection();
	const LONG line = LONG(SendMessageW(g.buffer_view, EM_EXLINEFROMCHAR, 0, range.cpMin));
	const LONG start = LONG(SendMessageW(g.buffer_view, EM_LINEINDEX, WPARAM(line), 0));
	const LONG length = LONG(SendMessageW(g.buffer_view, EM_LINELENGTH, WPARAM(start), 0));
	return text_range(g.buffer_view, start, start + length);
}

// Whether the selection's start is within the view's client area.
bool selection_in_sight() {
	POINTL at = {};
	SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), view_selection().cpMin);
	RECT client = {};
	GetClientRect(g.buffer_view, &client);
	return at.y >= client.top && at.y < client.bottom;
}

int first_visible_line() { return int(SendMessageW(g.buffer_view, EM_GETFIRSTVISIBLELINE, 0, 0)); }

std::wstring count_text() { return window_get_text(g.find_count); }

// The field's background as the main window has it drawn.
COLORREF field_background() {
	HDC dc = CreateCompatibleDC(nullptr);
	SetBkColor(dc, RGB(1, 2, 3));
	SendMessageW(g.main_window, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(g.find_field));
	const COLORREF colour = GetBkColor(dc);
	DeleteDC(dc);
	return colour;
}

class Find : public KeyboardFixture {
protected:
	// A current buffer of 300 lines, "needle" in three of them (once split over two formats, once after
	// a line break within the line), shown in the view.
	Buffer &needles(const std::wstring &name = L"#find") {
		add_buffers({name}, name);
		Buffer &b = buffer(name);
		for (int i = 0; i < 300; i++) {
			if (i == 10)
				b.lines.push_back(line({run(L"alice: a Needle here")}));
			else if (i == 150)
				b.lines.push_back(line({run(L"bob: two lines\r\nand a nee", true), run(L"DLE")}));
			else if (i == 290)
				b.lines.push_back(line({run(L"carol: "), run(L"needle", true), run(L" at the end")}));
			else
				b.lines.push_back(line({run(L"filler line " + std::to_wstring(i))}));
		}
		refresh_buffer(b);
		pump();
		return b;
	}

	void expect_match(const wchar_t *count, const wchar_t *selected, const wchar_t *view_line) {
		EXPECT_EQ(count_text(), count);
		EXPECT_EQ(view_selected_text(), selected);
		EXPECT_NE(selected_view_line().find(view_line), std::wstring::npos) << testing::PrintToString(selected_view_line());
		EXPECT_TRUE(selection_in_sight());
	}
};

TEST_F(Find, CtrlFOpensTheBarFromEveryChildAndEscapeGivesTheFocusBack) {
	needles();
	// The views' area is the log's; the buffer view shares it with its scroll bar.
	const RECT view_at_rest = child_rect(g.buffer_view), log_at_rest = child_rect(g.log_view);
	const RECT input = child_rect(g.input_field);
	ASSERT_FALSE(IsWindowVisible(g.find_field));

	for (HWND child : {g.input_field, g.buffer_list, g.buffer_view, g.topic_view}) {
		SCOPED_TRACE(GetDlgCtrlID(child));
		focus(child);
		press({VK_CONTROL}, 'F');
		ASSERT_TRUE(IsWindowVisible(g.find_field));
		EXPECT_TRUE(IsWindowVisible(g.find_count));
		EXPECT_EQ(GetFocus(), g.find_field);

		// The bar is the bottom row of the views' area, as tall as the input field; the views give it up.
		const RECT view = child_rect(g.buffer_view), field = child_rect(g.find_field), count = child_rect(g.find_count);
		EXPECT_EQ(view.left, view_at_rest.left);
		EXPECT_EQ(view.top, view_at_rest.top);
		EXPECT_EQ(view.right, view_at_rest.right);
		EXPECT_EQ(field.bottom, view_at_rest.bottom);
		EXPECT_EQ(field.bottom - field.top, input.bottom - input.top);
		EXPECT_EQ(field.left, view_at_rest.left);
		EXPECT_GT(field.top, view.bottom) << "a gap between the view and the bar";
		EXPECT_LT(field.top - view.bottom, 10);
		EXPECT_LE(field.right, count.left);
		EXPECT_EQ(count.right, log_at_rest.right);
		EXPECT_EQ(child_rect(g.log_view).bottom, view.bottom);

		press({}, VK_ESCAPE);
		EXPECT_FALSE(IsWindowVisible(g.find_field));
		EXPECT_FALSE(IsWindowVisible(g.find_count));
		EXPECT_EQ(GetFocus(), child) << "the focus is back where it was";
		const RECT view_after = child_rect(g.buffer_view), log_after = child_rect(g.log_view);
		EXPECT_TRUE(EqualRect(&view_at_rest, &view_after)) << "the layout at rest is back";
		EXPECT_TRUE(EqualRect(&log_at_rest, &log_after));
	}
	EXPECT_EQ(field_text(), L"") << "no key leaked into the input field";
	EXPECT_TRUE(sent().empty());
	EXPECT_EQ(beeps, 0);
}

TEST_F(Find, TypingFindsTheNewestMatchAndTheKeysStepThroughThem) {
	needles();
	focus(g.input_field);
	press({VK_CONTROL}, 'F');
	type(L"NEEDLE");
	expect_match(L"3 of 3", L"needle", L"carol: needle at the end");

	struct Step {
		const char *name;
		std::vector<WORD> modifiers;
		WORD vk;
		const wchar_t *count, *selected, *line;
	};
	const Step steps[] = {
		{"F3: older", {}, VK_F3, L"2 of 3", L"neeDLE", L"and a neeDLE"},
		{"Enter: older", {}, VK_RETURN, L"1 of 3", L"Needle", L"alice: a Needle here"},
		{"F3 at the oldest: round to the newest", {}, VK_F3, L"3 of 3", L"needle", L"carol: needle"},
		{"Shift+F3 at the newest: round to the oldest", {VK_SHIFT}, VK_F3, L"1 of 3", L"Needle", L"alice: a Needle"},
		{"Shift+Enter: newer", {VK_SHIFT}, VK_RETURN, L"2 of 3", L"neeDLE", L"and a neeDLE"},
		{"Shift+F3: newer", {VK_SHIFT}, VK_F3, L"3 of 3", L"needle", L"carol: needle"},
	};
	for (const Step &step : steps) {
		SCOPED_TRACE(step.name);
		press(step.modifiers, step.vk);
		expect_match(step.count, step.selected, step.line);
		EXPECT_EQ(GetFocus(), g.find_field);
	}
	EXPECT_EQ(window_get_text(g.find_field), L"NEEDLE") << "Enter typed nothing";
	EXPECT_EQ(field_text(), L"");
	EXPECT_EQ(buffer(L"#find").history.size(), 0u) << "Enter in the bar sends no input";
	EXPECT_TRUE(sent().empty());
	EXPECT_TRUE(IsWindow(g.main_window));

	// Ctrl+F again selects the query, so that typing replaces it; the search is kept.
	press({VK_CONTROL}, 'F');
	DWORD start = 0, end = 0;
	SendMessageW(g.find_field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
	EXPECT_EQ(start, 0u);
	EXPECT_EQ(end, 6u);
	type(L"filler line 12");
	expect_match(L"11 of 11", L"filler line 12", L"filler line 129");
}

// Typing shows the count at every keystroke, but brings a match far back into the view only once the
// typing pauses: one jump for the last query, not one for every keystroke.
TEST_F(Find, TheMatchIsShownWhenTypingPauses) {
	const size_t newest = buffer_view_newest_lines;
	buffer_view_newest_lines = 50;
	needles();
	press({VK_CONTROL}, 'F');
	const size_t first = buffer_first_shown_line();
	ASSERT_GT(first, 150u);
	// All keys at once, and only as long as handling them takes.
	const std::wstring query = L"a needle h";
	std::vector<INPUT> inputs;
	for (wchar_t c : query)
		for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
			INPUT input = {};
			input.type = INPUT_KEYBOARD;
			input.ki.wScan = c;
			input.ki.dwFlags = KEYEVENTF_UNICODE | up;
			inputs.push_back(input);
		}
	ASSERT_EQ(SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
	pump(30);
	ASSERT_EQ(window_get_text(g.find_field), query);
	EXPECT_EQ(count_text(), L"1 of 1");
	EXPECT_EQ(buffer_first_shown_line(), first) << "no line brought in while typing";
	pump(find_bar_show_delay_ms + 100);
	expect_match(L"1 of 1", L"a Needle h", L"alice: a Needle here");
	EXPECT_LE(buffer_first_shown_line(), 10u);
	buffer_view_newest_lines = newest;
}

// The view holds only the newest lines at first; a match further back brings older lines in.
TEST_F(Find, AMatchInLinesTheViewHasNotBroughtInYet) {
	const size_t newest = buffer_view_newest_lines, block = buffer_view_block_lines;
	buffer_view_newest_lines = 50;
	buffer_view_block_lines = 20;
	needles();
	ASSERT_GT(buffer_first_shown_line(), 150u);
	press({VK_CONTROL}, 'F');
	type(L"needle");
	expect_match(L"3 of 3", L"needle", L"carol: needle");
	press({}, VK_F3);
	expect_match(L"2 of 3", L"neeDLE", L"and a neeDLE");
	EXPECT_LE(buffer_first_shown_line(), 150u);
	EXPECT_GT(buffer_first_shown_line(), 10u) << "no further back than needed";
	press({}, VK_F3);
	expect_match(L"1 of 3", L"Needle", L"alice: a Needle here");
	EXPECT_LE(buffer_first_shown_line(), 10u);
	buffer_view_newest_lines = newest;
	buffer_view_block_lines = block;
}

TEST_F(Find, NoMatchIsShownByTheFieldAloneWithoutABoxOrASound) {
	needles();
	press({VK_CONTROL}, 'F');
	const COLORREF usual = field_background();
	std::vector<std::wstring> boxes = error_boxes_during([&] {
		type(L"needles");
		press({}, VK_F3);
		press({}, VK_RETURN);
	});
	EXPECT_TRUE(boxes.empty());
	EXPECT_EQ(beeps, 0);
	EXPECT_EQ(count_text(), L"0 of 0");
	EXPECT_NE(field_background(), usual);
	EXPECT_EQ(field_background(), RGB(255, 214, 214));

	press({}, VK_BACK);
	EXPECT_EQ(count_text(), L"3 of 3");
	EXPECT_EQ(field_background(), usual) << "a match takes the mark away";
	press({VK_CONTROL}, 'F');
	press({}, VK_BACK);
	EXPECT_EQ(count_text(), L"") << "an empty field counts nothing";
	EXPECT_EQ(field_background(), usual);
}

// A long history is searched a slice at a time, with the window's messages between the slices: the
// count and the match come once every line is searched, a line that arrives meanwhile is searched
// with the others, and a step in the middle goes from the newest match of the whole search.
TEST_F(Find, ALongHistoryIsSearchedASliceAtATime) {
	const unsigned slice_ms = find_bar_search_slice_ms;
	const size_t step_lines = find_bar_search_step_lines;
	find_bar_search_slice_ms = 0;
	find_bar_search_step_lines = 10;
	needles();
	press({VK_CONTROL}, 'F');
	const COLORREF usual = field_background();

	// The field's change notification is sent at once: the keystroke's own slice, and no more.
	SetWindowTextW(g.find_field, L"needle");
	EXPECT_TRUE(find_bar_searching());
	EXPECT_EQ(count_text(), L"") << "the count waits for the whole search";
	EXPECT_EQ(field_background(), usual) << "nothing found yet is not nothing found";
	feed(dave_line());
	for (int i = 0; i < 300 && find_bar_searching(); i++) pump(5);
	EXPECT_FALSE(find_bar_searching());
	expect_match(L"4 of 4", L"NEEDLE", L"dave: the NEEDLE is new");

	SetWindowTextW(g.find_field, L"needl");
	ASSERT_TRUE(find_bar_searching());
	find_bar_step(true);
	EXPECT_FALSE(find_bar_searching());
	expect_match(L"3 of 4", L"needl", L"carol: needle at the end");

	SetWindowTextW(g.find_field, L"needles");
	for (int i = 0; i < 300 && find_bar_searching(); i++) pump(5);
	EXPECT_EQ(count_text(), L"0 of 0");
	EXPECT_NE(field_background(), usual);
	find_bar_search_slice_ms = slice_ms;
	find_bar_search_step_lines = step_lines;
}

TEST_F(Find, ALineThatArrivesDoesNotMoveTheMatch) {
	needles();
	press({VK_CONTROL}, 'F');
	type(L"needle");
	press({}, VK_F3);
	expect_match(L"2 of 3", L"neeDLE", L"and a neeDLE");
	const int first = first_visible_line();

	feed(dave_line());
	pump();
	EXPECT_EQ(count_text(), L"2 of 4") << "the new line's match is counted, the current one keeps its number";
	EXPECT_EQ(view_selected_text(), L"neeDLE");
	EXPECT_EQ(first_visible_line(), first) << "the view stayed where it was";
	EXPECT_EQ(GetFocus(), g.find_field);

	press({VK_SHIFT}, VK_F3);
	press({VK_SHIFT}, VK_F3);
	expect_match(L"4 of 4", L"NEEDLE", L"dave: the NEEDLE is new");
}

// What the reader selects after a find is theirs: lines that arrive with more matches leave it.
TEST_F(Find, ArrivingMatchesLeaveTheReadersOwnSelection) {
	needles();
	press({VK_CONTROL}, 'F');
	type(L"needle");
	press({}, VK_F3);
	ASSERT_EQ(count_text(), L"2 of 3");
	const CHARRANGE match = view_selection();
	CHARRANGE own = {match.cpMin + 20, match.cpMin + 24};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&own));
	const std::wstring chosen = view_selected_text();
	ASSERT_FALSE(chosen.empty());

	feed(dave_line());
	feed(dave_line());
	pump();
	EXPECT_EQ(count_text(), L"2 of 5");
	const CHARRANGE now = view_selection();
	EXPECT_EQ(now.cpMin, own.cpMin);
	EXPECT_EQ(now.cpMax, own.cpMax);
	EXPECT_EQ(view_selected_text(), chosen);
}

// A view made again from the model (new colours, a new time zone, another DPI) still shows the match.
TEST_F(Find, AViewMadeAgainShowsTheMatchAgain) {
	needles();
	press({VK_CONTROL}, 'F');
	type(L"needle");
	press({}, VK_F3);
	ASSERT_EQ(count_text(), L"2 of 3");
	for (UINT message : {UINT(WM_SYSCOLORCHANGE), UINT(WM_TIMECHANGE)}) {
		SCOPED_TRACE(message);
		const HWND before = g.buffer_view;
		SendMessageW(g.main_window, message, 0, 0);
		pump();
		ASSERT_NE(g.buffer_view, before) << "the view was made again";
		expect_match(L"2 of 3", L"neeDLE", L"and a neeDLE");
	}
}

// The bar holds the buffer, not its name: renamed (the other person of a private buffer changed nick),
// the matches, the current one and the view all stay, and each step is a step, not a new view.
TEST_F(Find, ARenameOfTheBufferKeepsTheMatchesAndTheView) {
	needles(L"alice");
	press({VK_CONTROL}, 'F');
	type(L"needle");
	press({}, VK_F3);
	expect_match(L"2 of 3", L"neeDLE", L"and a neeDLE");
	const int first = first_visible_line();

	auto rename = std::make_unique<Relay::EventData_BufferRename>();
	rename->buffer_name = L"alice";
	rename->new_name = L"alice_away";
	feed(std::move(rename));
	pump();
	EXPECT_EQ(count_text(), L"2 of 3");
	EXPECT_EQ(view_selected_text(), L"neeDLE");
	EXPECT_EQ(first_visible_line(), first) << "the view stayed where it was";

	const HWND view = g.buffer_view;
	press({}, VK_F3);
	expect_match(L"1 of 3", L"Needle", L"alice: a Needle here");
	press({VK_SHIFT}, VK_F3);
	expect_match(L"2 of 3", L"neeDLE", L"and a neeDLE");
	EXPECT_EQ(g.buffer_view, view) << "a step to a line the view holds made the view again";
}

// Cleared, and as many lines again in the same read: the matches are those of the lines there now.
TEST_F(Find, AClearLeavesNoMatchOfTheLinesItRemoved) {
	Buffer &b = needles();
	press({VK_CONTROL}, 'F');
	type(L"needle");
	ASSERT_EQ(count_text(), L"3 of 3");
	{
		EventBatch read;
		auto clear = std::make_unique<Relay::EventData_BufferClear>();
		clear->buffer_name = L"#find";
		feed(std::move(clear));
		for (size_t i = 0; i < 300; i++) {
			auto event = dave_line();
			event->items.clear();
			auto item = std::make_unique<Relay::ItemData_Text>();
			item->text = i == 7 ? L"a needle again" : L"plain " + std::to_wstring(i);
			event->items.push_back(std::move(item));
			feed(std::move(event));
		}
	}
	pump();
	ASSERT_EQ(b.lines.size(), 300u);
	EXPECT_EQ(count_text(), L"1 of 1");
	press({}, VK_F3);
	EXPECT_EQ(view_selected_text(), L"needle");
	EXPECT_NE(selected_view_line().find(L"a needle again"), std::wstring::npos) << testing::PrintToString(selected_view_line());
}

TEST_F(Find, SwitchingBuffersKeepsTheBarOpenAndSearchesTheNewBuffer) {
	needles();
	add_buffer(L"#other");
	press({VK_CONTROL}, 'F');
	type(L"needle");
	ASSERT_EQ(count_text(), L"3 of 3");

	Buffer &other = buffer(L"#other");
	for (int i = 0; i < 100; i++)
		other.lines.push_back(line({run(i == 40 ? L"eve: one needle, two needles" : L"other " + std::to_wstring(i))}));
	auto activate = std::make_unique<Relay::EventData_BufferActivate>();
	activate->buffer_name = L"#other";
	feed(std::move(activate));
	pump();
	EXPECT_TRUE(IsWindowVisible(g.find_field));
	EXPECT_EQ(window_get_text(g.find_field), L"needle");
	expect_match(L"2 of 2", L"needle", L"two needles");
	press({VK_CONTROL}, 'F');
	press({}, VK_F3);
	expect_match(L"1 of 2", L"needle", L"eve: one needle");
}

TEST_F(Find, WhileTheLogIsShownTheBarSearchesIt) {
	needles();
	press({VK_CONTROL}, 'F');
	type(L"log");
	ASSERT_EQ(count_text(), L"0 of 0");

	buffer_toggle_log();
	uint32_t seq = 0;
	take_one<Relay::CommandData_BufferLog>(seq);
	Relay::ResponseData_BufferLog log;
	const std::string text = "first log line\nnot this one\nthe LOG's end\n";
	log.log.assign(text.begin(), text.end());
	relay_process_callbacks(seq, L"", &log);
	pump();
	ASSERT_TRUE(IsWindowVisible(g.log_view));

	DWORD start = 0, end = 0;
	auto log_selection = [&] {
		SendMessageW(g.log_view, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
		return log_text().substr(start, end - start);
	};
	EXPECT_EQ(count_text(), L"2 of 2");
	EXPECT_EQ(log_selection(), L"LOG");
	EXPECT_EQ(start, 34u) << "positions count the line breaks as the Edit control does";
	press({}, VK_F3);
	EXPECT_EQ(count_text(), L"1 of 2");
	EXPECT_EQ(log_selection(), L"log");
	EXPECT_EQ(start, 6u);

	focus(g.find_field);
	press({VK_CONTROL}, 'F');
	type(L"line");
	EXPECT_EQ(count_text(), L"1 of 1") << "the log's lines, not the buffer's";

	buffer_toggle_log();
	pump();
	EXPECT_FALSE(IsWindowVisible(g.log_view));
	EXPECT_EQ(count_text(), L"298 of 298") << "back to the buffer";
	EXPECT_EQ(view_selected_text(), L"line");
}

}  // namespace
