// Formatted items into runs: the palette, the default format, and what each formatting item does
// to the runs that follow it. Formats are compared member by member so that a stray bit shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixture/fresh_state.h"
#include "ui/shell/globals.h"
#include "tests/fixture/make_event.h"
#include "ui/view/richtext.h"

namespace {

using make::Items;

struct Rgb {
	int r, g, b;
};

// RGB puts red in the lowest byte, so {136, 0, 0} becomes 0x00000088. It keeps only the low eight
// bits of a channel, so channels must lie within 0 to 255.
COLORREF rgb(Rgb c) { return RGB(c.r, c.g, c.b); }

using make::bg;
using make::bold;
using make::crossed;
using make::fg;
using make::inverse;
using make::italic;
using make::mono;
using make::reset;
using make::text;
using make::underline;
using make::items;

// Clears the whole LOGFONTW first, so nothing of an earlier face is left behind the new one.
// lstrcpynW then copies at most LF_FACESIZE - 1 characters and always terminates them.
void set_interface_face(const wchar_t *face) {
	g.font_description = LOGFONTW{};
	lstrcpynW(g.font_description.lfFaceName, face, LF_FACESIZE);
}

// The default format written out from its documented values, not from default_charformat.
CHARFORMAT2W plain(const wchar_t *face) {
	CHARFORMAT2W format = {};
	format.cbSize = 116;
	// No expected format in these tests changes the mask: whatever items come before a run, it
	// must carry this same value.
	format.dwMask = 0x6400002F;
	// Both automatic colour bits are set, so the zeros left in crTextColor and crBackColor are not
	// what is shown. Giving a run an explicit colour means clearing the matching bit as well as
	// storing the colour.
	format.dwEffects = 0x44000000;
	lstrcpynW(format.szFaceName, face, LF_FACESIZE);
	return format;
}

// Uses EXPECT throughout, so one mismatch does not hide the others; the trace tells which run or
// case they belong to.
void expect_format(const CHARFORMAT2W &expected, const CHARFORMAT2W &actual, const std::string &where) {
	SCOPED_TRACE(where);
	EXPECT_EQ(expected.cbSize, actual.cbSize);
	EXPECT_EQ(expected.dwMask, actual.dwMask);
	EXPECT_EQ(expected.dwEffects, actual.dwEffects) << std::hex << "0x" << expected.dwEffects << " vs 0x"
							<< actual.dwEffects;
	EXPECT_EQ(expected.yHeight, actual.yHeight);
	EXPECT_EQ(expected.yOffset, actual.yOffset);
	EXPECT_EQ(expected.crTextColor, actual.crTextColor) << std::hex << "0x" << expected.crTextColor
							<< " vs 0x" << actual.crTextColor;
	EXPECT_EQ(expected.bCharSet, actual.bCharSet);
	EXPECT_EQ(expected.bPitchAndFamily, actual.bPitchAndFamily);
	// Wrapped in wstring because the bare arrays would be compared as pointers. This compares only
	// up to the terminator; characters behind it go unnoticed here.
	EXPECT_EQ(std::wstring(expected.szFaceName), std::wstring(actual.szFaceName));
	EXPECT_EQ(expected.wWeight, actual.wWeight);
	EXPECT_EQ(expected.sSpacing, actual.sSpacing);
	EXPECT_EQ(expected.crBackColor, actual.crBackColor) << std::hex << "0x" << expected.crBackColor
							<< " vs 0x" << actual.crBackColor;
	EXPECT_EQ(expected.lcid, actual.lcid);
	EXPECT_EQ(expected.dwReserved, actual.dwReserved);
	EXPECT_EQ(expected.sStyle, actual.sStyle);
	EXPECT_EQ(expected.wKerning, actual.wKerning);
	EXPECT_EQ(expected.bUnderlineType, actual.bUnderlineType);
	EXPECT_EQ(expected.bAnimation, actual.bAnimation);
	EXPECT_EQ(expected.bRevAuthor, actual.bRevAuthor);
}

struct ExpectedRun {
	std::wstring text;
	CHARFORMAT2W format;
};

void expect_runs(const std::vector<ExpectedRun> &expected, const BufferLineItems &actual) {
	// Must be an ASSERT, since the loop indexes actual by the expected size. It returns from this
	// helper only, so the calling test carries on. For an expected empty list this check is the
	// whole comparison.
	ASSERT_EQ(expected.size(), actual.size());
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(expected[i].text, actual[i].text) << "run " << i;
		expect_format(expected[i].format, actual[i].format, "run " + std::to_string(i));
	}
}

class RichText : public ::testing::Test {
protected:
	void SetUp() override {
		start_afresh();
		// Set after start_afresh, so that this face stands whatever the reset does to g. The
		// expectations built with plain(L"Tahoma") depend on it.
		set_interface_face(L"Tahoma");
	}
	void TearDown() override { start_afresh(); }
};

TEST_F(RichText, PaletteIndicesGiveTheirColours) {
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
	// The samples follow from the index. In the cube, index - 16 is 36 * red + 6 * green + blue in
	// level numbers: 100 gives 84 = 36 * 2 + 6 * 2 + 0, hence {135, 135, 0}. In the ramp the grey
	// is 8 + 10 * (index - 232), so 244 gives 128.
	for (const auto &c : cases)
		EXPECT_EQ(rgb(c.colour), convert_color(c.index)) << "index " << c.index;
}

// Above the palette there is nothing to show but the automatic colour, as for "default" (-1).
TEST_F(RichText, ColourIndicesAboveThePaletteShowTheAutomaticColour) {
	// 256 is the first index past the palette and 32767 the largest a 16-bit short can hold.
	for (short index : {256, 300, 1000, 32767}) {
		SCOPED_TRACE(index);
		// The returned black is not enough to tell this from palette index 0; the automatic bits
		// checked in the runs below make the difference.
		EXPECT_EQ(RGB(0, 0, 0), convert_color(index));

		auto runs = convert_items(items(fg(9), bg(4), text(L"red on blue"), fg(index), bg(index), text(L"auto")));
		CHARFORMAT2W explicit_colours = plain(L"Tahoma");
		explicit_colours.dwEffects = 0;
		explicit_colours.crTextColor = RGB(255, 0, 0);
		explicit_colours.crBackColor = RGB(0, 0, 136);
		// Starts from the explicit format because the old colours stay stored in the second run:
		// only the automatic bits come back, and they make red and blue irrelevant to what is
		// shown.
		CHARFORMAT2W automatic = explicit_colours;
		automatic.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
		expect_runs({{L"red on blue", explicit_colours}, {L"auto", automatic}}, runs);
	}
}

TEST_F(RichText, DefaultFormatTakesTheInterfaceFace) {
	const wchar_t long_face[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh";  // 34 characters
	struct Case {
		const char *name;
		std::function<void()> set_font;
		const wchar_t *face;
	} cases[] = {
		{"system face", [] { set_interface_face(L"Tahoma"); }, L"Tahoma"},
		{"monospace system face", [] { set_interface_face(L"Courier New"); }, L"Courier New"},
		{"metrics unreadable", [] { g.font_description = LOGFONTW{}; }, L""},
		{"face filling the field",
		 [&] {
			 g.font_description = LOGFONTW{};
			 // Copies exactly the 32 characters that fit, A to Z and a to f, and leaves no
			 // terminator. The expected face ends at "e": 31 characters and a terminator fill the
			 // format's field.
			 std::memcpy(g.font_description.lfFaceName, long_face, sizeof g.font_description.lfFaceName);
		 },
		 L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
	};
	for (const auto &c : cases) {
		// The face has to be in place before default_charformat is called, as the format takes it
		// from g at that moment.
		c.set_font();
		CHARFORMAT2W format = default_charformat();
		expect_format(plain(c.face), format, c.name);
		// Every member not set is zero, the rest of the face field included.
		CHARFORMAT2W expected = plain(c.face);
		// Compares raw bytes, which also covers what expect_format cannot see, such as characters
		// behind the face's terminator.
		EXPECT_EQ(0, std::memcmp(&expected, &format, sizeof format)) << c.name;
	}
}

TEST_F(RichText, FormattingItemsChangeTheRunsAfterThem) {
	// Builds an expected format as the default plus one change, so a case spells out only what
	// differs. A change using |= on dwEffects keeps the automatic colour bits, while a plain
	// assignment drops those it does not name.
	auto with = [](std::function<void(CHARFORMAT2W &)> change) {
		CHARFORMAT2W format = plain(L"Tahoma");
		change(format);
		return format;
	};
	const CHARFORMAT2W normal = plain(L"Tahoma");
	// Read once for the whole table; the inverse cases hold as long as the system colours do not
	// change while the test runs.
	const COLORREF window = GetSysColor(COLOR_WINDOW);
	const COLORREF window_text = GetSysColor(COLOR_WINDOWTEXT);

	struct Case {
		const char *name;
		std::function<Items()> input;
		std::vector<ExpectedRun> runs;
	} cases[] = {
		{"empty list", [] { return Items{}; }, {}},
		{"formatting only", [] { return items(bold(), fg(3), inverse(), mono()); }, {}},
		{"empty text still makes a run", [] { return items(text(L"")); }, {{L"", normal}}},
		{"plain text", [] { return items(text(L"hi")); }, {{L"hi", normal}}},
		{"each effect",
		 [] {
			 // Effect items are toggles. Each is repeated after its text to switch it off again,
			 // so every run carries a single effect.
			 return items(bold(), text(L"b"), bold(), italic(), text(L"i"), italic(), underline(), text(L"u"),
				      underline(), crossed(), text(L"s"));
		 },
		 {{L"b", with([](auto &f) { f.dwEffects |= CFE_BOLD; })},
		  {L"i", with([](auto &f) { f.dwEffects |= CFE_ITALIC; })},
		  {L"u", with([](auto &f) { f.dwEffects |= CFE_UNDERLINE; })},
		  {L"s", with([](auto &f) { f.dwEffects |= CFE_STRIKEOUT; })}}},
		{"a later item leaves earlier runs alone and trailing items show nothing",
		 [] { return items(text(L"a"), bold(), text(L"b"), italic(), fg(2)); },
		 {{L"a", normal}, {L"b", with([](auto &f) { f.dwEffects |= CFE_BOLD; })}}},
		{"two flips cancel", [] { return items(bold(), bold(), underline(), underline(), text(L"x")); },
		 {{L"x", normal}}},
		{"reset clears effects and colours",
		 [] { return items(bold(), italic(), fg(9), bg(12), reset(), text(L"x")); }, {{L"x", normal}}},
		{"explicit colours",
		 [] { return items(fg(9), bg(232), text(L"x")); },
		 {{L"x", with([](auto &f) {
			   f.dwEffects = 0;
			   f.crTextColor = RGB(255, 0, 0);
			   f.crBackColor = RGB(8, 8, 8);
		   })}}},
		{"default foreground after an explicit one keeps the old value hidden",
		 [] { return items(fg(9), text(L"red"), fg(-1), text(L"auto")); },
		 {{L"red", with([](auto &f) {
			   // fg(9) clears only the foreground's automatic bit; the background stays automatic.
			   // After fg(-1) the bit is back, yet crTextColor still holds red.
			   f.dwEffects = CFE_AUTOBACKCOLOR;
			   f.crTextColor = RGB(255, 0, 0);
		   })},
		  {L"auto", with([](auto &f) { f.crTextColor = RGB(255, 0, 0); })}}},
		{"default background after an explicit one",
		 [] { return items(bg(10), text(L"green"), bg(-5), text(L"auto")); },
		 {{L"green", with([](auto &f) {
			   // The case resets the background with -5 rather than -1, so other negative indices
			   // have to count as the default too.
			   f.dwEffects = CFE_AUTOCOLOR;
			   f.crBackColor = RGB(0, 255, 0);
		   })},
		  {L"auto", with([](auto &f) { f.crBackColor = RGB(0, 255, 0); })}}},
		{"inverse with automatic colours uses the window colours",
		 [] { return items(inverse(), text(L"x")); },
		 {{L"x", with([&](auto &f) {
			   // Swapping two automatic colours would change nothing visible, so an inverse run
			   // needs real values: the window colour for the text, the window text colour behind
			   // it, and both automatic bits cleared.
			   f.dwEffects = 0;
			   f.crTextColor = window;
			   f.crBackColor = window_text;
		   })}}},
		{"inverse with a palette foreground",
		 [] { return items(fg(9), inverse(), text(L"x")); },
		 {{L"x", with([&](auto &f) {
			   // Only the foreground was explicit: its red moves to the background, and the text
			   // takes the window colour in place of the automatic background.
			   f.dwEffects = 0;
			   f.crTextColor = window;
			   f.crBackColor = RGB(255, 0, 0);
		   })}}},
		{"inverse with a palette background",
		 [] { return items(bg(4), inverse(), text(L"x")); },
		 {{L"x", with([&](auto &f) {
			   f.dwEffects = 0;
			   f.crTextColor = RGB(0, 0, 136);
			   f.crBackColor = window_text;
		   })}}},
		{"inverse with both colours swaps them and keeps the effects",
		 [] { return items(bold(), fg(9), bg(4), inverse(), text(L"x"), inverse(), text(L"y")); },
		 {{L"x", with([](auto &f) {
			   f.dwEffects = CFE_BOLD;
			   f.crTextColor = RGB(0, 0, 136);
			   f.crBackColor = RGB(255, 0, 0);
		   })},
		  {L"y", with([](auto &f) {
			   // The second flip brings back the original pair, red on blue, so inverting must not
			   // lose the colours set before it. Bold is untouched by both flips.
			   f.dwEffects = CFE_BOLD;
			   f.crTextColor = RGB(255, 0, 0);
			   f.crBackColor = RGB(0, 0, 136);
		   })}}},
		{"two inverse flips cancel", [] { return items(inverse(), inverse(), text(L"x")); }, {{L"x", normal}}},
		{"reset ends inverse", [] { return items(inverse(), reset(), text(L"x")); }, {{L"x", normal}}},
		{"monospace and back",
		 [] { return items(mono(), text(L"code"), mono(), text(L"prose")); },
		 {{L"code", with([](auto &f) { lstrcpynW(f.szFaceName, L"Courier New", LF_FACESIZE); })},
		  {L"prose", normal}}},
		{"reset leaves monospace", [] { return items(mono(), reset(), text(L"x")); }, {{L"x", normal}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		expect_runs(c.runs, convert_items(c.input()));
	}
}

TEST_F(RichText, MonospaceFlipDependsOnTheInterfaceFace) {
	struct Case {
		// When the interface face is already Courier New, both states of the flip look alike, so
		// all four runs keep it. An empty face must come back as empty after an even number of
		// flips.
		const wchar_t *interface_face;
		std::vector<std::wstring> faces;  // of the runs after 0, 1, 2 and 3 flips
	} cases[] = {
		{L"Tahoma", {L"Tahoma", L"Courier New", L"Tahoma", L"Courier New"}},
		{L"Courier New", {L"Courier New", L"Courier New", L"Courier New", L"Courier New"}},
		{L"", {L"", L"Courier New", L"", L"Courier New"}},
	};
	for (const auto &c : cases) {
		// Narrows the name character by character for the message, which loses nothing as these
		// names are plain ASCII.
		SCOPED_TRACE(testing::Message() << "interface face \"" << std::string(c.interface_face, c.interface_face + wcslen(c.interface_face)) << '"');
		set_interface_face(c.interface_face);
		auto runs = convert_items(items(text(L"0"), mono(), text(L"1"), mono(), text(L"2"), mono(), text(L"3")));
		// Guards the indexing of c.faces, which has four entries. Run i comes after i flips
		// because texts and flips alternate.
		ASSERT_EQ(4u, runs.size());
		for (size_t i = 0; i < runs.size(); i++) {
			CHARFORMAT2W expected = plain(c.faces[i].c_str());
			expect_format(expected, runs[i].format, "after " + std::to_string(i) + " flips");
		}
	}
}

// The state lives in the call: a line that ends bold or inverted does not colour the next one.
TEST_F(RichText, EachConversionStartsFromTheDefault) {
	// Ends without a reset, so bold, inverse, monospace and the red foreground are all still in
	// force when the call returns.
	auto first = convert_items(items(bold(), inverse(), mono(), fg(9), text(L"a")));
	ASSERT_EQ(1u, first.size());
	expect_runs({{L"b", plain(L"Tahoma")}}, convert_items(items(text(L"b"))));
}

// Runs keep the system colours of the moment they were made.
TEST_F(RichText, InverseRunsKeepTheSystemColoursOfTheirConversion) {
	const int elements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT};
	const COLORREF saved[] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)};
	const COLORREF changed[] = {RGB(1, 2, 3), RGB(4, 5, 6)};

	auto before = convert_items(items(inverse(), text(L"x")));
	// SetSysColors changes the whole desktop, not just this process. If it fails, the test ends
	// here with nothing to restore.
	ASSERT_TRUE(SetSysColors(2, elements, changed));
	auto after = convert_items(items(inverse(), text(L"x")));
	// Restored right after the conversion and ahead of the assertions, since a failing ASSERT
	// leaves the test at once and would skip it.
	SetSysColors(2, elements, saved);

	ASSERT_EQ(1u, before.size());
	ASSERT_EQ(1u, after.size());
	// The saved colours are expected although the system colours were changed after this
	// conversion: the run holds values, not references to system colours.
	EXPECT_EQ(saved[0], before[0].format.crTextColor);
	EXPECT_EQ(saved[1], before[0].format.crBackColor);
	EXPECT_EQ(RGB(1, 2, 3), after[0].format.crTextColor);
	EXPECT_EQ(RGB(4, 5, 6), after[0].format.crBackColor);
}

TEST_F(RichText, BufferLineKeepsTheEventsFlagsAndConvertsItsItems) {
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

		BufferLine line = convert_buffer_line(event);
		// Must be false even in the cases where the event has leak_to_active set; the conversion
		// does not copy that flag into leaked.
		EXPECT_FALSE(line.leaked);
		EXPECT_EQ(c.is_unimportant, line.is_unimportant);
		EXPECT_EQ(c.is_highlight, line.is_highlight);
		EXPECT_EQ(c.rendition, line.rendition);
		EXPECT_EQ(c.when, line.when);
		CHARFORMAT2W dark_red = plain(L"Tahoma");
		// Foreground index 1 is explicit, so only the background stays automatic. The reset before
		// the second text brings that run back to the default format.
		dark_red.dwEffects = CFE_AUTOBACKCOLOR;
		dark_red.crTextColor = RGB(136, 0, 0);
		expect_runs({{L"hi", dark_red}, {L" there", plain(L"Tahoma")}}, line.items);
	}
}

}  // namespace
