// The automatic answers: completion, logs, echoed input and toggled buffers.
#include <gtest/gtest.h>

#include "answers.h"
#include "hex.h"
#include "wire.h"

using namespace TestRelay;

namespace {

// A failed conversion records a test failure but does not stop the test: whatever ended up in out
// is still returned.
std::wstring w(const std::string &utf8_text) {
	std::wstring out;
	EXPECT_TRUE(CorvidXDR::utf8_to_wstring(reinterpret_cast<const uint8_t *>(utf8_text.data()), utf8_text.size(), out));
	return out;
}

std::string encoded(const Relay::EventData &event) { return to_hex(encode_event(event)); }

// Each call builds the step in a fresh context, so nothing carries over from an earlier step. The
// built event is dereferenced unchecked, so the step has to be one that yields an event.
std::string encoded(const std::string &step) {
	BuildContext context;
	return to_hex(encode_event(*build_event(parse_step(step), context).event));
}

}  // namespace

TEST(AutomaticAnswers, CompleteTheWordInFrontOfTheCursor) {
	const std::vector<std::string> words = {"alice", "alfred", "bob", "#chan", "bob", "\xC3\x89mile"};
	struct Case {
		const char *text;
		uint32_t position;  // UTF-8 bytes
		uint32_t start;
		std::vector<std::string> completions;
	} cases[] = {
		{"hi al", 5, 3, {"al", "alfred", "alice"}},
		{"hi AL", 5, 3, {"al", "alfred", "alice"}},
		{"hi ali", 6, 3, {"alice"}},
		{"hi bo", 5, 3, {"bob"}},  // listed twice, offered once
		{"hi x", 4, 3, {}},
		{"al and more", 2, 0, {"al", "alfred", "alice"}},  // only the text in front of the cursor counts
		{"hi al", 4, 3, {"al", "alfred", "alice"}},        // "a" in front of the cursor
		{"#c", 2, 0, {"#chan"}},
		{"\xC3\x89", 2, 0, {"\xC3\x89mile"}},
		{"caf\xC3\xA9 b", 7, 6, {"bob"}},  // the start counts bytes, not characters
		{"hi ", 3, 3, {"", "#chan", "alfred", "alice", "bob", "\xC3\x89mile"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.position));
		// The position cuts the text before matching: "hi al" at 4 leaves "a", which matches
		// alfred and alice. Their common prefix "al" comes first, then the words in order. With
		// one match there is no separate prefix entry.
		Completion result = complete_word(w(c.text), c.position, words);
		ASSERT_TRUE(result.ok) << result.error;
		EXPECT_EQ(result.start, c.start);
		std::vector<std::string> got;
		for (const std::wstring &completion : result.completions)
			got.push_back(utf8(completion));
		EXPECT_EQ(got, c.completions);
	}

	// The common prefix of "éa" and "èb" is the first byte of both: it is offered empty, not cut in half.
	Completion split = complete_word(w("x "), 2, {"\xC3\xA9" "a", "\xC3\xA8" "b"});
	// An empty word matches both names, so three entries are due: the prefix and the two words.
	// Both size and success are asserted before the first entry is indexed.
	ASSERT_TRUE(split.ok);
	ASSERT_EQ(split.completions.size(), 3u);
	EXPECT_EQ(split.completions[0], L"");

	// The text has two bytes, so 3 is past its end. A position equal to the length is accepted, as
	// "hi " at 3 shows above.
	Completion past = complete_word(w("ab"), 3, words);
	EXPECT_FALSE(past.ok);
	EXPECT_EQ(past.error, "Invalid cursor position.");
}

TEST(AutomaticAnswers, LogsListTheLinesSentInUtc) {
	struct Case {
		uint64_t ms;
		const char *text;
	} times[] = {
		{0, "1970-01-01 00:00:00"},
		{999, "1970-01-01 00:00:00"},
		{1714566600000ull, "2024-05-01 12:30:00"},
		{951868799000ull, "2000-02-29 23:59:59"},
		{951868800000ull, "2000-03-01 00:00:00"},
		{4102444799000ull, "2099-12-31 23:59:59"},
	};
	// Milliseconds are cut off, not rounded, so 999 still gives second 0. The two times in 2000
	// lie one second apart, across the end of a leap day.
	for (const Case &c : times)
		EXPECT_EQ(format_utc(c.ms), c.text) << c.ms;

	std::vector<LoggedLine> lines = {{1000, "<alice> hi"}, {61000, "caf\xC3\xA9"}};
	// With lines present, each stamp comes from the line's own time: 61000 ms gives 00:01:01.
	EXPECT_EQ(make_log("#c", lines, 0),
	          "1970-01-01 00:00:01 <alice> hi\n"
	          "1970-01-01 00:01:01 caf\xC3\xA9\n");
	// With no lines, three made-up ones are stamped three, two and one minutes before the given
	// time, here 01:00:00.
	EXPECT_EQ(make_log("#c", {}, 3600000),
	          "1970-01-01 00:57:00 Log of #c\n"
	          "1970-01-01 00:58:00 Nothing was said here yet.\n"
	          "1970-01-01 00:59:00 The log ends here.\n");
}

TEST(AutomaticAnswers, EchoInputAsALiveRelayWould) {
	struct Case {
		const char *text;
		const char *event;  // the step that sends the same event
	} cases[] = {
		{"hello", "line \"#c\" when=1000 \"<\" bold \"lumo\" bold \"> hello\""},
		{"", "line \"#c\" when=1000 \"<\" bold \"lumo\" bold \"> \""},
		{"/me waves", "line \"#c\" when=1000 rendition=action bold \"lumo\" bold \" waves\""},
		{"/buffer close #old", "buffer_remove \"#old\""},
		{"/buffer close ", "line \"#c\" when=1000 \"<\" bold \"lumo\" bold \"> /buffer close \""},
		{"/join #x", "line \"#c\" when=1000 \"<\" bold \"lumo\" bold \"> /join #x\""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// Comparing encoded bytes covers every field at once. A close command without a name and
		// an unknown command are both echoed as ordinary text.
		EXPECT_EQ(encoded(*echo_input(L"#c", w(c.text), L"lumo", 1000)), encoded(c.event));
	}
}

TEST(AutomaticAnswers, ToggleFlipsOnlyTheHideFlag) {
	std::vector<uint8_t> shown =
		encode_event(*build_event(parse_step("buffer_update \"#c\" hide=0 channel server=s topic=[bold \"t\"] modes=\"nt\""),
		                          BuildContext()).event);
	auto hidden = toggled_update(shown);
	ASSERT_NE(hidden, nullptr);
	EXPECT_EQ(encoded(*hidden), encoded("buffer_update \"#c\" hide=1 channel server=s topic=[bold \"t\"] modes=\"nt\""));
	// The second toggle must restore the very bytes of the first update, which shows that no other
	// field was lost on the way.
	auto back = toggled_update(encode_event(*hidden));
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(encode_event(*back), shown);

	// Null is the answer for another kind of event, for no bytes, and for a valid update followed
	// by one spare byte.
	EXPECT_EQ(toggled_update(encode_event(Relay::EventData_Ping())), nullptr);
	EXPECT_EQ(toggled_update({}), nullptr);
	std::vector<uint8_t> longer = shown;
	longer.push_back(0);
	EXPECT_EQ(toggled_update(longer), nullptr);
}
