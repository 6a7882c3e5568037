// What the view holds, as bookkeeping: which line a character belongs to, and where a line's place is
// after lines came in or went, with hidden lines among them. Portable: no window is needed.
#include <gtest/gtest.h>

#include <vector>

#include "ui/view/shown_lines.h"

namespace {

// Lines 10 to 14 of a buffer as a rebuild prints them: "aaaa", a hidden line, "\nbbbb", "\ncc",
// "\ndddd". Each shown line after the first begins with the line break that ends the row before it.
//   0123 4 5678 9 01 2 3456
//   aaaa \n bbbb \n cc \n dddd
ShownLines five_lines() {
	ShownLines shown;
	shown.buffer = 7;
	shown.first = 10;
	shown.start_at = {0, 4, 4, 9, 12};
	shown.text_at = {0, -1, 5, 10, 13};
	return shown;
}

TEST(ShownLines, EachCharacterBelongsToItsLineAndTheLineBreakToTheRowBefore) {
	const ShownLines shown = five_lines();
	struct Case {
		ViewPosition position;
		size_t line;
		ViewPosition offset;
	} cases[] = {
		{0, 10, 0}, {3, 10, 3},
		{4, 10, 4},  // the line break after "aaaa" ends its row
		{5, 12, 0}, {8, 12, 3}, {9, 12, 4},  // the hidden line 11 holds nothing
		{10, 13, 0}, {12, 13, 2}, {13, 14, 0}, {16, 14, 3},
		{40, 14, 27},  // past the end: the last line
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.position);
		LinePoint point;
		ASSERT_TRUE(shown.point_at(c.position, point));
		EXPECT_EQ(point.line, c.line);
		EXPECT_EQ(point.offset, c.offset);
		if (c.position <= 16) {
			EXPECT_EQ(shown.position_of(point, 17), c.position);
		}
	}
	LinePoint nowhere;
	EXPECT_FALSE(ShownLines{}.point_at(0, nowhere));
}

TEST(ShownLines, PointsOutsideTheWindowOrPastTheirLineAreKeptAtItsEdges) {
	const ShownLines shown = five_lines();
	EXPECT_EQ(shown.position_of({3, 5}, 17), 0) << "a line before the window: its start";
	EXPECT_EQ(shown.position_of({15, 0}, 17), 17) << "a line after it: the end";
	EXPECT_EQ(shown.position_of({10, 99}, 17), 4) << "no further than the line's own elements";
	EXPECT_EQ(shown.position_of({11, 0}, 17), 5) << "a hidden line: where the next one starts";
}

// Lines come in at the front and go at either end; every point keeps its character.
TEST(ShownLines, PointsKeepTheirCharactersAsLinesComeAndGo) {
	ShownLines shown = five_lines();
	const LinePoint c_of_cc = {13, 1}, d = {14, 2};
	const ViewPosition c_at = shown.position_of(c_of_cc, 17), d_at = shown.position_of(d, 17);

	// "xx" and "\nyy" (lines 8 and 9) in front, with the line break that now leads line 10.
	shown.join_front(8, {0, 2}, {0, 3}, 6);
	shown.start_at[2] = 5;
	EXPECT_EQ(shown.first, 8u);
	EXPECT_EQ(shown.position_of(c_of_cc, 23), c_at + 6);
	EXPECT_EQ(shown.position_of({10, 0}, 23), 6) << "line 10's text follows its new line break";

	// Lines 8 to 12 go from the front with the line break before line 13: 16 characters.
	shown.drop_before(13, 16);
	EXPECT_EQ(shown.first, 13u);
	EXPECT_EQ(shown.position_of(c_of_cc, 7), 1);
	EXPECT_EQ(shown.position_of(d, 7), d_at + 6 - 16);

	shown.drop_from(14);
	EXPECT_TRUE(shown.cut);
	EXPECT_EQ(shown.end(), 14u);
	EXPECT_FALSE(shown.holds(14));
	EXPECT_EQ(shown.position_of(d, 2), 2) << "a dropped line is past the end";
}

}  // namespace
