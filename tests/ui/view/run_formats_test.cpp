// Stored run formats as the controls are given them: the default format, the effects, the colours
// (inverse swapping them, an automatic one standing for the view's colour in the theme as it is when
// the run is shown, wire colours made readable where they are drawn), the monospace face, and what is
// kept per stored format following the theme and the interface face. Formats are compared member by member so that a stray bit shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/contrast.h"
#include "client/convert.h"
#include "client/state.h"
#include "tests/fixture/fresh_state.h"
#include "tests/fixture/make_event.h"
#include "ui/view/run_formats.h"
#include "ui/shell/theme.h"

namespace {

using make::items;
using make::mono;
using make::text;

// Replaces the whole description, so each member but the face becomes zero. lstrcpynW keeps at
// most 31 characters and ends the name with a null.
void set_interface_face(const wchar_t *face) {
	g.font_description = LOGFONTW{};
	lstrcpynW(g.font_description.lfFaceName, face, LF_FACESIZE);
}

// The default format written out from its documented values, not from default_charformat.
CHARFORMAT2W plain(const wchar_t *face) {
	CHARFORMAT2W format = {};
	format.cbSize = 116;
	format.dwMask = 0x6400002F;
	format.dwEffects = 0x44000000;
	lstrcpynW(format.szFaceName, face, LF_FACESIZE);
	return format;
}

// Uses EXPECT for each member, so one wrong format reports all its differing members at once,
// under the case's name. The faces are compared only up to their null; what follows it is left to
// the memcmp in the default format's test.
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

RunFormat run_with(const std::function<void(RunFormat &)> &change) {
	RunFormat format;
	change(format);
	return format;
}

CHARFORMAT2W tahoma_with(const std::function<void(CHARFORMAT2W &)> &change) {
	CHARFORMAT2W format = plain(L"Tahoma");
	change(format);
	return format;
}

// What the system reports to the theme: whether the user chose dark apps.
bool dark_apps = false;
bool fake_light_theme(DWORD &value) {
	value = dark_apps ? 0 : 1;
	return true;
}
bool no_high_contrast() { return false; }

// The theme is global and asks the system through replaceable functions. This fixture puts its own
// in their place, so that the outcome follows dark_apps and not the machine's settings.
class RunFormats : public ::testing::Test {
protected:
	// theme_system() is saved before its functions are replaced, and the theme decided only after
	// that, so that the decision already uses the replaced ones. Each test starts light, with the
	// Tahoma face.
	void SetUp() override {
		start_afresh();
		set_interface_face(L"Tahoma");
		saved_ = theme_system();
		theme_system().apps_use_light_theme = fake_light_theme;
		theme_system().high_contrast = no_high_contrast;
		decide(false);
	}
	void TearDown() override {
		// The real functions go back before the theme is decided, otherwise the last decision
		// would still rest on dark_apps and carry over to the next test.
		theme_system() = saved_;
		theme_decide();
		start_afresh();
	}
	// dark_apps has to be set before theme_decide, which learns of it through fake_light_theme. A
	// failed ASSERT leaves only this function, and the calling test goes on.
	static void decide(bool dark) {
		dark_apps = dark;
		theme_decide();
		ASSERT_EQ(dark, theme_dark());
	}

private:
	ThemeSystem saved_ = {};
};

TEST_F(RunFormats, DefaultFormatTakesTheInterfaceFace) {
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
			 // Copies 32 characters, up to "f", with no room for a null. The expected face is 31
			 // characters, up to "e", as the last place in the format's own field must hold the
			 // null.
			 std::memcpy(g.font_description.lfFaceName, long_face, sizeof g.font_description.lfFaceName);
		 },
		 L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
	};
	for (const auto &c : cases) {
		c.set_font();
		CHARFORMAT2W format = default_charformat();
		expect_format(plain(c.face), format, c.name);
		// Every member not set is zero, the rest of the face field included.
		CHARFORMAT2W expected = plain(c.face);
		// Compares raw bytes, so characters left behind the face's null count too, which
		// expect_format cannot see.
		EXPECT_EQ(0, std::memcmp(&expected, &format, sizeof format)) << c.name;
		const CHARFORMAT2W plain_run = view_charformat(RunFormat{});
		EXPECT_EQ(0, std::memcmp(&expected, &plain_run, sizeof plain_run)) << c.name << ", a plain run";
	}
}

TEST_F(RunFormats, EachStoredFormatGivesItsCharacterFormat) {
	// Read from the system, as the light theme shows the system's own colours; the expected values
	// then hold under whatever colours the machine has.
	const COLORREF window = GetSysColor(COLOR_WINDOW);
	const COLORREF window_text = GetSysColor(COLOR_WINDOWTEXT);
	struct Case {
		const char *name;
		RunFormat run;
		CHARFORMAT2W shown;
	} cases[] = {
		{"plain", RunFormat{}, plain(L"Tahoma")},
		{"bold", run_with([](RunFormat &f) { f.bold = true; }), tahoma_with([](CHARFORMAT2W &f) { f.dwEffects |= CFE_BOLD; })},
		{"italic", run_with([](RunFormat &f) { f.italic = true; }),
		 tahoma_with([](CHARFORMAT2W &f) { f.dwEffects |= CFE_ITALIC; })},
		{"underline", run_with([](RunFormat &f) { f.underline = true; }),
		 tahoma_with([](CHARFORMAT2W &f) { f.dwEffects |= CFE_UNDERLINE; })},
		{"crossed out", run_with([](RunFormat &f) { f.crossed_out = true; }),
		 tahoma_with([](CHARFORMAT2W &f) { f.dwEffects |= CFE_STRIKEOUT; })},
		{"monospace", run_with([](RunFormat &f) { f.monospace = true; }),
		 tahoma_with([](CHARFORMAT2W &f) { lstrcpynW(f.szFaceName, L"Courier New", LF_FACESIZE); })},
		{"explicit colours",
		 run_with([](RunFormat &f) {
			 f.foreground = RGB(255, 0, 0);
			 f.background = RGB(8, 8, 8);
		 }),
		 tahoma_with([](CHARFORMAT2W &f) {
			 f.dwEffects = 0;
			 f.crTextColor = RGB(255, 0, 0);
			 f.crBackColor = RGB(8, 8, 8);
		 })},
		{"black text on the automatic background", run_with([](RunFormat &f) { f.foreground = RGB(0, 0, 0); }),
		 tahoma_with([](CHARFORMAT2W &f) { f.dwEffects = CFE_AUTOBACKCOLOR; })},
		{"inverse with automatic colours takes the view's colours",
		 run_with([](RunFormat &f) { f.inverse = true; }),
		 tahoma_with([&](CHARFORMAT2W &f) {
			 // An automatic colour is only a flag and has no value to swap, so inverse must put
			 // real colours in both members: the window colour as text and the window text colour
			 // behind it.
			 f.dwEffects = 0;
			 f.crTextColor = window;
			 f.crBackColor = window_text;
		 })},
		{"inverse with a foreground", run_with([](RunFormat &f) {
			 f.inverse = true;
			 f.foreground = RGB(0, 0, 136);
		 }),
		 tahoma_with([&](CHARFORMAT2W &f) {
			 f.dwEffects = 0;
			 f.crTextColor = window;
			 f.crBackColor = RGB(0, 0, 136);
		 })},
		{"inverse with a background", run_with([](RunFormat &f) {
			 f.inverse = true;
			 f.background = RGB(255, 255, 0);
		 }),
		 tahoma_with([&](CHARFORMAT2W &f) {
			 f.dwEffects = 0;
			 f.crTextColor = RGB(255, 255, 0);
			 f.crBackColor = window_text;
		 })},
		{"inverse with both colours swaps them and keeps the effects and face", run_with([](RunFormat &f) {
			 f.inverse = f.bold = f.monospace = true;
			 f.foreground = RGB(255, 255, 0);
			 f.background = RGB(0, 0, 136);
		 }),
		 tahoma_with([](CHARFORMAT2W &f) {
			 // Assigned, not added: bold stays while the bits of the automatic colours go, as both
			 // colours are explicit after the swap.
			 f.dwEffects = CFE_BOLD;
			 f.crTextColor = RGB(0, 0, 136);
			 f.crBackColor = RGB(255, 255, 0);
			 lstrcpynW(f.szFaceName, L"Courier New", LF_FACESIZE);
		 })},
		// Colours that would not read, made to (the arithmetic is client/contrast's).
		{"yellow on the view is darkened", run_with([](RunFormat &f) { f.foreground = RGB(255, 255, 0); }),
		 tahoma_with([&](CHARFORMAT2W &f) {
			 f.dwEffects = CFE_AUTOBACKCOLOR;
			 // The expected value comes from contrast_readable itself, so this checks which pair
			 // of colours is compared, not how far yellow moves.
			 f.crTextColor = contrast_readable(RGB(255, 255, 0), window);
		 })},
		{"on a background of its own", run_with([](RunFormat &f) {
			 f.foreground = RGB(255, 0, 0);
			 f.background = RGB(0, 0, 255);
		 }),
		 tahoma_with([](CHARFORMAT2W &f) {
			 f.dwEffects = 0;
			 f.crTextColor = contrast_readable(RGB(255, 0, 0), RGB(0, 0, 255));
			 f.crBackColor = RGB(0, 0, 255);
		 })},
		{"automatic text on a dark background from the wire", run_with([](RunFormat &f) { f.background = RGB(0, 0, 136); }),
		 tahoma_with([&](CHARFORMAT2W &f) {
			 // The text is automatic but may not stay a flag: the system would draw it in a colour
			 // not chosen for this background. The window text colour is taken as a value and made
			 // readable against the blue.
			 f.dwEffects = 0;
			 f.crTextColor = contrast_readable(window_text, RGB(0, 0, 136));
			 f.crBackColor = RGB(0, 0, 136);
		 })},
		{"inverse text on its own foreground", run_with([](RunFormat &f) {
			 f.inverse = true;
			 f.foreground = RGB(255, 0, 0);
		 }),
		 tahoma_with([&](CHARFORMAT2W &f) {
			 f.dwEffects = 0;
			 // The swap comes first and the contrast second: the text is the window colour by then
			 // and is measured against red, the former foreground.
			 f.crTextColor = contrast_readable(window, RGB(255, 0, 0));
			 f.crBackColor = RGB(255, 0, 0);
		 })},
		{"text on its own colour is hidden on purpose", run_with([](RunFormat &f) {
			 f.foreground = f.background = RGB(255, 255, 0);
		 }),
		 tahoma_with([](CHARFORMAT2W &f) {
			 // Equal colours are the exception to the contrast rule. Yellow on yellow stays
			 // RGB(255, 255, 0) in both members, so that hidden text stays hidden.
			 f.dwEffects = 0;
			 f.crTextColor = f.crBackColor = RGB(255, 255, 0);
		 })},
	};
	for (const auto &c : cases) {
		expect_format(c.shown, view_charformat(c.run), c.name);
		// The same through what is kept for the stored format.
		BufferLineItems::Builder builder;
		builder.append(c.run, L"x");
		const BufferLineItems runs = builder.finish();
		expect_format(c.shown, view_charformat(runs[0]), std::string(c.name) + ", stored");
	}
}

TEST_F(RunFormats, MonospaceFlipDependsOnTheInterfaceFace) {
	struct Case {
		const wchar_t *interface_face;
		std::vector<std::wstring> faces;  // of the runs after 0, 1, 2 and 3 flips
	} cases[] = {
		{L"Tahoma", {L"Tahoma", L"Courier New", L"Tahoma", L"Courier New"}},
		{L"Courier New", {L"Courier New", L"Courier New", L"Courier New", L"Courier New"}},
		{L"", {L"", L"Courier New", L"", L"Courier New"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "interface face \""
						<< std::string(c.interface_face, c.interface_face + wcslen(c.interface_face)) << '"');
		set_interface_face(c.interface_face);
		// Each mono() flips the face, and the digit in each text is the number of flips before it.
		const BufferLineItems runs = convert_items(items(text(L"0"), mono(), text(L"1"), mono(), text(L"2"), mono(), text(L"3")));
		// Four runs are required even with Courier New as the interface face, where all four look
		// alike: neighbouring runs are not joined for looking the same.
		ASSERT_EQ(4u, runs.size());
		for (size_t i = 0; i < runs.size(); i++)
			expect_format(plain(c.faces[i].c_str()), view_charformat(runs[i]), "after " + std::to_string(i) + " flips");
	}
}

// A run stored once shows as the theme, the system's colours and the interface face are when it is
// shown, however often the same stored format was shown before.
TEST_F(RunFormats, AStoredRunShowsInTheThemeAndFaceOfTheMoment) {
	// Converted once, before any step. Nothing below converts again, so a changed look can come
	// only from view_charformat. Inverse with automatic colours makes both the text and the back
	// colour depend on the theme.
	const BufferLineItems runs = convert_items(items(make::inverse(), text(L"x")));
	ASSERT_EQ(1u, runs.size());
	const int elements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT};
	const COLORREF saved[] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)};
	const COLORREF changed[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
	// The steps build on each other: "light again" still expects Arial because the step before it
	// set that face. The dark colours are fixed, whereas the light ones are the system's.
	struct Step {
		const char *name;
		std::function<void()> change;
		COLORREF text, back;
		const wchar_t *face;
	} steps[] = {
		{"light", [] {}, saved[0], saved[1], L"Tahoma"},
		{"dark", [] { decide(true); }, RGB(30, 30, 30), RGB(220, 220, 220), L"Tahoma"},
		{"another interface face", [] { set_interface_face(L"Arial"); }, RGB(30, 30, 30), RGB(220, 220, 220), L"Arial"},
		{"light again", [] { decide(false); }, saved[0], saved[1], L"Arial"},
		// A change of the system's colours is announced, and the theme decided again.
		{"new system colours",
		 [&] {
			 // The two new colours are almost the same, yet both are expected unchanged: the
			 // view's own pair is not adjusted for contrast here.
			 ASSERT_TRUE(SetSysColors(2, elements, changed));
			 decide(false);
		 },
		 RGB(1, 2, 3), RGB(4, 5, 6), L"Arial"},
	};
	for (const Step &step : steps) {
		step.change();
		const CHARFORMAT2W shown = view_charformat(runs[0]);
		EXPECT_EQ(step.text, shown.crTextColor) << step.name;
		EXPECT_EQ(step.back, shown.crBackColor) << step.name;
		EXPECT_EQ(std::wstring(step.face), shown.szFaceName) << step.name;
	}
	// SetSysColors works on the whole desktop, not just this process, so the old values must go
	// back. The loop checks with EXPECT, so that a failed step still gets here.
	SetSysColors(2, elements, saved);
}

}  // namespace
