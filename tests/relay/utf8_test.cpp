// The strict UTF-8 conversions. One table runs against whichever converter the platform uses:
// the system's on Windows, our own elsewhere, so both must agree on every case.
#include <gtest/gtest.h>

#include <string>

#include "hex.h"

namespace {

std::string describe_units(const std::wstring &text) {
	std::string out;
	char unit[8];
	for (wchar_t c : text) {
		snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
		out += unit;
	}
	return out;
}

// Well-formed text, converted in both directions.
struct Pair {
	const char *utf8;
	std::wstring text;
};

const Pair pairs[] = {
	{"", L""},
	{"61 62 63", L"abc"},
	{"61 00 62", units({'a', 0, 'b'})},  // a zero byte does not end the text
	{"00", units({0})},
	{"7F", units({0x7F})},
	{"C2 80", units({0x80})},
	{"C3 A9", units({0xE9})},
	{"DF BF", units({0x7FF})},
	{"E0 A0 80", units({0x800})},
	{"E2 82 AC", units({0x20AC})},
	{"E2 80 94", units({0x2014})},
	{"ED 9F BF", units({0xD7FF})},  // just below the surrogates
	{"EE 80 80", units({0xE000})},  // just above them
	{"EF BF BD", units({0xFFFD})},
	{"EF BF BF", units({0xFFFF})},
	{"F0 90 80 80", units({0xD800, 0xDC00})},
	{"F0 9F 98 80", units({0xD83D, 0xDE00})},
	{"F4 8F BF BF", units({0xDBFF, 0xDFFF})},  // U+10FFFF, the last
	{"68 C3 A9 E2 82 AC F0 9F 98 80 21", units({'h', 0xE9, 0x20AC, 0xD83D, 0xDE00, '!'})},
};

TEST(Utf8, WellFormedTextConvertsBothWays) {
	for (const auto &pair : pairs) {
		SCOPED_TRACE(pair.utf8);
		const Bytes utf8 = hex(pair.utf8);

		std::wstring text = L"stale";
		ASSERT_TRUE(CorvidXDR::utf8_to_wstring(utf8.data(), utf8.size(), text));
		EXPECT_EQ(describe_units(text), describe_units(pair.text));

		std::string back = "stale";
		ASSERT_TRUE(CorvidXDR::wstring_to_utf8(pair.text, back));
		EXPECT_EQ(to_hex(Bytes(back.begin(), back.end())), to_hex(utf8));
	}
}

TEST(Utf8, IllFormedUtf8FailsWhole) {
	const char *cases[] = {
		"80",                // stray continuation
		"61 BF 62",          // stray continuation between characters
		"C3",                // truncated two-byte sequence
		"61 62 C3",          // truncated at the end of good text
		"E2 82",             // truncated three-byte sequence
		"F0 9F 98",          // truncated four-byte sequence
		"C3 41",             // lead byte followed by no continuation
		"E2 28 A1",          // broken in the middle
		"F0 9F 28 80",       // broken in the third byte
		"C0 AF",             // overlong '/'
		"C1 BF",             // overlong
		"C0 80",             // overlong U+0000
		"E0 80 AF",          // overlong three-byte
		"E0 9F BF",          // overlong U+07FF
		"F0 8F BF BF",       // overlong U+FFFF
		"ED A0 80",          // encoded surrogate U+D800
		"ED BF BF",          // encoded surrogate U+DFFF
		"ED A0 BD ED B8 80", // a surrogate pair encoded as two sequences
		"F4 90 80 80",       // U+110000
		"F5 80 80 80",       // above U+10FFFF
		"F8 88 80 80 80",    // five-byte form
		"FE",
		"FF",
	};
	for (const char *utf8 : cases) {
		SCOPED_TRACE(utf8);
		const Bytes bytes = hex(utf8);
		std::wstring text = L"stale";
		EXPECT_FALSE(CorvidXDR::utf8_to_wstring(bytes.data(), bytes.size(), text));
	}
}

TEST(Utf8, UnpairedSurrogatesFailWhole) {
	const std::wstring cases[] = {
		units({0xD800}),
		units({0xDBFF, 'a'}),
		units({'a', 0xDC00}),
		units({0xDC00, 0xD800}),  // a pair in the wrong order
		units({0xD83D, 0xD83D, 0xDE00}),
		units({'o', 'k', 0xDFFF, 'k'}),
	};
	for (const auto &text : cases) {
		SCOPED_TRACE(describe_units(text));
		std::string utf8 = "stale";
		EXPECT_FALSE(CorvidXDR::wstring_to_utf8(text, utf8));
	}
}

// The count is checked before any byte is looked at: this one lies far beyond the buffer.
TEST(Utf8, CountAboveTheLimitFailsWithoutReading) {
	const Bytes small = hex("61 62");
	std::wstring text = L"stale";
	EXPECT_FALSE(CorvidXDR::utf8_to_wstring(small.data(), 0x80000000u, text));
	EXPECT_FALSE(CorvidXDR::utf8_to_wstring(small.data(), UINT64_MAX, text));
	EXPECT_TRUE(CorvidXDR::utf8_to_wstring(small.data(), 1, text));
	EXPECT_EQ(text, L"a");
}

TEST(Utf8, EmptyInputGivesEmptyOutput) {
	std::wstring text = L"stale";
	EXPECT_TRUE(CorvidXDR::utf8_to_wstring(nullptr, 0, text));
	EXPECT_TRUE(text.empty());
	std::string utf8 = "stale";
	EXPECT_TRUE(CorvidXDR::wstring_to_utf8(std::wstring(), utf8));
	EXPECT_TRUE(utf8.empty());
}

// Where wchar_t is 32 bits an element could hold a whole code point; our text never does, so such
// an element is refused rather than encoded as a character the rest of the program cannot count.
TEST(Utf8, ElementBeyondSixteenBitsIsNoCodeUnit) {
	if (sizeof(wchar_t) == 2)
		GTEST_SKIP() << "wchar_t holds exactly one code unit here";
	std::wstring text(1, static_cast<wchar_t>(0x1F600));
	std::string utf8;
	EXPECT_FALSE(CorvidXDR::wstring_to_utf8(text, utf8));
}

}  // namespace
