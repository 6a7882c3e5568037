// Bytes written and shown as hex in the test tables, so that a difference is readable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scenario.h"

inline std::vector<uint8_t> from_hex(const std::string &hex) {
	std::vector<uint8_t> out;
	TestRelay::append_hex(out, hex, "test table");
	return out;
}

inline std::string to_hex(const std::vector<uint8_t> &bytes) {
	std::string out;
	char two[4];
	for (uint8_t b : bytes) {
		std::snprintf(two, sizeof two, "%02X", b);
		if (!out.empty())
			out += ' ';
		out += two;
	}
	return out;
}

// Hex in any spacing, normalised to the form to_hex gives.
inline std::string hex(const std::string &text) { return to_hex(from_hex(text)); }
