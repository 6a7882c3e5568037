// Completion in the input field: the request's UTF-8 offset, applying answers at the right UTF-16
// position, and dropping answers for a field that has changed since the request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection/connection.h"
#include "tests/ui/input/input_support.h"
#include "ui/input/input.h"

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
		EXPECT_TRUE(input_complete());
		uint32_t seq = 0;
		take_one<Relay::CommandData_BufferComplete>(seq);
		return seq;
	}

	// Delivers a completion answer as event processing does; returns the error boxes shown.
	std::vector<std::wstring> answer(uint32_t seq, uint32_t start, std::vector<std::wstring> completions) {
		Relay::ResponseData_BufferComplete response;
		response.start = start;
		response.completions = std::move(completions);
		return error_boxes_during([&] { relay_process_callbacks(seq, L"", &response); });
	}
};

struct CompletionCase {
	const char *name;
	std::wstring text;
	DWORD cursor;
	uint32_t position;  // what the request must carry
	uint32_t start;
	std::vector<std::wstring> completions;
	std::wstring result;
	DWORD result_cursor;
	int beeps;
};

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
	answer(second, 0, {L"abz"});
	EXPECT_EQ(field_text(), L"abc ");
	EXPECT_EQ(beeps, 0);
}

TEST_F(Completion, SecondTabAppliesWhenTheFirstInsertedNothing) {
	set_field(L"ab", 2);
	uint32_t first = request();
	uint32_t second = request();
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
	answer(second, 0, {L"abc"});
	EXPECT_EQ(field_text(), L"abc ");
	EXPECT_EQ(beeps, 1);
}

}  // namespace
