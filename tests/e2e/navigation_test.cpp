// Moving between buffers with every keyboard command and with the buffer list, closing a buffer with
// a middle click, hiding unimportant lines, and the log view in place of the buffer.
#include <iterator>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

const std::vector<std::string> FOUR_CHANNELS = {
	R"(server_update "srv" registered user="lumo")",
	R"(buffer_update "#one" channel server="srv")",
	R"(buffer_update "#two" channel server="srv")",
	R"(buffer_update "#three" channel server="srv")",
	R"(buffer_update "#four" channel server="srv")",
	R"(buffer_activate "#two")",
};
const wchar_t *const NAMES[] = {L"#one", L"#two", L"#three", L"#four"};

class NavigationTest : public LumoTest {
protected:
	void SetUp() override {
		LumoTest::SetUp();
		ASSERT_NO_FATAL_FAILURE(connect());
		step("ignore active");
		steps(FOUR_CHANNELS);
		ASSERT_TRUE(wait_text(w.status, L"#two"));
	}

	// The relay is asked for `name`; once it agrees, the list, the status line and the field's focus
	// show that buffer.
	void expect_switch_to(const std::wstring &name) {
		EXPECT_EQ(without_seq(expect("buffer_activate")), "buffer_activate buffer_name=" + RelayControl::quote(name));
		EXPECT_TRUE(wait_text(w.status, name));
		int index = -1;
		for (int i = 0; i < int(std::size(NAMES)); i++)
			if (name == NAMES[i])
				index = i;
		EXPECT_TRUE(wait_for([&] { return list_selection(w.list) == index; }, TIMEOUT_MS)) << "list selection";
		EXPECT_TRUE(wait_for([&] { return focus_of(w.main) == w.input; }, TIMEOUT_MS)) << "the field has the focus";
	}
};

TEST_F(NavigationTest, EveryKeyboardCommandSwitchesAsAsked) {
	struct Case {
		const char *keys;
		WORD vk;
		bool ctrl;
		const wchar_t *target;
	};
	// From #two, in this order; each row starts where the one before it ended.
	const Case cases[] = {
		{"Ctrl+N", 'N', true, L"#three"},
		{"F6", VK_F6, false, L"#four"},
		{"Ctrl+Page Down, wrapping", VK_NEXT, true, L"#one"},
		{"Ctrl+P, wrapping", 'P', true, L"#four"},
		{"F5", VK_F5, false, L"#three"},
		{"Ctrl+Page Up", VK_PRIOR, true, L"#two"},
		{"Ctrl+Tab: the last buffer", VK_TAB, true, L"#three"},
		{"Ctrl+Tab again", VK_TAB, true, L"#two"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keys);
		if (c.ctrl)
			key(c.vk, {VK_CONTROL});
		else
			key(c.vk);
		expect_switch_to(c.target);
	}

	// Activity: a highlight anywhere wins over unread lines; unimportant lines alone attract nothing.
	steps({R"(line "#four" "unread")", R"(line "#one" highlight "lumo: look")", R"(line "#three" unimportant "joins")"});
	EXPECT_TRUE(wait_list({{with_count(L"#one", 1), true, true}, {L"#two"}, {L"#three"}, {with_count(L"#four", 1), true}}));
	struct Jump {
		const char *keys;
		wchar_t letter;
		const wchar_t *target;
	};
	const Jump jumps[] = {
		{"Alt+a: the highlight before the nearer unread buffer", L'a', L"#one"},
		{"Alt+a: the unread buffer, past the one with only unimportant lines", L'a', L"#four"},
	};
	for (const Jump &jump : jumps) {
		SCOPED_TRACE(jump.keys);
		alt(jump.letter);
		expect_switch_to(jump.target);
	}
	// Backwards and forwards choose the nearest in their direction.
	steps({R"(line "#one" "a")", R"(line "#three" "b")"});
	EXPECT_TRUE(wait_list({{with_count(L"#one", 1), true}, {L"#two"}, {with_count(L"#three", 1), true}, {L"#four"}}));
	alt(L'A');
	expect_switch_to(L"#three");
	alt(L'a');
	expect_switch_to(L"#one");
	// Nothing left to go to.
	alt(L'a');
	EXPECT_TRUE(nothing_arrives("buffer_activate"));

	// Alt+Shift+h asks the relay to hide unimportant lines; the status line follows its answer.
	alt(L'H');
	EXPECT_EQ(without_seq(expect("buffer_toggle_unimportant")), R"(buffer_toggle_unimportant buffer_name="#one")");
	EXPECT_TRUE(wait_text(w.status, L"#one<H>"));
	alt(L'H');
	EXPECT_EQ(without_seq(expect("buffer_toggle_unimportant")), R"(buffer_toggle_unimportant buffer_name="#one")");
	EXPECT_TRUE(wait_text(w.status, L"#one"));

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(NavigationTest, QuickPressesMoveOneBufferEachWhileTheRelayIsSlowToAnswer) {
	// A relay busy with a flood: the switches it was asked for are answered only later.
	step("answer buffer_activate none");
	ASSERT_NO_FATAL_FAILURE(front());
	press_key_times('N', 3, 30, {VK_CONTROL});
	const std::wstring targets[] = {L"#three", L"#four", L"#one"};
	std::vector<unsigned> requests;
	for (const std::wstring &target : targets) {
		std::string request = expect("buffer_activate");
		EXPECT_EQ(without_seq(request), "buffer_activate buffer_name=" + RelayControl::quote(target));
		requests.push_back(seq_of(request));
	}
	EXPECT_TRUE(nothing_arrives("buffer_activate"));
	EXPECT_EQ(text_of(w.status), L"#two") << "nothing switches before the relay does";

	// The relay catches up: each switch, then its answer.
	for (size_t i = 0; i < requests.size(); i++) {
		step("buffer_activate " + RelayControl::quote(targets[i]));
		step("response " + std::to_string(requests[i]));
	}
	EXPECT_TRUE(wait_text(w.status, L"#one"));
	EXPECT_TRUE(wait_for([&] { return list_selection(w.list) == 0; }, TIMEOUT_MS));

	// Every switch answered: the current buffer decides again.
	step("answer buffer_activate ok");
	key('N', {VK_CONTROL});
	expect_switch_to(L"#two");

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(NavigationTest, TheListSwitchesByClickAndKeyAndClosesByMiddleClick) {
	click_item(3, VK_LBUTTON);
	expect_switch_to(L"#four");
	click_item(0, VK_LBUTTON);
	expect_switch_to(L"#one");

	// Shift+Tab walks back from the field through the view to the list; Down there is a switch.
	key(VK_TAB, {VK_SHIFT});
	EXPECT_TRUE(wait_for([&] { return focus_of(w.main) == w.view; }, TIMEOUT_MS));
	key(VK_TAB, {VK_SHIFT});
	EXPECT_TRUE(wait_for([&] { return focus_of(w.main) == w.list; }, TIMEOUT_MS));
	key(VK_TAB, {VK_SHIFT});
	EXPECT_TRUE(wait_for([&] { return focus_of(w.main) == w.topic; }, TIMEOUT_MS));
	key(VK_TAB);
	EXPECT_TRUE(wait_for([&] { return focus_of(w.main) == w.list; }, TIMEOUT_MS));
	key(VK_DOWN);
	expect_switch_to(L"#two");

	// A middle click asks the current buffer to close the clicked one; the relay removes it.
	click_item(2, VK_MBUTTON);
	EXPECT_EQ(without_seq(expect("buffer_input")), R"(buffer_input buffer_name="#two" text="/buffer close #three")");
	EXPECT_TRUE(wait_list({{L"#one"}, {L"#two"}, {L"#four"}}));
	// Not with Ctrl held, and not below the last item.
	click_item(0, VK_MBUTTON, {VK_CONTROL});
	RECT last = list_item_rect(w.list, 2);
	ASSERT_NO_FATAL_FAILURE(front());
	click(w.list, {(last.left + last.right) / 2, last.bottom + (last.bottom - last.top) * 2}, VK_MBUTTON);
	EXPECT_TRUE(nothing_arrives("buffer_input"));
	EXPECT_EQ(list_count(w.list), 3);

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(NavigationTest, AltHShowsTheLogInPlaceOfTheBuffer) {
	steps({R"(line "#two" when=2024-05-01T12:30:00Z "first")", R"(line "#two" when=2024-05-01T12:31:00Z "second")"});
	ASSERT_TRUE(wait_for([&] { return view_lines().size() == 3; }, TIMEOUT_MS));
	alt(L'h');
	EXPECT_EQ(without_seq(expect("buffer_log")), R"(buffer_log buffer_name="#two")");
	EXPECT_TRUE(wait_text(w.log, L"2024-05-01 12:30:00 first\r\n2024-05-01 12:31:00 second\r\n"));
	EXPECT_TRUE(IsWindowVisible(w.log));
	EXPECT_FALSE(IsWindowVisible(w.view));
	EXPECT_EQ(focus_of(w.main), w.input) << "the focus stays in the field";
	alt(L'h');
	EXPECT_TRUE(wait_for([&] { return IsWindowVisible(w.view) && !IsWindowVisible(w.log); }, TIMEOUT_MS));
	EXPECT_EQ(text_of(w.log), L"") << "the log's text is let go";
	EXPECT_TRUE(nothing_arrives("buffer_log")) << "closing asks nothing";

	// Page Up and Page Down in the field scroll the log while it is shown.
	step(R"(stream 60 line "#two" "line {n}")");
	ASSERT_TRUE(wait_for([&] { return view_lines().size() == 64; }, TIMEOUT_MS));
	int view_top = first_visible_line(w.view);
	alt(L'h');
	EXPECT_EQ(without_seq(expect("buffer_log")), R"(buffer_log buffer_name="#two")");
	ASSERT_TRUE(wait_for([&] { return IsWindowVisible(w.log); }, TIMEOUT_MS));
	EXPECT_EQ(first_visible_line(w.log), 0) << "the log is not scrolled for the user";
	key(VK_NEXT);
	EXPECT_TRUE(wait_for([&] { return first_visible_line(w.log) > 0; }, TIMEOUT_MS));
	int log_down = first_visible_line(w.log);
	key(VK_PRIOR);
	EXPECT_TRUE(wait_for([&] { return first_visible_line(w.log) < log_down; }, TIMEOUT_MS));
	EXPECT_EQ(first_visible_line(w.view), view_top) << "the hidden view stays where it was";

	// Switching buffers closes the log before the new buffer is drawn.
	key('N', {VK_CONTROL});
	expect_switch_to(L"#three");
	EXPECT_TRUE(wait_for([&] { return IsWindowVisible(w.view) && !IsWindowVisible(w.log); }, TIMEOUT_MS));

	// The relay's refusal, and a log that is not UTF-8: one box each, the buffer stays in view.
	step(R"(answer buffer_log error "No log for this buffer")");
	alt(L'h');
	EXPECT_EQ(without_seq(expect("buffer_log")), R"(buffer_log buffer_name="#three")");
	ASSERT_NO_FATAL_FAILURE(expect_box(L"No log for this buffer"));
	EXPECT_TRUE(IsWindowVisible(w.view));
	step("answer buffer_log none");
	struct Answer {
		const char *log;
		const wchar_t *box;  // null: no box, the log is shown
		const wchar_t *shown;
	};
	const Answer answers[] = {
		{R"("\xC3\x28")", L"Invalid encoding.", nullptr},
		{R"("")", nullptr, L""},
		{R"("one\r\ntwo\n")", nullptr, L"one\r\r\ntwo\r\n"},
	};
	for (const Answer &answer : answers) {
		SCOPED_TRACE(answer.log);
		alt(L'h');
		std::string request = expect("buffer_log");
		EXPECT_EQ(without_seq(request), R"(buffer_log buffer_name="#three")");
		step("response " + std::to_string(seq_of(request)) + " buffer_log log=" + answer.log);
		if (answer.box) {
			ASSERT_NO_FATAL_FAILURE(expect_box(answer.box));
			EXPECT_TRUE(IsWindowVisible(w.view));
			EXPECT_FALSE(IsWindowVisible(w.log));
		} else {
			EXPECT_TRUE(wait_for([&] { return IsWindowVisible(w.log) && !IsWindowVisible(w.view); }, TIMEOUT_MS));
			EXPECT_TRUE(wait_text(w.log, answer.shown));
			alt(L'h');
			EXPECT_TRUE(wait_for([&] { return IsWindowVisible(w.view); }, TIMEOUT_MS));
		}
	}

	// An answer for a buffer the user has left is dropped, even the "No response" of the switch.
	alt(L'h');
	std::string late = expect("buffer_log");
	key('N', {VK_CONTROL});
	expect_switch_to(L"#four");
	step("response " + std::to_string(seq_of(late)) + R"( buffer_log log="too late")");
	EXPECT_EQ(box(QUIET_MS), nullptr);
	EXPECT_TRUE(IsWindowVisible(w.view));
	EXPECT_FALSE(IsWindowVisible(w.log));

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

}  // namespace
}  // namespace e2e
