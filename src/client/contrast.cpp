// Contrast ratios and lightness moved along one hue: relative luminance from the sRGB components, and
// HSL for the move, so that a yellow stays a yellow, only darker.
#include "client/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

unsigned red(uint32_t c) { return c & 0xFF; }
unsigned green(uint32_t c) { return (c >> 8) & 0xFF; }
unsigned blue(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t bgr(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

// A component's linear light, looked up: a format's colours are worked out dozens of times each.
struct LinearTable {
	double value[256];
	LinearTable() {
		for (int i = 0; i < 256; i++) {
			const double c = i / 255.0;
			value[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
		}
	}
};

double luminance(uint32_t c) {
	static const LinearTable linear;
	return 0.2126 * linear.value[red(c)] + 0.7152 * linear.value[green(c)] + 0.0722 * linear.value[blue(c)];
}

struct Hsl {
	double hue = 0;  // 0 to 6, one unit per sixth of the circle
	double saturation = 0;
	double lightness = 0;
};

Hsl to_hsl(uint32_t c) {
	const double r = red(c) / 255.0, g = green(c) / 255.0, b = blue(c) / 255.0;
	const double most = std::max({r, g, b}), least = std::min({r, g, b}), chroma = most - least;
	Hsl hsl;
	hsl.lightness = (most + least) / 2;
	if (chroma == 0) return hsl;
	hsl.saturation = std::min(1.0, chroma / (1 - std::fabs(2 * hsl.lightness - 1)));
	if (most == r)
		hsl.hue = std::fmod((g - b) / chroma + 6, 6);
	else if (most == g)
		hsl.hue = (b - r) / chroma + 2;
	else
		hsl.hue = (r - g) / chroma + 4;
	return hsl;
}

uint32_t from_hsl(const Hsl &hsl, double lightness) {
	const double chroma = (1 - std::fabs(2 * lightness - 1)) * hsl.saturation;
	const double x = chroma * (1 - std::fabs(std::fmod(hsl.hue, 2) - 1));
	double r = 0, g = 0, b = 0;
	switch (int(hsl.hue) % 6) {
	case 0: r = chroma, g = x; break;
	case 1: r = x, g = chroma; break;
	case 2: g = chroma, b = x; break;
	case 3: g = x, b = chroma; break;
	case 4: r = x, b = chroma; break;
	default: r = chroma, b = x; break;
	}
	const double m = lightness - chroma / 2;
	auto component = [m](double c) { return unsigned(std::lround(std::min(1.0, std::max(0.0, c + m)) * 255)); };
	return bgr(component(r), component(g), component(b));
}

const uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

}  // namespace

double contrast_ratio(uint32_t a, uint32_t b) {
	double la = luminance(a), lb = luminance(b);
	if (la < lb) std::swap(la, lb);
	return (la + 0.05) / (lb + 0.05);
}

uint32_t contrast_readable(uint32_t text, uint32_t background, double ratio) {
	if (contrast_ratio(text, background) >= ratio) return text;
	const bool white_reads = contrast_ratio(kWhite, background) >= ratio;
	const bool black_reads = contrast_ratio(kBlack, background) >= ratio;
	if (!white_reads && !black_reads)
		return contrast_ratio(kWhite, background) >= contrast_ratio(kBlack, background) ? kWhite : kBlack;
	// Away from the background keeps light text light and dark text dark; only where that end of the
	// scale cannot reach the ratio does the text cross over.
	const bool lighter_text = luminance(text) >= luminance(background);
	const bool up = lighter_text ? white_reads : !black_reads;

	// Each component grows with the lightness, so the contrast fails from where the text is up to one
	// point on the way and holds beyond it, rounded components included.
	const Hsl hsl = to_hsl(text);
	double fails = hsl.lightness, holds = up ? 1.0 : 0.0;
	for (int step = 0; step < 32; step++) {
		const double middle = (fails + holds) / 2;
		(contrast_ratio(from_hsl(hsl, middle), background) >= ratio ? holds : fails) = middle;
	}
	return from_hsl(hsl, holds);
}
