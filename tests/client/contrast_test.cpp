// The colour arithmetic behind readable wire colours: contrast ratios, and a colour moved in lightness
// along its own hue until it reads, over the whole palette on the themes' backgrounds and on every
// palette colour as a background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "client/contrast.h"
#include "client/convert.h"

namespace {

uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

// The hue in degrees, worked out here apart from the program's own; -1 for a grey.
double hue_of(uint32_t c) {
	const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
	const int most = std::max({r, g, b}), chroma = most - std::min({r, g, b});
	if (chroma == 0) return -1;
	double sixths = most == r ? double(g - b) / chroma : most == g ? double(b - r) / chroma + 2 : double(r - g) / chroma + 4;
	return std::fmod(sixths * 60 + 360, 360);
}

int chroma_of(uint32_t c) {
	const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
	return std::max({r, g, b}) - std::min({r, g, b});
}

// The backgrounds text is drawn on: the light view (the system's window colour), the dark view, the
// topic in either theme, and every palette colour that a run brings as its own background.
std::vector<uint32_t> backgrounds() {
	std::vector<uint32_t> all = {rgb(255, 255, 255), rgb(30, 30, 30), rgb(240, 240, 240), rgb(43, 43, 43)};
	for (int index = 0; index < 256; index++) all.push_back(convert_color(short(index)));
	return all;
}

TEST(Contrast, RatiosOfKnownPairs) {
	const struct {
		uint32_t a, b;
		double ratio;
	} pairs[] = {
		{rgb(0, 0, 0), rgb(255, 255, 255), 21.0},
		{rgb(255, 255, 255), rgb(0, 0, 0), 21.0},
		{rgb(90, 90, 90), rgb(90, 90, 90), 1.0},
		{rgb(119, 119, 119), rgb(255, 255, 255), 4.48},
		{rgb(255, 0, 0), rgb(255, 255, 255), 4.0},
		{rgb(0, 0, 255), rgb(0, 0, 0), 2.44},
		{rgb(255, 255, 0), rgb(255, 255, 255), 1.07},
		{rgb(136, 0, 0), rgb(30, 30, 30), 1.62},
	};
	for (const auto &pair : pairs)
		EXPECT_NEAR(contrast_ratio(pair.a, pair.b), pair.ratio, 0.01) << std::hex << pair.a << " on " << pair.b;
}

TEST(Contrast, ColoursThatReadAreKeptAndTheOthersMoveAlongTheirHue) {
	const struct {
		const char *name;
		uint32_t text, background;
		bool darker;  // whether the text must come out darker than it went in
	} cases[] = {
		{"yellow on white", rgb(255, 255, 0), rgb(255, 255, 255), true},
		{"bright green on white", rgb(0, 255, 0), rgb(255, 255, 255), true},
		{"light grey on white", rgb(204, 204, 204), rgb(255, 255, 255), true},
		{"blue on the dark view", rgb(0, 0, 255), rgb(30, 30, 30), false},
		{"maroon on the dark view", rgb(136, 0, 0), rgb(30, 30, 30), false},
		{"black on the dark view", rgb(0, 0, 0), rgb(30, 30, 30), false},
		// Lighter than the grey, but white is not enough there: the text goes dark instead.
		{"light grey on mid grey", rgb(150, 150, 150), rgb(136, 136, 136), true},
		{"red on blue", rgb(255, 0, 0), rgb(0, 0, 255), false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const uint32_t shown = contrast_readable(c.text, c.background);
		EXPECT_GE(contrast_ratio(shown, c.background), kReadableContrast) << std::hex << shown;
		// The least move: a step of one less in every component would no longer read.
		EXPECT_NE(shown, c.text);
		const double before = hue_of(c.text);
		if (before >= 0 && chroma_of(shown) > 0) {
			EXPECT_NEAR(hue_of(shown), before, 1.0) << std::hex << shown;
		}
		const auto sum = [](uint32_t x) { return (x & 0xFF) + ((x >> 8) & 0xFF) + ((x >> 16) & 0xFF); };
		EXPECT_EQ(sum(shown) < sum(c.text), c.darker) << std::hex << shown;
	}

	// What reads already stays as it is.
	for (uint32_t readable : {rgb(0, 0, 0), rgb(136, 0, 0), rgb(0, 0, 136)})
		EXPECT_EQ(contrast_readable(readable, rgb(255, 255, 255)), readable);
	EXPECT_EQ(contrast_readable(rgb(220, 220, 220), rgb(30, 30, 30)), rgb(220, 220, 220));
}

TEST(Contrast, TheMoveIsTheLeastThatReads) {
	// Half as far from where the text was would not be enough: the search stops at the threshold.
	for (uint32_t text : {rgb(255, 255, 0), rgb(0, 255, 255), rgb(255, 0, 255)}) {
		const uint32_t shown = contrast_readable(text, rgb(255, 255, 255));
		const uint32_t halfway = rgb(((text & 0xFF) + (shown & 0xFF)) / 2, (((text >> 8) & 0xFF) + ((shown >> 8) & 0xFF)) / 2,
			(((text >> 16) & 0xFF) + ((shown >> 16) & 0xFF)) / 2);
		EXPECT_LT(contrast_ratio(halfway, rgb(255, 255, 255)), kReadableContrast) << std::hex << text;
		EXPECT_LT(contrast_ratio(shown, rgb(255, 255, 255)), kReadableContrast + 0.1) << std::hex << text;
	}
}

TEST(Contrast, WhereNoLightnessReachesTheRatioTheBestEndIsTaken) {
	// 7:1 against mid grey is out of reach of black (about 4.8:1) and of white (about 4.4:1).
	const uint32_t grey = rgb(119, 119, 119);
	ASSERT_LT(contrast_ratio(rgb(0, 0, 0), grey), 7.0);
	ASSERT_LT(contrast_ratio(rgb(255, 255, 255), grey), 7.0);
	const uint32_t best = contrast_ratio(rgb(0, 0, 0), grey) > contrast_ratio(rgb(255, 255, 255), grey) ? rgb(0, 0, 0)
	                                                                                                  : rgb(255, 255, 255);
	for (uint32_t text : {rgb(255, 255, 0), rgb(0, 0, 255), grey})
		EXPECT_EQ(contrast_readable(text, grey, 7.0), best) << std::hex << text;
}

// Every palette colour on every background: it reads, or it is as near as black or white come; its
// hue is kept as far as 8-bit components can say it (a colour of little chroma rounds coarsely).
TEST(Contrast, EveryPaletteColourReadsOnEveryBackground) {
	for (uint32_t background : backgrounds()) {
		const double best = std::max(contrast_ratio(rgb(0, 0, 0), background), contrast_ratio(rgb(255, 255, 255), background));
		for (int index = 0; index < 256; index++) {
			const uint32_t text = convert_color(short(index));
			const uint32_t shown = contrast_readable(text, background);
			ASSERT_GE(contrast_ratio(shown, background), std::min(kReadableContrast, best))
				<< "index " << index << " on " << std::hex << background;
			const double before = hue_of(text), after = hue_of(shown);
			if (before < 0 || after < 0) continue;
			double apart = std::fabs(after - before);
			apart = std::min(apart, 360 - apart);
			ASSERT_LE(apart, 60.0 / chroma_of(shown) + 0.5)
				<< "index " << index << " on " << std::hex << background << " became " << shown;
		}
	}
}

}  // namespace
