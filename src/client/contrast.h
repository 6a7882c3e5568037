// Colour arithmetic for readable text: the contrast ratio of two colours as the web's accessibility
// guidelines define it, and a colour moved in lightness, its hue kept, until it reads on a background.
// Colours are 0x00BBGGRR, as COLORREF has them. Portable: no control is involved.
#pragma once

#include <cstdint>

// What text from the wire is held to against the background it is drawn on: the guidelines' least
// contrast for body text.
constexpr double kReadableContrast = 4.5;

// From 1 (the same luminance) to 21 (black and white).
double contrast_ratio(uint32_t a, uint32_t b);

// `text` as near to itself as reaches `ratio` against `background`: unchanged when it already does,
// otherwise with its lightness (HSL) moved the least that does it and its hue and saturation kept, away
// from the background where that is enough and through it where it is not. Where no lightness reaches
// `ratio` (only above 4.58:1 can a background defeat both black and white), the black or white that
// comes nearest.
uint32_t contrast_readable(uint32_t text, uint32_t background, double ratio = kReadableContrast);
