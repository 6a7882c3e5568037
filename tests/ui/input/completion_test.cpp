// Completion in the input field: the request's UTF-8 offset, applying answers at the right UTF-16
// position, dropping answers for a field that has changed since the request, and the rounds through
// several candidates with real Tab presses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/connection.h"
#include "tests/ui/input/input_support.h"
#include "ui/input/input.h"
#include "ui/shell/window_text.h"
#include "ui/view/status_line.h"

namespace {

// "a", U+1F600 (two UTF-16 code units, four UTF-8 bytes), "b".
const std::wstring NON_BMP = L"a\xD83D\xDE00" L"b";

class Completion : public InputFixture {
protected:
	void SetUp() override {
		InputFixture::SetUp();
		add_buffers({L"#lumo"}, L"#lumo");
	}

	// Asks for a completion of the field as it is and returns the request's number.
	uint32_t request() {
		// EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
		// returns a value.
		EXPECT_TRUE(input_complete());
		uint32_t seq = 0;
		take_one<Relay::CommandData_BufferComplete>(seq);
		return seq;
	}

	// Delivers a completion answer as event processing does; returns the error boxes shown.
	std::vector<std::wstring> answer(uint32_t seq, uint32_t start, std::vector<std::wstring> completions) {
		// The response lives on this stack frame, so the callback has to be finished with it when
		// relay_process_callbacks() returns. The empty string stands for no error; the error tests
		// pass a message and a null response instead.
		Relay::ResponseData_BufferComplete response;
		response.start = start;
		response.completions = std::move(completions);
		return error_boxes_during([&] { relay_process_callbacks(seq, L"", &response); });
	}
};

// Two units meet here: cursor and result_cursor count UTF-16 code units in the field, while
// position and start count UTF-8 bytes, as the relay does.
struct CompletionCase {
	const char *name;
	std::wstring text;
	DWORD cursor;
	uint32_t position;  // what the request must carry
	// Where the word to replace begins; the replaced part runs from here to the cursor.
	uint32_t start;
	std::vector<std::wstring> completions;
	std::wstring result;
	DWORD result_cursor;
	int beeps;
};

// An applied answer with exactly one candidate adds a space and is silent; none or several beep
// once. For the non-BMP word, "a" and the emoji take 1 + 4 bytes, so start 5 is code unit 3, and
// "c " put there leaves the cursor at 5. A start inside a character or past the cursor makes the
// whole answer ignored, which the last row tells apart from an applied empty answer by the missing
// beep.
const CompletionCase COMPLETION_CASES[] = {
	{"unique gets a space", L"ab", 2, 2, 0, {L"abc"}, L"abc ", 4, 0},
	{"several take the first without space", L"ab", 2, 2, 0, {L"abc", L"abd"}, L"abc", 3, 1},
	{"none changes nothing", L"ab", 2, 2, 0, {}, L"ab", 2, 1},
	{"word after others", L"say he", 6, 6, 4, {L"hello"}, L"say hello ", 10, 0},
	{"text after the cursor stays", L"ab cd", 2, 2, 0, {L"abc"}, L"abc  cd", 4, 0},
	{"cursor at the very start", L"ab", 0, 0, 0, {L"x"}, L"x ab", 2, 0},
	{"a two-byte character is one code unit", L"\u00e9", 1, 2, 0, {L"x"}, L"x ", 2, 0},
	{"start after a two-byte character", L"\u00e9t", 2, 3, 2, {L"to"}, L"\u00e9to ", 4, 0},
	{"non-BMP character before the word", NON_BMP, 4, 6, 5, {L"c"}, L"a\xD83D\xDE00" L"c ", 5, 0},
	{"non-BMP completion", L"x", 1, 1, 0, {L"\xD83D\xDE00"}, L"\xD83D\xDE00 ", 3, 0},
	{"start inside a two-byte character", L"\u00e9", 1, 2, 1, {L"x"}, L"\u00e9", 1, 0},
	{"start inside a non-BMP character", NON_BMP, 4, 6, 3, {L"c"}, NON_BMP, 4, 0},
	{"start past the cursor inside the text", L"ab cd", 2, 2, 4, {L"abc"}, L"ab cd", 2, 0},
	{"start past the whole text", L"ab", 2, 2, 3, {L"abc"}, L"ab", 2, 0},
	{"an ignored answer does not beep", L"ab", 2, 2, 9, {}, L"ab", 2, 0},
};

TEST_F(Completion, CasesOfRequestAndAnswer) {
	for (const CompletionCase &c : COMPLETION_CASES) {
		SCOPED_TRACE(c.name);
		reset_mirror();
		add_buffers({L"#lumo"}, L"#lumo");
		set_field(c.text, c.cursor);

		ASSERT_TRUE(input_complete());
		uint32_t seq = 0;
		Relay::CommandData_BufferComplete command = take_one<Relay::CommandData_BufferComplete>(seq);
		EXPECT_EQ(command.buffer_name, L"#lumo");
		EXPECT_EQ(command.text, c.text);
		EXPECT_EQ(command.position, c.position);

		EXPECT_TRUE(answer(seq, c.start, c.completions).empty());
		EXPECT_EQ(field_text(), c.result);
		EXPECT_EQ(field_selection(), std::make_pair(c.result_cursor, c.result_cursor));
		EXPECT_EQ(beeps, c.beeps);
		EXPECT_TRUE(relay_link.command_callbacks.empty());
	}
}

TEST_F(Completion, NothingIsRequestedWhileTextIsSelected) {
	set_field(L"abc", 1, 3);
	EXPECT_FALSE(input_complete());
	EXPECT_TRUE(sent().empty());
	EXPECT_EQ(field_text(), L"abc");
}

TEST_F(Completion, NothingIsRequestedForAnUnpairedSurrogateBeforeTheCursor) {
	// A lone surrogate has no UTF-8 form, so no byte offset could be given for a cursor behind it.
	// The literal is split because "b" is a hex digit and would otherwise become part of the
	// escape.
	set_field(L"a\xD800" L"b", 3);
	EXPECT_FALSE(input_complete());
	EXPECT_TRUE(sent().empty());
}

TEST_F(Completion, IsRequestedUnderTheCurrentNameEvenWithoutSuchABuffer) {
	for (const std::wstring name : {L"", L"#gone"}) {
		mirror.buffer_current = name;
		set_field(L"ab", 2);
		EXPECT_TRUE(input_complete());
		EXPECT_EQ(sent(), std::vector<std::wstring>{L"complete " + name + L": ab @2"});
	}
}

TEST_F(Completion, SelectsTheReplacementForUndo) {
	// The replacement goes in as one undoable edit: undo brings the typed word back.
	set_field(L"ab", 2);
	uint32_t seq = request();
	answer(seq, 0, {L"abc"});
	ASSERT_EQ(field_text(), L"abc ");
	EXPECT_TRUE(SendMessageW(g.input_field, EM_CANUNDO, 0, 0));
	// A single undo has to go from "abc " right back to "ab", not stop at "abc" or at an empty
	// field.
	SendMessageW(g.input_field, EM_UNDO, 0, 0);
	EXPECT_EQ(field_text(), L"ab");
}

TEST_F(Completion, ErrorOfTheRelayIsShown) {
	set_field(L"ab", 2);
	uint32_t seq = request();
	auto boxes = error_boxes_during([&] { relay_process_callbacks(seq, L"completion failed", nullptr); });
	EXPECT_EQ(boxes, std::vector<std::wstring>{L"completion failed"});
	EXPECT_EQ(field_text(), L"ab");
	EXPECT_EQ(beeps, 0);
}

TEST_F(Completion, AnswerSkippedByTheRelayShowsNoResponse) {
	set_field(L"ab", 2);
	uint32_t seq = request();
	// A later command, which the relay answers instead.
	relay_send(std::make_unique<Relay::CommandData_BufferActivate>());
	ASSERT_EQ(sent(), std::vector<std::wstring>{L"activate "});
	ASSERT_EQ(relay_link.command_seq, seq + 1);
	auto boxes = error_boxes_during([&] {
		Relay::ResponseData_BufferActivate later;
		relay_process_callbacks(seq + 1, L"", &later);
	});
	EXPECT_EQ(boxes, std::vector<std::wstring>{L"No response"});
	EXPECT_EQ(field_text(), L"ab");
}

TEST_F(Completion, AnswerOfAnotherKindShowsAnEmptyError) {
	set_field(L"ab", 2);
	uint32_t seq = request();
	auto boxes = error_boxes_during([&] {
		Relay::ResponseData_BufferLog log;
		relay_process_callbacks(seq, L"", &log);
	});
	// One box with an empty text, which is different from no box at all.
	EXPECT_EQ(boxes, std::vector<std::wstring>{L""});
	EXPECT_EQ(field_text(), L"ab");
	EXPECT_EQ(beeps, 0);
}

// What the user does between the request and its answer.
struct StaleCase {
	const char *name;
	std::wstring text;  // after the change
	DWORD start, end;
};

// Every row differs from "ab" with the cursor at 2 in just enough to matter. "ba" keeps both
// length and cursor, so comparing lengths would not do; the text itself has to be compared, and
// both ends of the selection as well.
const StaleCase STALE_CASES[] = {
	{"text changed", L"abx", 3, 3},
	{"text changed back to the same length", L"ba", 2, 2},
	{"cursor moved", L"ab", 1, 1},
	{"selection made", L"ab", 0, 2},
	{"field emptied", L"", 0, 0},
};

TEST_F(Completion, StaleAnswersAreDroppedWithoutATrace) {
	for (const StaleCase &c : STALE_CASES) {
		SCOPED_TRACE(c.name);
		reset_mirror();
		add_buffers({L"#lumo"}, L"#lumo");
		set_field(L"ab", 2);
		// Both requests are made before the field changes, one to be answered with success and one
		// with an error. Two candidates are offered below because they would beep if the answer
		// were applied.
		uint32_t first = request();
		uint32_t second = request();
		set_field(c.text, c.start, c.end);

		// A success and an error alike: nothing changes, nothing beeps, no box.
		EXPECT_TRUE(answer(first, 0, {L"abc", L"abd"}).empty());
		EXPECT_TRUE(error_boxes_during([&] { relay_process_callbacks(second, L"completion failed", nullptr); }).empty());
		EXPECT_EQ(field_text(), c.text);
		EXPECT_EQ(field_selection(), std::make_pair(c.start, c.end));
		EXPECT_EQ(beeps, 0);
	}
}

TEST_F(Completion, SecondTabIsStaleOnceTheFirstAnswerChangedTheField) {
	set_field(L"ab", 2);
	uint32_t first = request();
	uint32_t second = request();
	answer(first, 0, {L"abc"});
	// The first answer left "abc " with the cursor at 4, so this one, asked for "ab" at 2, no
	// longer fits and is dropped.
	answer(second, 0, {L"abz"});
	EXPECT_EQ(field_text(), L"abc ");
	EXPECT_EQ(beeps, 0);
}

TEST_F(Completion, SecondTabAppliesWhenTheFirstInsertedNothing) {
	set_field(L"ab", 2);
	uint32_t first = request();
	uint32_t second = request();
	// An empty answer beeps but leaves text and cursor alone, so the second request still matches
	// the field and its answer counts too.
	answer(first, 0, {});
	EXPECT_EQ(beeps, 1);
	answer(second, 0, {});
	EXPECT_EQ(beeps, 2);
	EXPECT_EQ(field_text(), L"ab");
}

TEST_F(Completion, SecondTabAnswerIsUsedAfterAnEmptyFirst) {
	set_field(L"ab", 2);
	uint32_t first = request();
	uint32_t second = request();
	answer(first, 0, {});
	// A single candidate is silent, so the count stays at the one beep of the empty first answer.
	answer(second, 0, {L"abc"});
	EXPECT_EQ(field_text(), L"abc ");
	EXPECT_EQ(beeps, 1);
}

// The candidates of an answer: the part they have in common, which goes in first, is not one of them.
TEST(CompletionCandidates, TheCommonPartIsNoCandidateUnlessItIsAMatch) {
	const struct {
		const char *name;
		std::vector<std::wstring> completions, candidates;
	} cases[] = {
		{"none", {}, {}},
		{"one", {L"hello"}, {L"hello"}},
		{"common part first", {L"hel", L"hello", L"help"}, {L"hello", L"help"}},
		{"common part in another case", {L"Hel", L"Hello", L"help"}, {L"Hello", L"help"}},
		{"common part that is a match too", {L"help", L"help", L"helpful"}, {L"help", L"helpful"}},
		{"matches only", {L"abc", L"abd"}, {L"abc", L"abd"}},
		{"two where the first is a prefix: both are matches", {L"help", L"helpful"}, {L"help", L"helpful"}},
		{"a first that is no common part", {L"x", L"abc", L"abd"}, {L"x", L"abc", L"abd"}},
		{"repeats once", {L"ab", L"abc", L"abc", L"abd"}, {L"abc", L"abd"}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(input_completion_candidates(c.completions), c.candidates) << c.name;
}

// Rounds through several candidates, with real keys through the main loop.
class CompletionRound : public KeyboardFixture {
protected:
	void SetUp() override {
		KeyboardFixture::SetUp();
		add_buffers({L"#lumo"}, L"#lumo");
		refresh_status();
		focus(g.input_field);
		sent_commands();
	}

	// Tab, which must ask the relay (rather than go on with a round); its answer is delivered.
	void tab_asks(uint32_t start, std::vector<std::wstring> completions) {
		press({}, VK_TAB);
		uint32_t seq = 0;
		for (const SentCommand &command : sent_commands())
			if (command.as<Relay::CommandData_BufferComplete>()) seq = command.seq;
		ASSERT_NE(seq, 0u) << "Tab asked the relay nothing";
		Relay::ResponseData_BufferComplete response;
		response.start = start;
		response.completions = std::move(completions);
		relay_process_callbacks(seq, L"", &response);
	}

	// Tab, which must go on with the round without asking the relay.
	void tab_goes_on() {
		press({}, VK_TAB);
		for (const SentCommand &command : sent_commands())
			EXPECT_EQ(command.as<Relay::CommandData_BufferComplete>(), nullptr) << "Tab asked the relay again";
	}

	void expect_field(const std::wstring &text, DWORD caret, const std::wstring &status) {
		EXPECT_EQ(field_text(), text);
		EXPECT_EQ(field_selection(), std::make_pair(caret, caret));
		EXPECT_EQ(window_get_text(g.status_label), status);
	}
};

TEST_F(CompletionRound, TabAgainPutsInTheNextCandidateAndWraps) {
	type(L"say hel");
	tab_asks(4, {L"hel", L"hello", L"help", L"helm"});
	expect_field(L"say hel", 7, L"hello  help  helm");
	EXPECT_EQ(beeps, 1);
	const struct {
		const wchar_t *field;
		DWORD caret;
		const wchar_t *status;
	} tabs[] = {
		{L"say hello", 9, L"[hello]  help  helm"},
		{L"say help", 8, L"[help]  helm  hello"},
		{L"say helm", 8, L"[helm]  hello  help"},
		{L"say hello", 9, L"[hello]  help  helm"},
	};
	for (const auto &tab : tabs) {
		tab_goes_on();
		expect_field(tab.field, tab.caret, tab.status);
	}
	EXPECT_EQ(beeps, 1) << "only the answer beeps";
	// Each candidate went in as an edit of its own.
	SendMessageW(g.input_field, EM_UNDO, 0, 0);
	EXPECT_EQ(field_text(), L"say helm");
}

TEST_F(CompletionRound, TheFirstMatchInTheFieldIsTheFirstOfTheRound) {
	type(L"ab");
	tab_asks(0, {L"abc", L"abd"});
	expect_field(L"abc", 3, L"[abc]  abd");
	tab_goes_on();
	expect_field(L"abd", 3, L"[abd]  abc");
	tab_goes_on();
	expect_field(L"abc", 3, L"[abc]  abd");
}

TEST_F(CompletionRound, TextAfterTheWordStays) {
	type(L"he and more");
	press({}, VK_HOME);
	press({}, VK_RIGHT);
	press({}, VK_RIGHT);
	tab_asks(0, {L"hel", L"hello", L"help"});
	expect_field(L"hel and more", 3, L"hello  help");
	tab_goes_on();
	expect_field(L"hello and more", 5, L"[hello]  help");
	tab_goes_on();
	expect_field(L"help and more", 4, L"[help]  hello");
}

// Anything else between two Tabs ends the round: the status line is the buffer's again and the next
// Tab asks the relay.
TEST_F(CompletionRound, AnyOtherKeyEndsTheRound) {
	const struct {
		const char *name;
		std::function<void()> between;
		std::wstring field;  // after it
	} cases[] = {
		{"a character typed", [this] { type(L"x"); }, L"hellox"},
		{"the caret moved and back", [this] {
			 press({}, VK_LEFT);
			 press({}, VK_RIGHT);
		 }, L"hello"},
		{"a command key", [this] { press({VK_CONTROL}, 'N'); }, L"hello"},
		{"the focus away and back", [this] {
			 focus(g.buffer_view);
			 focus(g.input_field);
		 }, L"hello"},
		{"the field set anew", [] { SetWindowTextW(g.input_field, L"hello"); }, L"hello"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		SetWindowTextW(g.input_field, L"");
		type(L"hel");
		tab_asks(0, {L"hel", L"hello", L"help"});
		tab_goes_on();
		ASSERT_EQ(field_text(), L"hello");
		ASSERT_EQ(window_get_text(g.status_label), L"[hello]  help");
		c.between();
		EXPECT_EQ(window_get_text(g.status_label), L"#lumo");
		EXPECT_EQ(field_text(), c.field);
		SendMessageW(g.input_field, EM_SETSEL, c.field.size(), LPARAM(c.field.size()));
		tab_asks(0, {L"hello"});
		EXPECT_EQ(window_get_text(g.status_label), L"#lumo");
		sent_commands();
	}
}

TEST_F(CompletionRound, OneCandidateOrNoneOpensNoRound) {
	type(L"hel");
	tab_asks(0, {L"hello"});
	expect_field(L"hello ", 6, L"#lumo");
	EXPECT_EQ(beeps, 0);
	// The next Tab asks again, as before.
	tab_asks(6, {});
	expect_field(L"hello ", 6, L"#lumo");
	EXPECT_EQ(beeps, 1);
	tab_asks(6, {});
	EXPECT_EQ(beeps, 2);
}

// A field changed by other means than a key is no longer the round's either: Tab asks the relay.
TEST_F(CompletionRound, AStaleRoundGivesWayToTheRelay) {
	type(L"hel");
	tab_asks(0, {L"hel", L"hello", L"help"});
	tab_goes_on();
	// The field changed by the program, not by a key: the round is over all the same.
	SendMessageW(g.input_field, EM_SETSEL, 5, 5);
	SendMessageW(g.input_field, EM_REPLACESEL, TRUE, LPARAM(L"!"));
	tab_asks(0, {L"hello!", L"hello!!", L"hello!?"});
	expect_field(L"hello!", 6, L"hello!!  hello!?");
}

}  // namespace
