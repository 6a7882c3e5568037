// The wire primitives: integers, bools, strings and byte runs, read and written.
#include <gtest/gtest.h>

#include "hex.h"

namespace {

using CorvidXDR::Reader;
using CorvidXDR::Writer;

// Reads one value of type T from `bytes`; returns whether it worked and how much was left.
template <typename T>
bool read_one(const Bytes &bytes, T &value, uint64_t &left) {
	auto reader = reader_of(bytes);
	bool ok = reader.read(value);
	left = reader.remaining;
	EXPECT_EQ(reader.cursor, bytes.data() + (bytes.size() - reader.remaining));
	return ok;
}

TEST(Integers, ReadBigEndianTwosComplement) {
	uint64_t left = 0;
	int8_t s8 = 0;
	EXPECT_TRUE(read_one(hex("80 AA"), s8, left));
	EXPECT_EQ(s8, -128);
	EXPECT_EQ(left, 1u);
	EXPECT_TRUE(read_one(hex("7F"), s8, left));
	EXPECT_EQ(s8, 127);

	uint8_t u8 = 0;
	EXPECT_TRUE(read_one(hex("FE"), u8, left));
	EXPECT_EQ(u8, 0xFE);

	int16_t s16 = 0;
	EXPECT_TRUE(read_one(hex("FF FF"), s16, left));
	EXPECT_EQ(s16, -1);
	EXPECT_TRUE(read_one(hex("00 0F"), s16, left));
	EXPECT_EQ(s16, 15);
	EXPECT_TRUE(read_one(hex("80 00"), s16, left));
	EXPECT_EQ(s16, -32768);
	EXPECT_TRUE(read_one(hex("00 FF"), s16, left));
	EXPECT_EQ(s16, 255);

	uint32_t u32 = 0;
	EXPECT_TRUE(read_one(hex("01 02 03 04 05"), u32, left));
	EXPECT_EQ(u32, 0x01020304u);
	EXPECT_EQ(left, 1u);
	EXPECT_TRUE(read_one(hex("FF FF FF FE"), u32, left));
	EXPECT_EQ(u32, 0xFFFFFFFEu);

	uint64_t u64 = 0;
	EXPECT_TRUE(read_one(hex("01 02 03 04 05 06 07 08"), u64, left));
	EXPECT_EQ(u64, 0x0102030405060708u);
	EXPECT_TRUE(read_one(hex("00 00 00 00 00 00 03 E8"), u64, left));
	EXPECT_EQ(u64, 1000u);
	EXPECT_TRUE(read_one(hex("FF FF FF FF FF FF FF FF"), u64, left));
	EXPECT_EQ(u64, UINT64_MAX);
	EXPECT_EQ(left, 0u);
}

// A short integer read consumes nothing and leaves the output alone, so what follows is intact.
TEST(Integers, ShortReadConsumesNothing) {
	const Bytes three = hex("0A 0B 0C");
	auto reader = reader_of(three);
	uint32_t u32 = 77;
	EXPECT_FALSE(reader.read(u32));
	EXPECT_EQ(u32, 77u);
	EXPECT_EQ(reader.remaining, 3u);
	EXPECT_EQ(reader.cursor, three.data());

	uint64_t u64 = 5;
	EXPECT_FALSE(reader.read(u64));
	EXPECT_EQ(u64, 5u);
	int16_t s16 = 0;
	ASSERT_TRUE(reader.read(s16));
	EXPECT_EQ(s16, 0x0A0B);
	EXPECT_FALSE(reader.read(s16));
	int8_t s8 = 0;
	ASSERT_TRUE(reader.read(s8));
	EXPECT_EQ(s8, 0x0C);

	// Empty input, even with no pointer at all.
	Reader empty;
	bool flag = true;
	EXPECT_FALSE(empty.read(s8));
	EXPECT_FALSE(empty.read(flag));
	EXPECT_TRUE(flag);
}

// The reader never looks past `remaining`, even when more bytes follow in memory.
TEST(Integers, NarrowedRemainingBoundsTheRead) {
	const Bytes bytes = hex("00 00 00 05 61 62 63 64 65");
	Reader reader{bytes.data(), 6};
	std::wstring text;
	EXPECT_FALSE(reader.read(text));
	reader = Reader{bytes.data(), 3};
	uint32_t u32 = 0;
	EXPECT_FALSE(reader.read(u32));
}

TEST(Integers, WriteMostSignificantFirst) {
	Writer writer;
	EXPECT_TRUE(writer.append(int8_t(-1)));
	EXPECT_TRUE(writer.append(uint8_t(0x80)));
	EXPECT_TRUE(writer.append(int16_t(-2)));
	EXPECT_TRUE(writer.append(int16_t(255)));
	EXPECT_TRUE(writer.append(uint32_t(0x01020304)));
	EXPECT_TRUE(writer.append(uint64_t(0x1122334455667788)));
	EXPECT_EQ(to_hex(writer.data), "FF 80 FF FE 00 FF 01 02 03 04 11 22 33 44 55 66 77 88");
}

TEST(Bools, AnyNonZeroByteReadsTrueAndWritesAsOne) {
	struct Case {
		uint8_t byte;
		bool value;
	};
	for (Case c : {Case{0x00, false}, Case{0x01, true}, Case{0x02, true}, Case{0xFF, true}}) {
		SCOPED_TRACE(int(c.byte));
		uint64_t left = 0;
		bool value = !c.value;
		ASSERT_TRUE(read_one(Bytes{c.byte}, value, left));
		EXPECT_EQ(value, c.value);
		Writer writer;
		EXPECT_TRUE(writer.append(value));
		EXPECT_EQ(writer.data, Bytes{uint8_t(c.value ? 1 : 0)});
	}
}

TEST(Strings, ReadAndWriteTheSameBytes) {
	struct Case {
		const char *wire;
		std::wstring text;
	};
	const Case cases[] = {
		{"00 00 00 00", L""},
		{"00 00 00 03 E2 82 AC", units({0x20AC})},
		{"00 00 00 04 F0 9F 98 80", units({0xD83D, 0xDE00})},
		{"00 00 00 03 61 00 62", units({'a', 0, 'b'})},
		{"00 00 00 05 68 C3 A9 00 21", units({'h', 0xE9, 0, '!'})},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.wire);
		Writer writer;
		ASSERT_TRUE(writer.append(c.text));
		EXPECT_EQ(to_hex(writer.data), to_hex(hex(c.wire)));

		const Bytes wire = hex(c.wire);
		std::wstring text = L"old contents";
		uint64_t left = 1;
		ASSERT_TRUE(read_one(wire, text, left));
		EXPECT_EQ(text, c.text);
		EXPECT_EQ(left, 0u);
	}
}

TEST(Strings, BadInputFailsToRead) {
	const char *cases[] = {
		"00 00 00 05 61 62 63 64",  // count claims 5, 4 remain
		"00 00 00",                 // count cut short
		"00 00 00 02 C0 AF",        // overlong
		"00 00 00 03 ED A0 80",     // encoded surrogate
		"00 00 00 01 80",           // stray continuation
		"00 00 00 01 C3",           // truncated inside the string
		"00 00 00 01 C3 A9",        // truncated by the count, although the bytes go on
		"FF FF FF FF 61 62 63 64 65 66",
	};
	for (const char *wire : cases) {
		SCOPED_TRACE(wire);
		std::wstring text;
		uint64_t left = 0;
		EXPECT_FALSE(read_one(hex(wire), text, left));
	}
}

// Nothing at all is appended for text that cannot be encoded, so the caller sees a clean stop.
TEST(Strings, UnpairedSurrogateIsNotWritten) {
	const std::wstring cases[] = {
		units({0xD83D}),
		units({'a', 0xD83D, 'b'}),
		units({0xDE00, 0xD83D}),
		units({'x', 0xDC00}),
	};
	for (const auto &text : cases) {
		Writer writer;
		writer.append(uint8_t(0x42));
		EXPECT_FALSE(writer.append(text));
		EXPECT_EQ(writer.data, Bytes{0x42});
	}
}

TEST(ByteRuns, ReadCopiesExactlyTheCountedBytes) {
	std::vector<uint8_t> value = {9, 9, 9, 9, 9, 9};
	uint64_t left = 0;
	ASSERT_TRUE(read_one(hex("00 00 00 03 00 FF 80 7E"), value, left));
	EXPECT_EQ(value, (Bytes{0x00, 0xFF, 0x80}));
	EXPECT_EQ(left, 1u);
	ASSERT_TRUE(read_one(hex("00 00 00 00"), value, left));
	EXPECT_TRUE(value.empty());
	EXPECT_FALSE(read_one(hex("00 00 00 03 01 02"), value, left));
	EXPECT_FALSE(read_one(hex("FF FF FF FF 01 02 03 04 05 06 07 08 09 0A"), value, left));
}

}  // namespace
