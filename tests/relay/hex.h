// Writing expected wire bytes as they are written down: "00 00 00 01, 78".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "relay/relay.h"

using Bytes = std::vector<uint8_t>;

// Hex digit pairs; spaces and commas between them are ignored.
inline Bytes hex(const std::string &text) {
	Bytes bytes;
	int high = -1;
	for (char c : text) {
		int digit = -1;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if (c >= 'A' && c <= 'F')
			digit = c - 'A' + 10;
		else
			continue;
		if (high < 0) {
			high = digit;
		} else {
			bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
			high = -1;
		}
	}
	return bytes;
}

inline std::string to_hex(const Bytes &bytes) {
	static const char digits[] = "0123456789ABCDEF";
	std::string text;
	for (uint8_t byte : bytes) {
		if (!text.empty())
			text += ' ';
		text += digits[byte >> 4];
		text += digits[byte & 15];
	}
	return text;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// Text as UTF-16 code units, the same on every platform.
inline std::wstring units(std::initializer_list<uint16_t> list) {
	std::wstring text;
	for (uint16_t unit : list)
		text.push_back(static_cast<wchar_t>(unit));
	return text;
}

inline CorvidXDR::Reader reader_of(const Bytes &bytes) {
	return CorvidXDR::Reader{bytes.data(), bytes.size()};
}

// Serializes anything with a serialize(Writer&) const; empty on failure, which no message gives.
template <typename T>
Bytes encode(const T &message) {
	CorvidXDR::Writer writer;
	if (!message.serialize(writer))
		return {};
	return writer.data;
}

// Decodes a whole frame's bytes the way the client takes them: the message must use all of them.
template <typename Message>
bool decode_exactly(const Bytes &bytes, Message &message) {
	auto reader = reader_of(bytes);
	return message.deserialize(reader) && reader.remaining == 0;
}
