// Formatted items from the wire into stored runs: the palette, and what each formatting item does to
// the format of the runs that follow it, in the mirror's own terms (inverse and monospace as flags,
// colours automatic or 0x00BBGGRR). Portable: no control is involved.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client/convert.h"
#include "tests/fixture/make_event.h"

// Shown in a failure as its members, not as bytes.
void PrintTo(const RunFormat &f, std::ostream *out) {
	// Names the automatic value instead of printing its number. std::hex sticks to the stream, so
	// std::dec puts it back; without that, whatever number the failure message prints next would
	// come out in hexadecimal too.
	auto colour = [&](uint32_t c) {
		if (c == RunFormat::automatic)
			*out << "automatic";
		else
			*out << "0x" << std::hex << c << std::dec;
	};
	*out << "{" << (f.bold ? "bold " : "") << (f.italic ? "italic " : "") << (f.underline ? "underline " : "")
	     << (f.crossed_out ? "crossed out " : "") << (f.monospace ? "monospace " : "") << (f.inverse ? "inverse " : "")
	     << "foreground ";
	colour(f.foreground);
	*out << ", background ";
	colour(f.background);
	*out << "}";
}

namespace {

using make::Items;

using make::bg;
using make::bold;
using make::crossed;
using make::fg;
using make::inverse;
using make::italic;
using make::items;
using make::mono;
using make::reset;
using make::text;
using make::underline;

// Components in reading order, so the tables can spell red as {255, 0, 0}; bgr() turns them into
// the stored form.
struct Rgb {
	unsigned r, g, b;
};

// Puts red in the low byte: {136, 0, 0} gives 0x000088 and {0, 0, 136} gives 0x880000. Components
// must stay within 0 to 255, since nothing masks them and a larger one would spill into its
// neighbour.
uint32_t bgr(Rgb c) { return c.r | c.g << 8 | c.b << 16; }

struct ExpectedRun {
	std::wstring text;
	RunFormat format;
};

// Compares run by run, in order. The size check must come first and be an ASSERT: it leaves this
// helper before the loop could index past the end of a shorter result. It ends the helper alone,
// so the calling test carries on with its next case.
void expect_runs(const std::vector<ExpectedRun> &expected, const BufferLineItems &actual) {
	ASSERT_EQ(expected.size(), actual.size());
	for (size_t i = 0; i < expected.size(); i++) {
		// A mismatch in the text reports the run's number but not the two strings; the format
		// below is printed through PrintTo.
		EXPECT_TRUE(actual[i].text == expected[i].text) << "run " << i;
		EXPECT_EQ(expected[i].format, actual[i].format) << "run " << i;
	}
}

// Starts from a default RunFormat and applies the change, so an expectation states just what
// differs from plain text, and the members it leaves out are checked to be at their defaults.
RunFormat with(const std::function<void(RunFormat &)> &change) {
	RunFormat format;
	change(format);
	return format;
}

TEST(Convert, PaletteIndicesGiveTheirColours) {
	// In the cube the index is 16 + 36 * red + 6 * green + blue, each a level number from 0 to 5:
	// 145 is 16 + 108 + 18 + 3, level 3 three times, hence 175 in all components. The grey ramp
	// climbs by 10 from 8: 244 is 12 steps up, 8 + 120 = 128.
	struct Case {
		short index;
		Rgb colour;
	} cases[] = {
		{0, {0, 0, 0}},        {1, {136, 0, 0}},       {2, {0, 136, 0}},       {3, {136, 136, 0}},
		{4, {0, 0, 136}},      {5, {136, 0, 136}},     {6, {0, 136, 136}},     {7, {204, 204, 204}},
		{8, {136, 136, 136}},  {9, {255, 0, 0}},       {10, {0, 255, 0}},      {11, {255, 255, 0}},
		{12, {0, 0, 255}},     {13, {255, 0, 255}},    {14, {0, 255, 255}},    {15, {255, 255, 255}},
		// The cube: levels 0, 95, 135, 175, 215, 255 with red the slowest.
		{16, {0, 0, 0}},       {17, {0, 0, 95}},       {21, {0, 0, 255}},      {22, {0, 95, 0}},
		{52, {95, 0, 0}},      {100, {135, 135, 0}},   {145, {175, 175, 175}}, {196, {255, 0, 0}},
		{226, {255, 255, 0}},  {231, {255, 255, 255}},
		// The grey ramp.
		{232, {8, 8, 8}},      {233, {18, 18, 18}},    {244, {128, 128, 128}}, {255, {238, 238, 238}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(bgr(c.colour), convert_color(c.index)) << "index " << c.index;
	// Blue in the high byte, as the system's colours have it.
	EXPECT_EQ(0x000000FFu, convert_color(9));
	// The two literals do not go through bgr(), so a swapped component order in that helper could
	// not hide the same mistake in convert_color.
	EXPECT_EQ(0x00FF0000u, convert_color(12));
}

// Above the palette there is nothing to show but the automatic colour, as for "default" (-1).
TEST(Convert, ColourIndicesAboveThePaletteShowTheAutomaticColour) {
	// Both colours are explicit before the index under test arrives, so the second run shows that
	// it replaces them with the automatic colour and does not merely leave them as they were.
	const RunFormat red_on_blue = with([](RunFormat &f) {
		f.foreground = bgr({255, 0, 0});
		f.background = bgr({0, 0, 136});
	});
	// 256 is the first index past the palette, and 32767 the largest a 16-bit short can hold.
	for (short index : {256, 300, 1000, 32767}) {
		SCOPED_TRACE(index);
		// Zero is also what black gives, so this result alone cannot tell a missing colour from
		// index 0. The difference is made in convert_items, which is why the runs are checked as
		// well.
		EXPECT_EQ(0u, convert_color(index));
		expect_runs({{L"red on blue", red_on_blue}, {L"auto", RunFormat{}}},
			convert_items(items(fg(9), bg(4), text(L"red on blue"), fg(index), bg(index), text(L"auto"))));
	}
}

TEST(Convert, FormattingItemsChangeTheRunsAfterThem) {
	const RunFormat normal;
	const uint32_t red = bgr({255, 0, 0}), dark_blue = bgr({0, 0, 136});
	struct Case {
		const char *name;
		// A function rather than a finished list: the items are owned through unique_ptr and
		// cannot be copied, and this way a case builds its own list at the moment it runs.
		std::function<Items()> input;
		std::vector<ExpectedRun> runs;
	} cases[] = {
		{"empty list", [] { return Items{}; }, {}},
		{"formatting only", [] { return items(bold(), fg(3), inverse(), mono()); }, {}},
		{"empty text still makes a run", [] { return items(text(L"")); }, {{L"", normal}}},
		{"plain text", [] { return items(text(L"hi")); }, {{L"hi", normal}}},
		{"a NUL in the text shows as a replacement", [] { return items(text(std::wstring(L"a\0b", 3))); },
		 {{L"a\xFFFD" L"b", normal}}},
		{"each effect",
		 [] {
			 // Each effect is flipped off before the next one goes on, so a run carries a single
			 // effect. A flip that failed to clear would show up as an extra flag in the following
			 // run.
			 return items(bold(), text(L"b"), bold(), italic(), text(L"i"), italic(), underline(), text(L"u"),
				 underline(), crossed(), text(L"s"));
		 },
		 {{L"b", with([](RunFormat &f) { f.bold = true; })}, {L"i", with([](RunFormat &f) { f.italic = true; })},
		  {L"u", with([](RunFormat &f) { f.underline = true; })},
		  {L"s", with([](RunFormat &f) { f.crossed_out = true; })}}},
		{"a later item leaves earlier runs alone and trailing items show nothing",
		 [] { return items(text(L"a"), bold(), text(L"b"), italic(), fg(2)); },
		 {{L"a", normal}, {L"b", with([](RunFormat &f) { f.bold = true; })}}},
		{"two flips cancel", [] { return items(bold(), bold(), underline(), underline(), text(L"x")); },
		 {{L"x", normal}}},
		{"explicit colours", [] { return items(fg(9), bg(232), text(L"x")); },
		 {{L"x", with([&](RunFormat &f) {
			   // Index 9 is the palette's bright red; 232 is the first step of the grey ramp, 8 in
			   // each component.
			   f.foreground = red;
			   f.background = bgr({8, 8, 8});
		   })}}},
		{"black is a colour, not the automatic one", [] { return items(fg(0), bg(16), text(L"x")); },
		 {{L"x", with([](RunFormat &f) { f.foreground = f.background = 0; })}}},
		{"default foreground after an explicit one",
		 [] { return items(fg(9), text(L"red"), fg(-1), text(L"auto")); },
		 {{L"red", with([&](RunFormat &f) { f.foreground = red; })}, {L"auto", normal}}},
		{"default background after an explicit one",
		 [] { return items(bg(10), text(L"green"), bg(-5), text(L"auto")); },
		 {{L"green", with([](RunFormat &f) { f.background = bgr({0, 255, 0}); })}, {L"auto", normal}}},
		// What inverse swaps an automatic colour for depends on where, and in which theme, it is shown.
		{"inverse with automatic colours keeps them automatic", [] { return items(inverse(), text(L"x")); },
		 {{L"x", with([](RunFormat &f) { f.inverse = true; })}}},
		{"inverse keeps the colours as given",
		 [] { return items(fg(9), inverse(), text(L"x"), bg(4), text(L"y")); },
		 {{L"x", with([&](RunFormat &f) {
			   // Inverse is recorded as a flag and does not exchange the colours: red stays the
			   // foreground and the background stays automatic.
			   f.inverse = true;
			   f.foreground = red;
		   })},
		  {L"y", with([&](RunFormat &f) {
			   // A background item that arrives while inverse is on still sets the background
			   // member, so dark blue must not turn up as the foreground.
			   f.inverse = true;
			   f.foreground = red;
			   f.background = dark_blue;
		   })}}},
		{"inverse flipped back keeps the effects and colours",
		 [] { return items(bold(), fg(9), bg(4), inverse(), text(L"x"), inverse(), text(L"y")); },
		 {{L"x", with([&](RunFormat &f) {
			   f.bold = f.inverse = true;
			   f.foreground = red;
			   f.background = dark_blue;
		   })},
		  {L"y", with([&](RunFormat &f) {
			   f.bold = true;
			   f.foreground = red;
			   f.background = dark_blue;
		   })}}},
		{"monospace and back", [] { return items(mono(), text(L"code"), mono(), text(L"prose")); },
		 {{L"code", with([](RunFormat &f) { f.monospace = true; })}, {L"prose", normal}}},
		{"reset clears everything",
		 [] { return items(bold(), italic(), underline(), crossed(), mono(), inverse(), fg(9), bg(12), reset(), text(L"x")); },
		 {{L"x", normal}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		expect_runs(c.runs, convert_items(c.input()));
	}
}

// One entry of the table for one format, however the items came to it and in whichever line.
TEST(Convert, EqualFormatsShareTheirEntry) {
	// The italic pair cancels out, so both runs are plain bold although a different sequence of
	// items led to each.
	const BufferLineItems first = convert_items(items(bold(), text(L"a"), italic(), italic(), text(L"b")));
	// Reaches bold by another route: a colour is set and then wiped by the reset before bold is
	// flipped on.
	const BufferLineItems second = convert_items(items(fg(3), reset(), bold(), text(L"c")));
	ASSERT_EQ(2u, first.size());
	ASSERT_EQ(1u, second.size());
	EXPECT_EQ(first.run_format(0), first.run_format(1));
	EXPECT_EQ(first.run_format(0), second.run_format(0));
	// Guards against a table that gives one entry for everything, which would pass the two
	// equalities above.
	EXPECT_NE(first.run_format(0), convert_items(items(text(L"plain"))).run_format(0));
}

// The state lives in the call: a line that ends bold or inverted does not colour the next one.
TEST(Convert, EachConversionStartsFromTheDefault) {
	// Leaves effects, inverse and a colour switched on at the end of the line. The size check
	// shows that the line was really converted before the next one is tried.
	ASSERT_EQ(1u, convert_items(items(bold(), inverse(), mono(), fg(9), text(L"a"))).size());
	expect_runs({{L"b", RunFormat{}}}, convert_items(items(text(L"b"))));
}

TEST(Convert, BufferLineKeepsTheEventsFlagsAndConvertsItsItems) {
	// The flags vary independently, and the times include 0 and the largest 64-bit value, so a
	// narrowing or a mixed-up member would show.
	struct Case {
		bool leak_to_active, is_unimportant, is_highlight;
		Relay::Rendition rendition;
		uint64_t when;
	} cases[] = {
		{false, false, false, Relay::Rendition::BARE, 1000},
		{true, true, false, Relay::Rendition::JOIN, 0},
		{true, false, true, Relay::Rendition::ACTION, 1700000000123ull},
		{false, true, true, static_cast<Relay::Rendition>(9), 18446744073709551615ull},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "rendition " << int(c.rendition) << " at " << c.when);
		Relay::EventData_BufferLine event;
		event.buffer_name = L"b";
		event.leak_to_active = c.leak_to_active;
		event.is_unimportant = c.is_unimportant;
		event.is_highlight = c.is_highlight;
		event.rendition = c.rendition;
		event.when = c.when;
		event.items = items(fg(1), text(L"hi"), reset(), text(L" there"));

		const BufferLine line = convert_buffer_line(event);
		// Holds even where leak_to_active is set: that flag is a request in the event, while
		// leaked marks the copy that the mirror puts into the current buffer.
		EXPECT_FALSE(line.leaked);
		EXPECT_EQ(c.is_unimportant, line.is_unimportant);
		EXPECT_EQ(c.is_highlight, line.is_highlight);
		EXPECT_EQ(c.rendition, line.rendition);
		EXPECT_EQ(c.when, line.when);
		expect_runs({{L"hi", with([](RunFormat &f) { f.foreground = bgr({136, 0, 0}); })}, {L" there", RunFormat{}}},
			line.items);
	}
}

}  // namespace
