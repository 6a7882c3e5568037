// Finding text in a buffer's lines and in the log's text, against the system's case folding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/input/find.h"
#include "tests/fixture/stored_lines.h"

// Shown in a failure as what it is, not as bytes.
void PrintTo(const FindMatch &match, std::ostream *out) {
	*out << "{line " << match.line << ", offset " << match.offset << ", length " << match.length << "}";
}

namespace {

using Matches = std::vector<FindMatch>;

// A run in the default format, or bold.
TestRun run(const std::wstring &text, bool bold = false) {
	RunFormat format;
	format.bold = bold;
	return make_run(text, format);
}

BufferLine line(const std::vector<TestRun> &runs, bool unimportant = false) {
	BufferLine result = make_line(Relay::Rendition::BARE, 0, runs);
	result.is_unimportant = unimportant;
	return result;
}

// Four lines, one unimportant, and a long history ahead of them that holds one word only in its start.
Buffer small_buffer() {
	// Expected matches rely on these positions: the zanzibar line is 0, filler line i sits at i +
	// 1, so the loop fills 1 to 2000, and the four lines after it are 2001 to 2004. A line added
	// ahead of or between them shifts the results.
	Buffer buffer;
	buffer.name = L"#find";
	buffer.lines.push_back(line({run(L"an old mention of zanzibar")}));
	for (int i = 0; i < 2000; i++)
		buffer.lines.push_back(
			line({run(L"filler line " + std::to_wstring(i) + L" with nothing else to it at all, padded out")}));
	buffer.lines.push_back(line({run(L"ali", true), run(L"ce: Hello World, hello again")}));
	buffer.lines.push_back(line({run(L"bob: \u00C7a va? L'\u00C9T\u00C9 \u03A3\u039F\u03A6\u038A\u0391")}));
	buffer.lines.push_back(line({run(L"carol has joined")}, true));
	buffer.lines.push_back(line({run(L"dave: aaaa\r\nfoo"), run(L""), run(L"bar")}));
	return buffer;
}

TEST(FindInBuffer, QueriesAgainstASmallBuffer) {
	const Buffer buffer = small_buffer();
	const size_t alice = 2001, bob = 2002, carol = 2003, dave = 2004;
	struct Case {
		const char *name;
		std::wstring query;
		Matches expected;
	};
	// Offsets count over the joined runs, so a change of format does not restart them: in "alice:
	// Hello World, hello again" the first hello is at 7 and the second at 20, though the bold run
	// ends after 3 characters.
	const Case cases[] = {
		{"case ignored both ways", L"HELLO", {{alice, 7, 5}, {alice, 20, 5}}},
		{"across a format boundary", L"alice", {{alice, 0, 5}}},
		{"non-ASCII letters, folded by the locale", L"l'\u00E9t\u00E9", {{bob, 12, 5}}},
		{"Greek with an accent", L"\u03C3\u03BF\u03C6\u03AF\u03B1", {{bob, 18, 5}}},
		{"no match", L"zebra", {}},
		{"only in the oldest part of the history", L"ZANZIBAR", {{0, 18, 8}}},
		{"matches do not overlap", L"aa", {{dave, 6, 2}, {dave, 8, 2}}},
		{"a line's break is part of its text", L"\r\nfoo", {{dave, 10, 5}}},
		{"across runs, an empty one between", L"foobar", {{dave, 12, 6}}},
		{"an empty query", L"", {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(find_in_buffer(buffer, c.query), c.expected);
	}

	// Lines are never joined: the end of one and the start of the next are no match.
	EXPECT_EQ(find_in_buffer(buffer, L"joinedDAVE"), Matches{});
	// Carol's line is unimportant, but it is searched as long as the buffer does not hide such
	// lines.
	EXPECT_EQ(find_in_buffer(buffer, L"joined"), (Matches{{carol, 10, 6}}));
	EXPECT_EQ(find_in_buffer(buffer, L"filler line").size(), 2000u) << "every line of the long history";
}

TEST(FindInBuffer, HiddenLinesAndAStartingLine) {
	Buffer buffer = small_buffer();
	buffer.hide_unimportant = true;
	EXPECT_EQ(find_in_buffer(buffer, L"joined"), Matches{}) << "the view does not show the unimportant line";
	EXPECT_EQ(find_in_buffer(buffer, L"filler line 1999 "), (Matches{{2000, 0, 17}}));

	// The third argument is the first line searched, itself included. Results keep their positions
	// in the buffer instead of counting from that line.
	EXPECT_EQ(find_in_buffer(buffer, L"hello", 2001), (Matches{{2001, 7, 5}, {2001, 20, 5}}));
	EXPECT_EQ(find_in_buffer(buffer, L"zanzibar", 1), Matches{});
	EXPECT_EQ(find_in_buffer(buffer, L"hello", 5000), Matches{});
}

TEST(FindInBuffer, LineText) {
	// An empty run adds nothing, and the line break stays in as two characters.
	EXPECT_EQ(find_line_text(line({run(L"ali", true), run(L""), run(L"ce\r\n!")})), L"alice\r\n!");
	EXPECT_EQ(find_line_text(line({})), L"");
}

TEST(FindInLines, OffsetsCountFromTheStartOfTheText) {
	const std::wstring log = L"One\r\ntwo ONE one\r\n\r\nlast line: on\r\ne";
	struct Case {
		const char *name;
		std::wstring query;
		Matches expected;
	};
	const Case cases[] = {
		{"in several lines", L"one", {{0, 0, 3}, {1, 9, 3}, {1, 13, 3}}},
		{"not across a line break", L"on\r\ne", {}},
		{"not across two lines", L"onee", {}},
		{"the last line, without a break after it", L"E", {{0, 2, 1}, {1, 11, 1}, {1, 15, 1}, {3, 28, 1}, {4, 35, 1}}},
		{"none", L"three", {}},
		{"an empty query", L"", {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(find_in_lines(log, c.query), c.expected);
	}
	EXPECT_EQ(find_in_lines(L"", L"a"), Matches{});
}

}  // namespace
