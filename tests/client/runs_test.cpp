// The compact runs of stored lines: the shared table of formats, and runs kept as format indices and
// stretches of one text, at a byte per code unit where that fits. What goes in as (format, text) pairs
// must come out the same, whatever the count of runs, the length and the characters of the text, and
// equal formats must share one entry.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "client/runs.h"

namespace {

// Turns lists of formatted texts into lines and reads each finished line back next to its input.
// build() makes the line, expect_pieces() walks its runs, and expect_text() reads each run's text
// and then the whole. Further tests cover the stored form, reuse of a builder, copies and moves.
// The format table is shared by the tests of the process and keeps earlier entries, so they
// compare indices and growth, not fixed positions.
struct Piece {
	RunFormat format;
	std::wstring text;
};

RunFormat with_background(uint32_t background) {
	RunFormat format;
	format.background = background;
	return format;
}

const RunFormat plain;
// Sets a flag and a foreground, so that clearing bold, making the foreground automatic or swapping
// the colours each gives a different format in the member test below.
const RunFormat bold = [] {
	RunFormat format;
	format.bold = true;
	format.foreground = 0x008800;
	return format;
}();
const RunFormat mono = [] {
	RunFormat format;
	format.monospace = true;
	format.background = 0x030201;
	return format;
}();

BufferLineItems build(const std::vector<Piece> &pieces) {
	BufferLineItems::Builder builder;
	for (const Piece &piece : pieces) builder.append(piece.format, piece.text);
	return builder.finish();
}

// A stored text read every way there is: compared, widened, and code unit by code unit.
void expect_text(const std::wstring &expected, const StoredText &text) {
	EXPECT_TRUE(text == expected) << "length " << text.size() << " for " << expected.size();
	EXPECT_TRUE(text.str() == expected);
	std::wstring by_index;
	for (size_t i = 0; i < text.size(); i++) by_index += text[i];
	EXPECT_TRUE(by_index == expected);
}

void expect_pieces(const std::vector<Piece> &pieces, const BufferLineItems &runs) {
	// Leaves this function before the loop can index `pieces` past its end; the calling test still
	// goes on.
	ASSERT_EQ(pieces.size(), runs.size());
	EXPECT_EQ(pieces.empty(), runs.empty());
	std::wstring whole;
	size_t i = 0;
	for (const BufferLineItem &run : runs) {
		SCOPED_TRACE("run " + std::to_string(i));
		expect_text(pieces[i].text, run.text);
		EXPECT_TRUE(run.format == pieces[i].format);
		// `whole` holds the text before run i here and includes it two lines down, which gives the
		// expected offsets: "nick", ": hello " and "code" start at 0, 4 and 12 and end at 4, 12
		// and 16. An empty run starts and ends at one offset.
		EXPECT_EQ(whole.size(), runs.run_start(i));
		whole += pieces[i].text;
		EXPECT_EQ(whole.size(), runs.run_end(i));
		EXPECT_EQ(store_format(pieces[i].format), runs.run_format(i));
		EXPECT_EQ(runs.run_format(i), run.format_index);
		// Compares addresses: a run refers to the table's own entry, not to an equal copy.
		EXPECT_EQ(&stored_format(run.format_index), &run.format);
		i++;
	}
	EXPECT_EQ(pieces.size(), i);
	SCOPED_TRACE("the line's text");
	expect_text(whole, runs.text());
}

TEST(StoredRuns, KeepEveryRunsFormatAndText) {
	std::vector<Piece> many;
	// Every third run is bold and the two between are both plain: neighbours of equal format must
	// stay separate runs.
	for (int i = 0; i < 40; i++) many.push_back({i % 3 ? plain : bold, L"run " + std::to_wstring(i)});
	struct Case {
		const char *name;
		// The case with a NUL passes the length 3 itself, as a wstring made from the bare literal
		// would end after the "a".
		std::vector<Piece> pieces;
	} cases[] = {
		{"no runs", {}},
		{"one empty run", {{plain, L""}}},
		{"empty runs between others", {{bold, L"a"}, {plain, L""}, {mono, L""}, {bold, L"b"}}},
		{"three formats", {{bold, L"nick"}, {plain, L": hello "}, {mono, L"code"}}},
		{"a NUL, a surrogate pair and a line break inside", {{plain, std::wstring(L"a\0b", 3)}, {bold, L"\xD83D\xDE00\n"}}},
		{"one run longer than the inline text", {{mono, std::wstring(300, L'x')}}},
		{"text that outgrows the inline text midway",
			{{plain, std::wstring(200, L'a')}, {bold, std::wstring(100, L'b')}, {plain, L"c"}}},
		{"text of exactly the inline length", {{plain, std::wstring(255, L'a')}, {bold, L"b"}}},
		{"more runs than held inline", many},
		{"a very long line", {{plain, std::wstring(70000, L'y')}, {bold, L"end"}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		expect_pieces(c.pieces, build(c.pieces));
	}
}

TEST(StoredRuns, KeepTheTextInTheFormThatFitsIt) {
	struct Case {
		const char *name;
		std::vector<Piece> pieces;
		// Whether the text should be kept wide. A character above 0xFF does not decide it alone: 2
		// of 5 code units above it make the text wide, 1 of 7 or 20 of 170 do not.
		bool wide;
	} cases[] = {
		{"ASCII", {{bold, L"nick"}, {plain, L": hello"}}, false},
		{"Latin-1 up to 0xFF", {{plain, L"d\u00F6g, \u00FF\u0080\u00A0"}}, false},
		{"one code unit above 0xFF in a later run", {{bold, L"nick"}, {plain, L": a "}, {mono, L"\u2014 dash"}}, false},
		{"above 0xFF first and last", {{plain, L"\u201Cquoted, and more\u201D"}}, false},
		{"a surrogate pair", {{plain, L"smile "}, {bold, L"\xD83D\xDE00"}, {plain, L" back again"}}, false},
		{"empty runs around one above 0xFF", {{plain, L""}, {bold, L"\u20AC"}, {mono, L""}, {plain, L"5 each"}}, false},
		{"mostly above 0xFF", {{plain, L"\u4F60\u597D"}, {bold, L" ok"}}, true},
		{"longer than the inline text, above 0xFF past it",
			{{plain, std::wstring(300, L'x') + L"\u2014"}, {bold, L"\u2014end"}}, false},
		{"more above 0xFF than a line usually has", {{plain, std::wstring(150, L'a')}, {bold, std::wstring(20, L'\u2014')}},
			false},
		{"long and all above 0xFF", {{plain, L"\u0416"}, {mono, std::wstring(300, L'\u0416')}}, true},
		{"longer than 64 K code units", {{plain, std::wstring(70000, L'y')}, {bold, L"\u2014end"}}, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const BufferLineItems runs = build(c.pieces);
		expect_pieces(c.pieces, runs);
		EXPECT_EQ(c.wide, runs.text().wide());
	}
}

// Runs are kept in half the room while their ends and formats fit in 16 bits; a format further along
// the table must not lose its upper bits.
TEST(StoredRuns, KeepFormatIndicesPast16Bits) {
	// Goes by the table's count, as earlier tests may have filled part of it, and ends with at
	// least 0x10001 entries.
	for (uint32_t i = 0; stored_format_count() <= 0x10000; i++) store_format(with_background(0x200000 + i));
	// No other test here uses this format, so its index comes behind those just stored. Cut to 16
	// bits, an index of 0x10001 would become 1 and name another format.
	RunFormat late = with_background(0x090909);
	late.italic = true;
	ASSERT_GT(store_format(late), 0xFFFFu);
	expect_pieces({{plain, L"early"}, {late, L" late \u2014"}}, build({{plain, L"early"}, {late, L" late \u2014"}}));
}

TEST(StoredRuns, BuilderStartsAfreshAfterEachLine) {
	BufferLineItems::Builder builder;
	builder.append(bold, std::wstring(400, L'\u0416'));
	for (int i = 0; i < 20; i++) builder.append(plain, L"x");
	const BufferLineItems first = builder.finish();
	EXPECT_TRUE(first.text().wide());
	// Runs or text left over from the first line would show up in the second: 400 of the first
	// line's 420 code units are above 0xFF, enough to make it wide.
	builder.append(mono, L"second");
	const BufferLineItems second = builder.finish();
	expect_pieces({{mono, L"second"}}, second);
	EXPECT_FALSE(second.text().wide());
	// Looked at after the builder was used again, so the first line must not share its storage.
	EXPECT_EQ(21u, first.size());
	EXPECT_TRUE(builder.finish().empty());
}

TEST(StoredRuns, CopiesAreDeepAndMovesEmptyTheSource) {
	const std::vector<Piece> pieces = {{bold, L"kept"}, {plain, L" after the original is gone"}};
	BufferLineItems copy;
	{
		BufferLineItems original = build(pieces);
		// Taken before the move, and checked after the block has destroyed both `original` and
		// `moved`: shared storage would be gone by then.
		copy = original;
		BufferLineItems moved(std::move(original));
		EXPECT_TRUE(original.empty());
		expect_pieces(pieces, moved);
		moved = build({{mono, L"replaced"}});
		expect_pieces({{mono, L"replaced"}}, moved);
	}
	expect_pieces(pieces, copy);
	const BufferLineItems &same = copy;
	// Self-assignment: freeing the old storage before copying from it would lose the text.
	copy = same;
	expect_pieces(pieces, copy);
	BufferLineItems empty_copy(BufferLineItems{});
	EXPECT_TRUE(empty_copy.empty());
	EXPECT_TRUE(empty_copy.text().empty());
}

TEST(StoredRuns, AtChecksItsIndex) {
	const BufferLineItems runs = build({{plain, L"only"}});
	EXPECT_TRUE(runs.at(0).text == L"only");
	EXPECT_THROW(runs.at(1), std::out_of_range);
	EXPECT_THROW(BufferLineItems().at(0), std::out_of_range);
}

TEST(FormatTable, EqualFormatsShareOneEntryAndEveryMemberCounts) {
	const uint32_t index = store_format(bold);
	EXPECT_EQ(index, store_format(bold));
	RunFormat copy = bold;
	EXPECT_EQ(index, store_format(copy));
	EXPECT_TRUE(stored_format(index) == bold);

	struct Case {
		const char *member;
		void (*change)(RunFormat &);
	} cases[] = {
		{"bold", [](RunFormat &f) { f.bold = !f.bold; }},
		{"italic", [](RunFormat &f) { f.italic = true; }},
		{"underline", [](RunFormat &f) { f.underline = true; }},
		{"crossed out", [](RunFormat &f) { f.crossed_out = true; }},
		{"monospace", [](RunFormat &f) { f.monospace = true; }},
		{"inverse", [](RunFormat &f) { f.inverse = true; }},
		{"foreground", [](RunFormat &f) { f.foreground = 0x018800; }},
		// Black is a colour of its own, not the automatic one.
		{"foreground black", [](RunFormat &f) { f.foreground = 0; }},
		{"foreground automatic", [](RunFormat &f) { f.foreground = RunFormat::automatic; }},
		{"background", [](RunFormat &f) { f.background = 0x010000; }},
		{"background black", [](RunFormat &f) { f.background = 0; }},
		{"the colours swapped", [](RunFormat &f) { std::swap(f.foreground, f.background); }},
	};
	std::vector<uint32_t> seen = {index};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.member);
		RunFormat changed = bold;
		c.change(changed);
		ASSERT_TRUE(changed != bold);
		const uint32_t other = store_format(changed);
		// A member left out of the comparison or the lookup would hand back an earlier index here.
		for (uint32_t earlier : seen) EXPECT_NE(earlier, other);
		seen.push_back(other);
		EXPECT_TRUE(stored_format(other) == changed);
		EXPECT_EQ(other, store_format(changed));
	}
}

TEST(FormatTable, StoredFormatsStayWhereTheyAreAsTheTableGrows) {
	const uint32_t index = store_format(mono);
	const RunFormat *where = &stored_format(index);
	// Counted with mono already stored. Growth by exactly 5000 needs the loop's backgrounds,
	// 0x100000 to 0x101387, to be new to the table; the 16-bit test stays clear of them by
	// starting at 0x200000.
	const size_t before = stored_format_count();
	for (uint32_t i = 0; i < 5000; i++) store_format(with_background(0x100000 + i));
	EXPECT_EQ(before + 5000, stored_format_count());
	EXPECT_EQ(where, &stored_format(index));
	EXPECT_TRUE(*where == mono);
	EXPECT_EQ(index, store_format(mono));
}

}  // namespace
