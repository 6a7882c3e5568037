// The wire codec: big-endian integers, length-prefixed UTF-8 strings and byte runs, packed back to
// back with no padding. Decoding never throws and never reads past `remaining`.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace CorvidXDR {

// Strict conversions between the UTF-8 of the wire and in-memory text of UTF-16 code units (one
// code unit per element, also where wchar_t is wider). Ill-formed input fails the whole
// conversion; no replacement character is ever produced. The output is cleared first.
bool utf8_to_wstring(const uint8_t *utf8, uint64_t length, std::wstring &wide);
bool wstring_to_utf8(const std::wstring &wide, std::string &utf8);

// Takes values off the unread tail of a byte range it does not own. The owner sets both fields and
// may narrow `remaining` to bound one message. After a failed read the position is unspecified
// (a string's count may have been consumed), so the caller abandons the whole message.
struct Reader {
	const uint8_t *cursor = nullptr;
	uint64_t remaining = 0;

	template <typename T>
	using if_integer = std::enable_if_t<std::is_same<T, int8_t>::value || std::is_same<T, uint8_t>::value ||
		std::is_same<T, int16_t>::value || std::is_same<T, uint32_t>::value || std::is_same<T, uint64_t>::value,
		bool>;

	// An integer of sizeof(T) bytes, most significant first. A short read consumes nothing and
	// leaves `value` as it was.
	template <typename T>
	if_integer<T> read(T &value) {
		if (remaining < sizeof(T))
			return false;
		uint64_t bits = 0;
		for (size_t i = 0; i < sizeof(T); i++)
			bits = bits << 8 | cursor[i];
		cursor += sizeof(T);
		remaining -= sizeof(T);
		// Unsigned to signed of the same width keeps the two's-complement pattern.
		value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
		return true;
	}

	bool read(bool &value);                  // one byte; anything but 0 is true
	bool read(std::wstring &value);          // u32 byte count, then that much strict UTF-8
	bool read(std::vector<uint8_t> &value);  // u32 count, then that many raw bytes
};

// Appends values to `data`. Only a string append can fail, and then nothing is appended.
struct Writer {
	std::vector<uint8_t> data;

	template <typename T>
	using if_wide_integer = std::enable_if_t<std::is_same<T, int16_t>::value || std::is_same<T, uint32_t>::value ||
		std::is_same<T, uint64_t>::value, bool>;

	bool append(int8_t value);
	bool append(uint8_t value);
	bool append(bool value);  // 1 or 0

	template <typename T>
	if_wide_integer<T> append(T value) {
		auto bits = static_cast<std::make_unsigned_t<T>>(value);
		for (size_t i = sizeof(T); i-- > 0;)
			data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
		return true;
	}

	// Fails on text of more than 0xFFFFFFFF code units or holding an unpaired surrogate.
	bool append(const std::wstring &value);
};

}  // namespace CorvidXDR
