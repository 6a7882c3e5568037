// Submitting the input field and walking the current buffer's history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/input/input_support.h"
#include "ui/input/input.h"

namespace {

// Two buffers with #lumo current; #other is there to show that a buffer that is not current is
// left alone.
class History : public InputFixture {
protected:
	void SetUp() override {
		InputFixture::SetUp();
		add_buffers({L"#other", L"#lumo"}, L"#lumo");
	}
	Buffer &current() { return buffer(L"#lumo"); }
};

TEST_F(History, SetContentsPutsTheCursorAtTheEnd) {
	// The selection covers "old", so replacing just the selection would leave "new text"; the
	// whole field has to change.
	set_field(L"old text", 0, 3);
	input_set_contents(L"new");
	EXPECT_EQ(field_text(), L"new");
	EXPECT_EQ(field_selection(), std::make_pair(DWORD(3), DWORD(3)));
	input_set_contents(L"");
	EXPECT_EQ(field_text(), L"");
}

struct SubmitCase {
	const char *name;
	std::wstring typed;
};

const SubmitCase SUBMIT_CASES[] = {
	{"plain", L"hello"},
	{"empty", L""},
	{"command", L"/buffer close #x"},
	{"spaces kept", L"  two  spaces  "},
	{"non-BMP", L"\xD83D\xDE00"},
};

TEST_F(History, SubmitSendsTheTextUnchangedAndRecordsIt) {
	for (const SubmitCase &c : SUBMIT_CASES) {
		SCOPED_TRACE(c.name);
		// The buffers are made afresh for each case, since a submit appends to the history and the
		// check below expects exactly "one" and the typed text.
		reset_mirror();
		add_buffers({L"#other", L"#lumo"}, L"#lumo");
		current().history = {L"one"};
		// A history_at equal to the history's size means that no entry is being browsed.
		current().history_at = 1;
		set_field(c.typed, DWORD(c.typed.size()));

		EXPECT_TRUE(input_submit());
		EXPECT_EQ(sent(), std::vector<std::wstring>{L"input #lumo: " + c.typed});
		EXPECT_EQ(current().history, (std::vector<std::wstring>{L"one", c.typed}));
		EXPECT_EQ(current().history_at, 2u);
		EXPECT_EQ(field_text(), L"");
		EXPECT_TRUE(buffer(L"#other").history.empty());
	}
}

TEST_F(History, WithoutACurrentBufferNothingMoves) {
	for (const std::wstring name : {L"", L"#gone"}) {
		mirror.buffer_current = name;
		// Gives #other an entry to step to, so that falling back to it would show in history_at.
		buffer(L"#other").history = {L"one"};
		buffer(L"#other").history_at = 1;
		set_field(L"typed", 5);
		EXPECT_FALSE(input_submit());
		EXPECT_FALSE(input_up());
		EXPECT_FALSE(input_down());
		EXPECT_TRUE(sent().empty());
		EXPECT_EQ(field_text(), L"typed");
		EXPECT_EQ(buffer(L"#other").history_at, 1u);
	}
}

// With no entries, position 0 is both the oldest place and the end, so neither direction has a
// step to take.
TEST_F(History, EmptyHistoryDeclinesBothWays) {
	set_field(L"typed", 5);
	EXPECT_FALSE(input_up());
	EXPECT_FALSE(input_down());
	EXPECT_EQ(field_text(), L"typed");
	EXPECT_EQ(current().history_at, 0u);
}

// One step of a walk through the history and what it must leave behind.
struct Step {
	enum Move { UP, DOWN } move;
	bool moved;
	std::wstring field;
	size_t at;
};

TEST_F(History, WalkingKeepsTheUnsentText) {
	current().history = {L"one", L"two"};
	current().history_at = 2;
	set_field(L"hello", 5);

	// Each step starts where the one before it stopped. The first Up leaves the end, position 2,
	// so "hello" is put aside and entry 1 is shown; a Down from 1 to 2 brings it back. A declined
	// step at either end leaves field and position as they were.
	const Step walk[] = {
		{Step::UP, true, L"two", 1},
		{Step::UP, true, L"one", 0},
		{Step::UP, false, L"one", 0},
		{Step::DOWN, true, L"two", 1},
		{Step::DOWN, true, L"hello", 2},
		{Step::DOWN, false, L"hello", 2},
		{Step::UP, true, L"two", 1},
	};
	int number = 0;
	for (const Step &step : walk) {
		SCOPED_TRACE("step " + std::to_string(++number));
		EXPECT_EQ(step.move == Step::UP ? input_up() : input_down(), step.moved);
		EXPECT_EQ(field_text(), step.field);
		DWORD end = DWORD(step.field.size());
		EXPECT_EQ(field_selection(), std::make_pair(end, end));
		EXPECT_EQ(current().history_at, step.at);
	}
	EXPECT_EQ(current().input, L"hello");
	EXPECT_TRUE(sent().empty());
}

TEST_F(History, AnEntryEditedWhileBrowsingIsNotSavedAsTheUnsentText) {
	current().history = {L"one", L"two"};
	current().history_at = 2;
	set_field(L"draft", 5);
	ASSERT_TRUE(input_up());
	// The next Up leaves an entry, not the end, so this edit is dropped: neither the unsent text
	// nor the history takes it up.
	set_field(L"two, edited", 11);
	ASSERT_TRUE(input_up());
	ASSERT_TRUE(input_down());
	ASSERT_TRUE(input_down());
	EXPECT_EQ(field_text(), L"draft");
	EXPECT_EQ(current().history, (std::vector<std::wstring>{L"one", L"two"}));
}

TEST_F(History, SubmittingABrowsedEntryStartsAfreshAtTheEnd) {
	current().history = {L"one", L"two"};
	current().history_at = 2;
	set_field(L"draft", 5);
	ASSERT_TRUE(input_up());
	ASSERT_TRUE(input_up());
	ASSERT_EQ(field_text(), L"one");

	// Submitting from position 0 appends "one" again, duplicate or not, and moves history_at to
	// the new size, 3. The draft put aside by the first Up does not return to the field.
	EXPECT_TRUE(input_submit());
	EXPECT_EQ(sent(), std::vector<std::wstring>{L"input #lumo: one"});
	EXPECT_EQ(current().history, (std::vector<std::wstring>{L"one", L"two", L"one"}));
	EXPECT_EQ(current().history_at, 3u);
	EXPECT_EQ(field_text(), L"");

	// Down has nowhere to go; Up brings back the line just sent.
	EXPECT_FALSE(input_down());
	EXPECT_TRUE(input_up());
	EXPECT_EQ(field_text(), L"one");
}

TEST_F(History, EachBufferWalksItsOwnHistory) {
	current().history = {L"lumo line"};
	current().history_at = 1;
	buffer(L"#other").history = {L"other line"};
	buffer(L"#other").history_at = 1;
	// #lumo steps from 1 to 0 while #other stays at its own 1.
	ASSERT_TRUE(input_up());
	EXPECT_EQ(field_text(), L"lumo line");
	EXPECT_EQ(buffer(L"#other").history_at, 1u);
}

}  // namespace
