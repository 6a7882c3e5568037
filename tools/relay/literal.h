// Writing string literals of the step language. Header-only so that the control client of the tests
// (tests/relayctl, also built for Windows) writes them exactly as the relay reads and writes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace TestRelay {

// One Unicode scalar value as UTF-8; what a \u{...} escape stands for.
inline void append_utf8(std::string &out, uint32_t c) {
	if (c < 0x80) {
		out += static_cast<char>(c);
	} else if (c < 0x800) {
		out += static_cast<char>(0xC0 | (c >> 6));
		out += static_cast<char>(0x80 | (c & 0x3F));
	} else if (c < 0x10000) {
		out += static_cast<char>(0xE0 | (c >> 12));
		out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (c & 0x3F));
	} else {
		out += static_cast<char>(0xF0 | (c >> 18));
		out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (c & 0x3F));
	}
}

// One byte of a string literal's contents, escaped where the language needs it; bytes from 0x80 up
// are escaped too when `escape_non_ascii` is set.
inline void append_literal_byte(std::string &out, unsigned char c, bool escape_non_ascii) {
	switch (c) {
	case '"': out += "\\\""; break;
	case '\\': out += "\\\\"; break;
	case '\n': out += "\\n"; break;
	case '\r': out += "\\r"; break;
	case '\t': out += "\\t"; break;
	default:
		if (c < 0x20 || c == 0x7F || (escape_non_ascii && c >= 0x80)) {
			char hex[8];
			std::snprintf(hex, sizeof hex, "\\x%02X", c);
			out += hex;
		} else {
			out += static_cast<char>(c);
		}
	}
}

// A string literal of the language that parses back to these bytes.
inline std::string quote_bytes(const std::string &bytes, bool escape_non_ascii) {
	std::string out = "\"";
	for (unsigned char c : bytes)
		append_literal_byte(out, c, escape_non_ascii);
	return out + "\"";
}

}  // namespace TestRelay
