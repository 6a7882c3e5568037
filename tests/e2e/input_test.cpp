// The input field as a user types into it: every character tells the relay the user is active, Enter
// submits to the current buffer, Up and Down (and Alt+p, Alt+n) walk that buffer's history, Page Up and
// Page Down scroll the view, Tab asks the relay to complete the word before the cursor, and Tab again
// goes through several candidates shown in the status line.
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

const std::vector<std::string> TWO_CHANNELS = {
	R"(server_update "srv" registered user="lumo")",
	R"(buffer_update "#chan" channel server="srv")",
	R"(buffer_update "#other" channel server="srv")",
	R"(buffer_activate "#chan")",
};

class InputTest : public LumoTest {
protected:
	void SetUp() override {
		LumoTest::SetUp();
		ASSERT_NO_FATAL_FAILURE(connect());
		steps(TWO_CHANNELS);
		ASSERT_TRUE(wait_text(w.status, L"#chan"));
	}

	// The field's text and its caret, which must be a caret and not a selection.
	void expect_field(const std::wstring &text, DWORD caret) {
		EXPECT_TRUE(wait_text(w.input, text));
		DWORD start = 0, end = 0;
		edit_selection(w.input, start, end);
		EXPECT_EQ(start, caret) << "caret";
		EXPECT_EQ(end, caret) << "no selection";
	}

	// Whether the relay has received a command with exactly this line.
	bool received(const std::string &line) {
		for (const std::string &command : relay.commands())
			if (command == line)
				return true;
		return false;
	}

	std::string input_line(const std::string &buffer, const std::wstring &text) {
		return "buffer_input buffer_name=" + RelayControl::quote(buffer) + " text=" + RelayControl::quote(text);
	}
};

TEST_F(InputTest, EnterSubmitsWhatWasTypedAndEveryCharacterIsActivity) {
	// The handshake was command 1: numbering goes on from there, one Active per character.
	type(L"hi");
	EXPECT_EQ(expect("active"), "#2 active");
	EXPECT_EQ(expect("active"), "#3 active");
	EXPECT_EQ(text_of(w.input), L"hi");
	key(VK_RETURN);
	EXPECT_EQ(expect("active"), "#4 active") << "the carriage return is a character too";
	EXPECT_EQ(expect("buffer_input"), "#5 " + input_line("#chan", L"hi"));
	expect_field(L"", 0);
	// The relay echoes the line; Lumo shows it from the relay's event, not by itself.
	EXPECT_TRUE(wait_for([&] { return !view_lines().empty() && view_lines().back().substr(8) == L" <lumo> hi"; },
		TIMEOUT_MS));

	step("ignore active");
	// Commands, spaces and characters beyond the keyboard go out exactly as typed; so does nothing.
	const std::wstring lines[] = {L"/me  waves ", L"", L"caf\u00e9 \u2615 \U0001F600"};
	for (const std::wstring &line : lines) {
		SCOPED_TRACE(utf8(line));
		type(line);
		key(VK_RETURN);
		EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", line));
		expect_field(L"", 0);
	}
	// Each echoed by the relay: an action, an empty line, the characters as sent.
	const std::vector<std::wstring> echoes = {L"  *  lumo  waves ", L" <lumo> ", L" <lumo> caf\u00e9 \u2615 \U0001F600"};
	std::vector<std::wstring> shown;
	EXPECT_TRUE(wait_for(
		[&] {
			std::vector<std::wstring> lines = view_lines();
			shown.clear();
			for (size_t i = lines.size() >= 3 ? lines.size() - 3 : 0; i < lines.size(); i++)
				shown.push_back(lines[i].substr(8));
			return shown == echoes;
		},
		TIMEOUT_MS))
		<< utf8(shown.size() == 3 ? shown[0] + L"|" + shown[1] + L"|" + shown[2] : L"");

	// A relay's refusal is shown, and the program goes on.
	step(R"(answer buffer_input error "Cannot send to channel")");
	type(L"x");
	key(VK_RETURN);
	EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", L"x"));
	ASSERT_NO_FATAL_FAILURE(expect_box(L"Cannot send to channel"));
	// A command the relay never answers is completed by the answer to a later one.
	step("answer buffer_input none");
	type(L"lost");
	key(VK_RETURN);
	EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", L"lost"));
	step("answer buffer_input ok");
	type(L"n");
	ASSERT_NO_FATAL_FAILURE(expect_box(L"No response"));

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(InputTest, HistoryIsWalkedWithUpDownAltPAndAltN) {
	step("ignore active");
	for (const wchar_t *line : {L"first", L"second", L"third"}) {
		type(line);
		key(VK_RETURN);
		EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", line));
	}
	// A line entered elsewhere joins the history.
	step(R"(buffer_input "#chan" "from elsewhere")");
	EXPECT_TRUE(wait_for([&] { return view_lines().size() >= 3; }, TIMEOUT_MS));

	type(L"draft");
	struct Move {
		const char *keys;
		std::wstring field;
		DWORD caret;
	};
	const Move moves[] = {
		{"Up", L"from elsewhere", 14},
		{"Up", L"third", 5},
		{"Alt+p", L"second", 6},
		{"Up", L"first", 5},
		{"Up", L"first", 4},  // the oldest entry: the key goes to the field, which moves the caret
		{"Down", L"second", 6},
		{"Alt+n", L"third", 5},
		{"Down", L"from elsewhere", 14},
		{"Down", L"draft", 5},  // back to what was being typed
		{"Alt+n", L"draft", 5},
		{"Up", L"from elsewhere", 14},
	};
	for (const Move &move : moves) {
		SCOPED_TRACE(std::string(move.keys) + " -> " + utf8(move.field));
		std::string keys = move.keys;
		if (keys == "Up")
			key(VK_UP);
		else if (keys == "Down")
			key(VK_DOWN);
		else
			alt(keys == "Alt+p" ? L'p' : L'n');
		// An entry put into the field has the caret at its end.
		expect_field(move.field, move.caret);
	}
	// Submitting an older entry sends it and leaves the history at its new end.
	key(VK_RETURN);
	EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", L"from elsewhere"));
	expect_field(L"", 0);
	// Browsing from the empty field keeps the empty text to come back to.
	key(VK_UP);
	expect_field(L"from elsewhere", 14);
	key(VK_DOWN);
	expect_field(L"", 0);

	// Each buffer has its own history and keeps its unsent text while the user is elsewhere.
	type(L"draft unsent");
	key('N', {VK_CONTROL});
	EXPECT_EQ(without_seq(expect("buffer_activate")), R"(buffer_activate buffer_name="#other")");
	ASSERT_TRUE(wait_text(w.status, L"#other"));
	expect_field(L"", 0);
	key(VK_UP);
	expect_field(L"", 0);
	key('P', {VK_CONTROL});
	ASSERT_TRUE(wait_text(w.status, L"#chan"));
	expect_field(L"draft unsent", 12);

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(InputTest, PageUpAndPageDownScrollTheViewFromTheField) {
	step(R"(stream 80 line "#chan" "line {n}")");
	ASSERT_TRUE(wait_for([&] { return view_lines().size() == 80; }, TIMEOUT_MS));
	ASSERT_TRUE(wait_text(w.status, L"#chan")) << "at the end, no arrow";
	int bottom = first_visible_line(w.view);
	ASSERT_GT(bottom, 0) << "the lines do not fill the view";

	key(VK_PRIOR);
	EXPECT_TRUE(wait_for([&] { return first_visible_line(w.view) < bottom; }, TIMEOUT_MS));
	EXPECT_TRUE(wait_scrolled_up_status(L"#chan"));
	EXPECT_EQ(focus_of(w.main), w.input) << "the field keeps the focus";
	key(VK_PRIOR, {VK_SHIFT});
	int up = first_visible_line(w.view);
	for (int i = 0; i < 10 && first_visible_line(w.view) < bottom; i++)
		key(VK_NEXT);
	EXPECT_GT(first_visible_line(w.view), up);
	EXPECT_EQ(first_visible_line(w.view), bottom);
	EXPECT_TRUE(wait_text(w.status, L"#chan"));

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

// A real click into the view while scrolled up gives it the focus and holds the place: lines that
// arrive then wait below it, the arrow says so, and a real Page Up in the focused view still moves it.
TEST_F(InputTest, AClickIntoTheScrolledUpViewHoldsThePlaceWhileLinesArrive) {
	step(R"(stream 80 line "#chan" "line {n}")");
	ASSERT_TRUE(wait_for([&] { return view_lines().size() == 80; }, TIMEOUT_MS));
	key(VK_PRIOR);
	ASSERT_TRUE(wait_scrolled_up_status(L"#chan"));
	RECT view = {};
	GetClientRect(w.view, &view);
	click(w.view, {view.right / 3, view.bottom / 3}, VK_LBUTTON);
	ASSERT_TRUE(wait_for([&] { return focus_of(w.main) == HWND(w.view); }, TIMEOUT_MS)) << "the click focuses the view";
	const int top = first_visible_line(w.view);

	step(R"(line "#chan" "one more")");
	step(R"(stream 20 line "#chan" "later {n}")");
	ASSERT_TRUE(wait_for([&] {
		const std::vector<std::wstring> lines = view_lines();
		return !lines.empty() && lines.back().find(L"later 20") != std::wstring::npos;
	}, TIMEOUT_MS));
	EXPECT_EQ(first_visible_line(w.view), top) << "a line moved the focused view";
	EXPECT_TRUE(wait_scrolled_up_status(L"#chan"));
	EXPECT_EQ(focus_of(w.main), HWND(w.view));

	key(VK_PRIOR);
	EXPECT_TRUE(wait_for([&] { return first_visible_line(w.view) < top; }, TIMEOUT_MS)) << "Page Up in the view";

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(InputTest, TabCompletesTheWordBeforeTheCursor) {
	step("ignore active");
	step(R"(words "alice" "alfred" "bob" "carol")");

	struct Case {
		const char *name;
		std::wstring typed;
		std::string request;  // text and position as the relay receives them
		std::wstring field;
		DWORD caret;
	};
	const Case cases[] = {
		{"unique: the word and a space", L"hello ali", R"(text="hello ali" position=9)", L"hello alice ", 12},
		{"several: their common part, no space", L"al", R"(text="al" position=2)", L"al", 2},
		{"no match: nothing changes", L"zz", R"(text="zz" position=2)", L"zz", 2},
		{"offsets in UTF-8 bytes", L"caf\u00e9 b", "text=" + RelayControl::quote(std::wstring(L"caf\u00e9 b")) + " position=7",
			L"caf\u00e9 bob ", 9},
		{"a character of two code units", L"\U0001F600 ca",
			"text=" + RelayControl::quote(std::wstring(L"\U0001F600 ca")) + " position=7", L"\U0001F600 carol ", 9},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		type(c.typed);
		key(VK_TAB);
		EXPECT_EQ(without_seq(expect("buffer_complete")), R"(buffer_complete buffer_name="#chan" )" + c.request);
		expect_field(c.field, c.caret);
		EXPECT_EQ(focus_of(w.main), w.input) << "Tab stays in the field";
		// Enter empties the field for the next case.
		key(VK_RETURN);
		EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", c.field));
	}

	// The cursor inside the text: only the word before it is replaced, what follows stays.
	type(L"bo and more");
	key(VK_HOME);
	key(VK_RIGHT);
	key(VK_RIGHT);
	key(VK_TAB);
	EXPECT_EQ(without_seq(expect("buffer_complete")), R"(buffer_complete buffer_name="#chan" text="bo and more" position=2)");
	expect_field(L"bob  and more", 4);

	// With text selected nothing is asked.
	key(VK_HOME, {VK_SHIFT});
	key(VK_TAB);
	EXPECT_TRUE(nothing_arrives("buffer_complete"));
	EXPECT_EQ(text_of(w.input), L"bob  and more");
	key(VK_END);
	key(VK_RETURN);
	EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", L"bob  and more"));

	// The relay's error is shown while the field is as it was asked about.
	step(R"(answer buffer_complete error "Completion failed")");
	type(L"al");
	key(VK_TAB);
	EXPECT_EQ(without_seq(expect("buffer_complete")), R"(buffer_complete buffer_name="#chan" text="al" position=2)");
	ASSERT_NO_FATAL_FAILURE(expect_box(L"Completion failed"));
	EXPECT_EQ(text_of(w.input), L"al");
	key(VK_RETURN);
	EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", L"al"));
	step(R"(answer buffer_complete ok)");

	// An answer that comes after the user has typed on is dropped, and so is the completion of the
	// activity commands that were waiting before it. Every character's Active goes just before what
	// the character does, so their numbers follow from the request's.
	step("answer buffer_complete none");
	step("answer active none");
	type(L"ca");
	key(VK_TAB);
	std::string request = expect("buffer_complete");
	EXPECT_EQ(without_seq(request), R"(buffer_complete buffer_name="#chan" text="ca" position=2)");
	unsigned s = seq_of(request);
	type(L"r");
	ASSERT_TRUE(wait_for([&] { return received("#" + std::to_string(s + 1) + " active"); }, TIMEOUT_MS));
	for (unsigned n : {s - 3, s - 2, s - 1})
		step("response " + std::to_string(n));
	step("response " + std::to_string(s) + R"( buffer_complete start=0 completions=["carol"])");
	step("response " + std::to_string(s + 1));
	EXPECT_EQ(box(QUIET_MS), nullptr) << "nothing to report";
	EXPECT_TRUE(wait_text(w.input, L"car"));
	step("answer active ok");
	step("answer buffer_complete ok");
	key(VK_TAB);
	expect_field(L"carol ", 6);

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

// Several candidates: the status line shows them, Tab again puts in the next one without asking the
// relay, wrapping; any other key ends the round and the status line names the buffer again.
TEST_F(InputTest, TabAgainGoesThroughSeveralCandidates) {
	step("ignore active");
	step(R"(words "alice" "alfred" "bob")");
	type(L"hi al");
	key(VK_TAB);
	EXPECT_EQ(without_seq(expect("buffer_complete")), R"(buffer_complete buffer_name="#chan" text="hi al" position=5)");
	ASSERT_TRUE(wait_text(w.status, L"alfred  alice"));
	expect_field(L"hi al", 5);

	const struct {
		const wchar_t *field;
		const wchar_t *status;
	} tabs[] = {
		{L"hi alfred", L"[alfred]  alice"},
		{L"hi alice", L"[alice]  alfred"},
		{L"hi alfred", L"[alfred]  alice"},
	};
	for (const auto &tab : tabs) {
		key(VK_TAB);
		EXPECT_TRUE(wait_text(w.status, tab.status));
		expect_field(tab.field, DWORD(wcslen(tab.field)));
	}
	EXPECT_TRUE(nothing_arrives("buffer_complete")) << "the round asked the relay again";

	// Another key in between: the round is over, and Tab asks the relay about the word as it is.
	key(VK_BACK);
	EXPECT_TRUE(wait_text(w.status, L"#chan"));
	key(VK_TAB);
	EXPECT_EQ(without_seq(expect("buffer_complete")), R"(buffer_complete buffer_name="#chan" text="hi alfre" position=8)");
	expect_field(L"hi alfred ", 10);
	EXPECT_TRUE(wait_text(w.status, L"#chan"));

	key(VK_RETURN);
	EXPECT_EQ(without_seq(expect("buffer_input")), input_line("#chan", L"hi alfred "));
	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

}  // namespace
}  // namespace e2e
